/*
 * Splits lines at their commas; the first line that has cells supplies the column names, and each
 * later line becomes a map from name to cell.
 */
#include "tests/support/csv_rows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::vector<CsvRow> read_csv_rows(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> names;
  std::vector<CsvRow> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, ',')) cells.push_back(cell);
    // getline yields no cell after a final comma, so "a,b," would give two cells instead of three.
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    if (names.empty()) {
      names = cells;
      continue;
    }
    EXPECT_EQ(cells.size(), names.size()) << line;
    CsvRow r;
    for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) r[names[i]] = cells[i];
    rows.push_back(r);
  }
  return rows;
}
