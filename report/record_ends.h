// The first two and last two points of every record, read through the header's offsets
// by threads, a few bytes of each record: what the ends of the segments need, without
// the walk through every point. Only for a point file whose records follow each other
// exactly where the header puts them, so that it gives what the walk from record to
// record gives; for any other the caller walks the file (and meets its damage there).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dataset/dataset.h"

struct RecordEnds {
  std::int16_t count = 0;  // the record's points
  // lat, lon of the first two points, then of the last two read after them (a record
  // of three: its third point alone; of two or fewer: nothing more).
  std::array<float, 8> p{};
};

// Every segment's ends into out, by segment; false (out empty) when a record's count
// is negative or a record is not where the records before it put it, or runs past the
// end of its file.
bool read_record_ends(const Dataset& data, std::vector<RecordEnds>& out);
