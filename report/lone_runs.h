// Runs of points no other segment comes near: two edges meet only where their boxes
// touch, and an edge lies in its run's box, so a run whose box touches no box of another
// segment's run holds no edge that meets one. A band of the meeting check reads only the
// runs that touch another's within it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "report/record_blocks.h"

struct BandRun {
  RunBox box;  // none (x0 > x1): touches nothing
  std::int32_t segment;
};

// touches[i]: whether runs[i]'s box touches, edge to edge included, the box of a run of
// another segment. order is room for the work.
void mark_touching(std::span<const BandRun> runs, std::vector<std::uint32_t>& order,
                   std::vector<std::uint8_t>& touches);
