#include "report/report_outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "host/staged_output.h"

namespace {

constexpr const char* CSV_HEADER =
    "kind,lat,lon,segment_a,segment_b,z_a,z_b,size,line,line_at,from,to,pos_a,pos_b,extreme,"
    "profiles\n";

const char* line_name(const Finding& f) {
  if (f.kind != FindingKind::overshoot && f.kind != FindingKind::level_jump) return "";
  return f.on_latitude ? "lat" : "lon";
}

long segment_number(std::int32_t s) {
  return s < 0 ? 0 : static_cast<long>(s) + 1;
}

void csv_row(std::FILE* f, const Finding& x) {
  const bool on_line = x.kind == FindingKind::overshoot || x.kind == FindingKind::level_jump;
  std::fprintf(f, "%s,%.7f,%.7f,", std::string(kind_name(x.kind)).c_str(), x.lat, x.lon);
  if (x.segment_a >= 0) std::fprintf(f, "%ld", segment_number(x.segment_a));
  std::fputc(',', f);
  if (x.segment_b >= 0) std::fprintf(f, "%ld", segment_number(x.segment_b));
  std::fprintf(f, ",%.9g,", static_cast<double>(x.z_a));
  if (x.segment_b >= 0 || x.kind == FindingKind::overshoot)
    std::fprintf(f, "%.9g", static_cast<double>(x.z_b));
  std::fprintf(f, ",%.9g,%s,", static_cast<double>(x.size), line_name(x));
  if (on_line) {
    std::fprintf(f, "%.9g,%.9g,%.9g", static_cast<double>(x.line_at), static_cast<double>(x.from),
                 static_cast<double>(x.to));
  } else {
    std::fputs(",,", f);
  }
  std::fputc(',', f);
  if (x.kind == FindingKind::overshoot) {
    std::fprintf(f, "%.9g,%.9g,%.9g", static_cast<double>(x.pos_a), static_cast<double>(x.pos_b),
                 static_cast<double>(x.extreme));
  } else {
    std::fputs(",,", f);
  }
  std::fputc(',', f);
  if (x.kind == FindingKind::level_jump) std::fprintf(f, "%d", x.profiles);
  std::fputc('\n', f);
}

}  // namespace

void print_summary(std::FILE* out, const std::string& base, const ReportView& view,
                   const FindingList& found, int worst) {
  std::fprintf(out, "isocheck-report: %s, view %dx%d, %d latitude and %d longitude profiles\n",
               base.c_str(), view.width, view.height, found.lat_lines, found.lon_lines);
  std::fprintf(out, "  overshoots      %d\n", found.count(FindingKind::overshoot));
  std::fprintf(out, "  level jumps     %d\n", found.count(FindingKind::level_jump));
  std::fprintf(out, "  open ends       %d\n", found.count(FindingKind::open_end));
  std::fprintf(out, "  crossings       %d\n", found.count(FindingKind::crossing));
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
  std::stable_sort(over.begin(), over.end(),
                   [](const Finding* a, const Finding* b) { return a->size > b->size; });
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
  const std::string shown = staged.target().string();
  const std::filesystem::path name = staged.target().filename();
  const std::filesystem::path file = staged.path(name.string());
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write '" + shown + "': " + std::strerror(errno));
  std::fputs(CSV_HEADER, f);
  for (const Finding& x : found.items) csv_row(f, x);
  const long bytes = std::fflush(f) == 0 ? std::ftell(f) : -1;
  const bool ok = std::ferror(f) == 0 && bytes >= 0;
  const int e = errno;
  if (std::fclose(f) != 0 || !ok) {
    throw std::runtime_error("cannot write '" + shown + "': " + std::strerror(ok ? errno : e));
  }
  staged.expect_size(name.string(), static_cast<std::uintmax_t>(bytes));
}
