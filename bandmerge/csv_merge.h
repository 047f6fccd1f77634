// Band reports (isocheck-report --rows ... --csv) put together: one header, the rows of
// every band in the order given, a row two bands both found (a halo's) kept once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CsvMerged {
  std::int64_t rows = 0, duplicates = 0;
};

// Writes output (staged, whole or not at all). Throws std::runtime_error when a band
// cannot be read, its header is not the first band's, or output exists without overwrite.
CsvMerged merge_csv_bands(const std::vector<std::string>& bands, const std::string& output,
                          bool overwrite);
