/*
 * Defines the table that turns a finding into typed cells, and the writing of one cell as CSV
 * text. Each column's function takes its value from the finding, or gives an empty cell when the
 * flag or sentinel beside that value says there is none; csv_text then picks the format by what
 * the cell holds.
 */
#include "report/finding_schema.h"

#include <cstdio>

namespace {

// Index 0 becomes 1, and -1 an empty cell. Widened before the addition, so the largest index does
// not overflow.
Cell segment(std::int32_t s) {
  if (s < 0) return {};
  return std::int64_t{s} + 1;  // numbered from 1, as the program's messages do
}

Cell real(bool has, double v) {
  if (!has) return {};
  return v;
}

const char* line_name(const Finding& f) {
  return f.on_latitude ? "lat" : "lon";
}

}  // namespace

// The order here is the order of the columns. FINDING_COLUMNS must change with the rows: one row
// too few still compiles and leaves a last column whose name and function are null.
const std::array<Column, FINDING_COLUMNS> FINDING_SCHEMA = {{
    {"kind", ColumnType::text,
     [](const Finding& f) -> Cell { return std::string(kind_name(f.kind)); }},
    {"lat", ColumnType::degrees, [](const Finding& f) -> Cell { return f.lat; }},
    {"lon", ColumnType::degrees, [](const Finding& f) -> Cell { return f.lon; }},
    {"segment_a", ColumnType::integer, [](const Finding& f) { return segment(f.segment_a); }},
    {"segment_b", ColumnType::integer, [](const Finding& f) { return segment(f.segment_b); }},
    {"z_a", ColumnType::real, [](const Finding& f) -> Cell { return double{f.z_a}; }},
    {"z_b", ColumnType::real, [](const Finding& f) { return real(f.has_z_b, f.z_b); }},
    {"size", ColumnType::real, [](const Finding& f) { return real(f.has_size, f.size); }},
    {"line", ColumnType::text,
     [](const Finding& f) -> Cell {
       if (!f.on_line) return {};
       return std::string(line_name(f));
     }},
    {"line_at", ColumnType::real, [](const Finding& f) { return real(f.on_line, f.line_at); }},
    {"from_pos", ColumnType::real, [](const Finding& f) { return real(f.on_line, f.from); }},
    {"to_pos", ColumnType::real, [](const Finding& f) { return real(f.on_line, f.to); }},
    {"pos_a", ColumnType::real, [](const Finding& f) { return real(f.has_bracket, f.pos_a); }},
    {"pos_b", ColumnType::real, [](const Finding& f) { return real(f.has_bracket, f.pos_b); }},
    {"extreme", ColumnType::real, [](const Finding& f) { return real(f.has_bracket, f.extreme); }},
    {"profiles", ColumnType::integer,
     [](const Finding& f) -> Cell {
       if (f.profiles <= 0) return {};
       return std::int64_t{f.profiles};
     }},
    {"partner_lat", ColumnType::degrees,
     [](const Finding& f) { return real(f.has_partner, f.partner_lat); }},
    {"partner_lon", ColumnType::degrees,
     [](const Finding& f) { return real(f.has_partner, f.partner_lon); }},
    {"source_fid", ColumnType::integer,
     [](const Finding& f) -> Cell {
       if (f.source_fid < 0) return {};
       return std::int64_t{f.source_fid};
     }},
}};

// The column's type matters only for doubles: 12.5 is written 12.5000000 in a degrees column and
// 12.5 in a real one. Nine significant digits are enough to tell any two floats apart. Text goes
// out unquoted, which suits the fixed words the table gives.
std::string csv_text(const Column& column, const Cell& cell) {
  char text[64];
  if (const auto* i = std::get_if<std::int64_t>(&cell)) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(*i));
    return text;
  }
  if (const auto* d = std::get_if<double>(&cell)) {
    std::snprintf(text, sizeof text, column.type == ColumnType::degrees ? "%.7f" : "%.9g", *d);
    return text;
  }
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  return "";
}
