// A CSV output read back as rows by column name (no quoting: the report writes none).
#pragma once

#include <map>
#include <string>
#include <vector>

using CsvRow = std::map<std::string, std::string>;

// The rows after the header line; a row with another number of cells than the header is
// a test failure.
std::vector<CsvRow> read_csv_rows(const std::string& path);
