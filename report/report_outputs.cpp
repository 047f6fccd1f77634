/*
 * Produces the report's text: a summary printed to a stream, and a CSV file written into a staged
 * output that the caller commits. The CSV takes its header and its rows from FINDING_SCHEMA, so a
 * column added there appears in both. The summary leaves the list of findings in its order and
 * ranks the overshoots through pointers.
 */
#include "report/report_outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "host/staged_output.h"
#include "report/finding_schema.h"

namespace {

// Index 0 prints as 1; a negative index, meaning no segment, prints as 0, which no real segment
// gets.
long segment_number(std::int32_t s) {
  return s < 0 ? 0 : static_cast<long>(s) + 1;
}

void csv_row(std::FILE* f, const Finding& x) {
  for (std::size_t i = 0; i < FINDING_SCHEMA.size(); ++i) {
    const Column& c = FINDING_SCHEMA[i];
    if (i > 0) std::fputc(',', f);
    std::fputs(csv_text(c, c.value(x)).c_str(), f);
  }
  std::fputc('\n', f);
}

}  // namespace

void print_summary(std::FILE* out, const std::string& base, const ReportView& view,
                   const FindingList& found, int worst) {
  std::fprintf(out, "isocheck-report: %s, view %dx%d, %d latitude and %d longitude profiles\n",
               base.c_str(), view.width, view.height, found.lat_lines, found.lon_lines);
  for (int k = 0; k < FINDING_KINDS; ++k) {
    const auto kind = static_cast<FindingKind>(k);
    std::fprintf(out, "  %-18s %d\n", std::string(kind_name(kind)).c_str(), found.count(kind));
  }
  for (float at : found.cut_lat) {
    std::fprintf(out, "  not fitted: latitude %.6f has more crossings than a fit takes\n",
                 static_cast<double>(at));
  }
  for (float at : found.cut_lon) {
    std::fprintf(out, "  not fitted: longitude %.6f has more crossings than a fit takes\n",
                 static_cast<double>(at));
  }
  std::vector<const Finding*> over;
  for (const Finding& f : found.items) {
    if (f.kind == FindingKind::overshoot) over.push_back(&f);
  }
  // Largest excess first; the stable sort keeps equal sizes in the order of the list, so the same
  // findings print the same way each time.
  std::stable_sort(over.begin(), over.end(),
                   [](const Finding* a, const Finding* b) { return a->size > b->size; });
  // Leaving here avoids a heading with nothing under it. It also keeps a negative worst from the
  // cast to size_t below, where it would become a huge limit.
  if (over.empty() || worst <= 0) return;
  std::fprintf(out, "worst overshoots:\n");
  for (std::size_t i = 0; i < over.size() && i < static_cast<std::size_t>(worst); ++i) {
    const Finding& f = *over[i];
    std::fprintf(out,
                 "  %s %.6f from %.6f to %.6f: curve %.6g beyond %.6g..%.6g by %.6g"
                 " (segments %ld and %ld)\n",
                 f.on_latitude ? "latitude " : "longitude", static_cast<double>(f.line_at),
                 static_cast<double>(f.from), static_cast<double>(f.to),
                 static_cast<double>(f.extreme), static_cast<double>(f.z_a),
                 static_cast<double>(f.z_b), static_cast<double>(f.size),
                 segment_number(f.segment_a), segment_number(f.segment_b));
  }
}

void stage_csv(host::StagedOutput& staged, const FindingList& found) {
  // Messages name the final target, while the file opened below is the staged one.
  const std::string shown = staged.target().string();
  const std::filesystem::path name = staged.target().filename();
  const std::filesystem::path file = staged.path(name.string());
  // Binary mode keeps each newline a single byte, so the position read at the end is the file's
  // size.
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr)
    throw std::runtime_error("cannot write '" + shown + "': " + std::strerror(errno));
  for (std::size_t i = 0; i < FINDING_SCHEMA.size(); ++i)
    std::fprintf(f, "%s%s", i > 0 ? "," : "", FINDING_SCHEMA[i].name);
  std::fputc('\n', f);
  for (const Finding& x : found.items) csv_row(f, x);
  // The flush comes first so that a failure to write buffered data, on a full disk for instance,
  // shows here; -1 then stands for the failure.
  const long bytes = std::fflush(f) == 0 ? std::ftell(f) : -1;
  const bool ok = std::ferror(f) == 0 && bytes >= 0;
  // Saved now because fclose may change errno.
  const int e = errno;
  // fclose stands first in the test so that the file is closed even when an earlier write failed.
  if (std::fclose(f) != 0 || !ok) {
    throw std::runtime_error("cannot write '" + shown + "': " + std::strerror(ok ? errno : e));
  }
  // The byte count goes to the staged output as the size the file should have.
  staged.expect_size(name.string(), static_cast<std::uintmax_t>(bytes));
}
