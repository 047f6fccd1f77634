/*
 * Reads records one by one from the point file and hands the points of each to the reader chosen
 * for it; they are found by their header offsets, so either order works.
 */
#include "tests/support/records_to_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "dataset/dataset_layout.h"

bool deal_records(const Dataset& data, std::vector<BundleReader>& readers,
                  int (*reader_of)(int j, int segments), bool backwards, std::size_t piece) {
  const int segments = static_cast<int>(data.segments().size());
  PointFile bin;
  data.open_points(bin);
  for (int k = 0; k < segments; ++k) {
    const int j = backwards ? segments - 1 - k : k;
    const DatasetSegment& e = data.segments()[static_cast<std::size_t>(j)];
    BundleReader& reader = readers[static_cast<std::size_t>(reader_of(j, segments))];
    const int n = bin.record_at(e.h.offset, j);
    // A reader can decline the record; its points are then left unread.
    if (!reader.start(e, j)) continue;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * POINT_BYTES);
    const std::size_t got = bin.reader().read_into(bytes.data(), bytes.size());
    EXPECT_EQ(got, bytes.size()) << "record " << j;
    if (got != bytes.size()) return false;
    // The last piece may be short: 10 points in pieces of 4 go as 4, 4 and 2. piece must be above
    // 0 for the loop to advance.
    for (std::size_t at = 0; at < static_cast<std::size_t>(n); at += piece)
      reader.points(bytes.data() + at * POINT_BYTES, std::min(piece, static_cast<std::size_t>(n) - at));
  }
  return true;
}
