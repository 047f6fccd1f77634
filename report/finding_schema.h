// The columns of a finding, the one list the CSV and the features output both write:
// name, type and value (none where the finding has no such value: an empty CSV cell,
// a NULL field).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "report/findings.h"

enum class ColumnType { integer, real, text, degrees };  // degrees: a real written to 1e-7

using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;

struct Column {
  const char* name;
  ColumnType type;
  Cell (*value)(const Finding&);
};

constexpr int FINDING_COLUMNS = 19;
extern const std::array<Column, FINDING_COLUMNS> FINDING_SCHEMA;

// The cell as CSV text ("" when it has no value).
std::string csv_text(const Column& column, const Cell& cell);
