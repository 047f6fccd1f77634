// Deals a dataset's records to crossing readers as a caller that reads the records itself
// does: record j to reader reader_of(j, segments), first to last or last to first, each
// record's points handed in pieces of at most `piece`.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "dataset/dataset.h"
#include "section/crossing_bundle.h"

// False (with a test failure) when a record cannot be read whole.
bool deal_records(const Dataset& data, std::vector<BundleReader>& readers,
                  int (*reader_of)(int j, int segments), bool backwards,
                  std::size_t piece = std::numeric_limits<std::size_t>::max());
