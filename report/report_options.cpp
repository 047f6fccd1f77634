#include "report/report_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char* const REPORT_USAGE =
    "Usage: isocheck-report [options] BASE\n"
    "Checks the contour dataset BASE.hdr/.atr/.bin in one run: cuts every row and column\n"
    "of the view as Check Lat and Check Lon do and reports level jumps between\n"
    "neighbouring crossings (a missing contour) and segments whose neighbours imply\n"
    "another level (wrong_level), contours that stop where contours surround them\n"
    "(open_end, with the partner across the gap), contours of different Z that cross,\n"
    "segments of one Z that meet or run side by side (duplicate), segments that cross\n"
    "themselves (self_intersection) and vertices that stick out (spike). Ends on the\n"
    "data's outline (kept by isocheck-import --outline, else judged from the contours)\n"
    "and stretches of a profile across a hole in the data are no faults.\n"
    "\n"
    "  --size WxH            the view's screen: 1024x768, 800x600, 640x480 (default),\n"
    "                        640x400, 640x350 or 320x200\n"
    "  --box LAT1 LON1 LAT2 LON2\n"
    "                        the view framed on this box (degrees) instead of the whole\n"
    "                        dataset; findings outside the view are not reported\n"
    "  --every K             cut every K-th row and column (default 1)\n"
    "  --overshoots [FLEX]   also report where the profile view's spline leaves its\n"
    "                        bracket, at flexibility FLEX, 0 to 1 (default 1)\n"
    "  --flex F              the same flexibility, for --overshoots\n"
    "  --kinds K1,K2,...     report these kinds only (names as in the CSV's kind)\n"
    "  --edge-tol P          an end within P pixels of the data's outline is on it\n"
    "                        (default 1)\n"
    "  --join-tol P          an end within P pixels of another segment's end of the\n"
    "                        same Z is joined to it (default 1)\n"
    "  --worst N             overshoots listed in the summary (default 10)\n"
    "  --csv FILE            one row per finding\n"
    "  --features FILE       the findings as features with their attributes, in the\n"
    "                        vector format FILE's extension names (--gpkg: the same)\n"
    "  -f FORMAT             the features' OGR driver (GPKG, GeoJSON, ESRI Shapefile...)\n"
    "  --png FILE            the map of the view with every finding marked\n"
    "  --exit-zero           status 0 even when something was found\n"
    "  -q, --quiet           no progress on stderr\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 nothing found, 4 findings reported, 1 failure, 2 usage error.\n";

namespace {

constexpr int FOUND_NOTHING = 0;
constexpr int USAGE_ERROR = 2;

int usage_error(const char* format, const char* what) {
  std::fprintf(stderr, "isocheck-report: ");
  std::fprintf(stderr, format, what);
  std::fprintf(stderr, "\n%s", REPORT_USAGE);
  return USAGE_ERROR;
}

bool parse_double(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(out);
}

bool parse_int(const char* text, long lo, long hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

bool program_screen(int w, int h) {
  static constexpr int SIZES[][2] = {{1024, 768}, {800, 600}, {640, 480},
                                     {640, 400},  {640, 350}, {320, 200}};
  for (const auto& s : SIZES) {
    if (s[0] == w && s[1] == h) return true;
  }
  return false;
}

}  // namespace

std::optional<int> parse_report_options(int argc, char** argv, ReportOptions& o) {
  bool have_base = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    auto value = [&](int k) -> const char* { return i + k < argc ? argv[i + k] : nullptr; };
    auto needs = [&](int k) {
      for (int j = 1; j <= k; ++j) {
        if (value(j) == nullptr) return false;
      }
      return true;
    };
    if (std::strcmp(a, "--help") == 0) {
      std::fputs(REPORT_USAGE, stdout);
      return FOUND_NOTHING;
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("isocheck-report %s\n", ISOCHECK_VERSION);
      return FOUND_NOTHING;
    }
    if (std::strcmp(a, "--exit-zero") == 0) {
      o.exit_zero = true;
    } else if (std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0) {
      o.quiet = true;
    } else if (std::strcmp(a, "--size") == 0) {
      if (!needs(1)) return usage_error("%s needs WxH", a);
      int w = 0, h = 0;
      char tail = 0;
      if (std::sscanf(value(1), "%dx%d%c", &w, &h, &tail) != 2 || !program_screen(w, h))
        return usage_error("--size '%s' is not one of the program's screens", value(1));
      o.width = w;
      o.height = h;
      ++i;
    } else if (std::strcmp(a, "--box") == 0) {
      if (!needs(4)) return usage_error("%s needs LAT1 LON1 LAT2 LON2", a);
      for (int k = 0; k < 4; ++k) {
        double v = 0;
        if (!parse_double(value(k + 1), v))
          return usage_error("--box: '%s' is not a number", value(k + 1));
        o.box[k] = static_cast<float>(v);
      }
      if (o.box[0] == o.box[2] || o.box[1] == o.box[3])
        return usage_error("%s: the box has no area", a);
      if (std::fabs(o.box[0]) >= 90 || std::fabs(o.box[2]) >= 90)
        return usage_error("%s: a latitude lies outside -90..90", a);
      o.have_box = true;
      i += 4;
    } else if (std::strcmp(a, "--every") == 0) {
      if (!needs(1) || !parse_int(value(1), 1, 100000, o.every))
        return usage_error("%s needs a whole number of at least 1", a);
      ++i;
    } else if (std::strcmp(a, "--worst") == 0) {
      if (!needs(1) || !parse_int(value(1), 0, 1000000, o.worst))
        return usage_error("%s needs a whole number of at least 0", a);
      ++i;
    } else if (std::strcmp(a, "--overshoots") == 0) {
      o.overshoots = true;
      double v = 0;
      if (value(1) != nullptr && parse_double(value(1), v)) {
        if (v < 0 || v > 1) return usage_error("%s: FLEX lies outside 0..1", a);
        o.flex = static_cast<float>(v);
        ++i;
      }
    } else if (std::strcmp(a, "--kinds") == 0) {
      if (!needs(1)) return usage_error("%s needs a list of kinds", a);
      o.kinds = 0;
      const std::string list = value(1);
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, end - at);
        const std::optional<FindingKind> k = kind_named(name);
        if (!k) return usage_error("--kinds: '%s' is not a kind of finding", name.c_str());
        o.kinds |= 1u << static_cast<unsigned>(*k);
        if (*k == FindingKind::overshoot) o.overshoots = true;
        at = end + 1;
      }
      ++i;
    } else if (std::strcmp(a, "-f") == 0) {
      if (!needs(1) || value(1)[0] == '\0') return usage_error("%s needs a format name", a);
      o.format = value(1);
      ++i;
    } else if (std::strcmp(a, "--flex") == 0 || std::strcmp(a, "--edge-tol") == 0 ||
               std::strcmp(a, "--join-tol") == 0) {
      double v = 0;
      if (!needs(1) || !parse_double(value(1), v) || v < 0)
        return usage_error("%s needs a number of at least 0", a);
      if (a[2] == 'f' && v > 1) return usage_error("%s: the flexibility lies outside 0..1", a);
      if (a[2] == 'f') {
        o.flex = static_cast<float>(v);
      } else if (a[2] == 'e') {
        o.edge_tol = v;
      } else {
        o.join_tol = v;
      }
      ++i;
    } else if (std::strcmp(a, "--csv") == 0 || std::strcmp(a, "--gpkg") == 0 ||
               std::strcmp(a, "--features") == 0 || std::strcmp(a, "--png") == 0) {
      if (!needs(1) || value(1)[0] == '\0') return usage_error("%s needs a file name", a);
      (a[2] == 'c' ? o.csv : a[2] == 'p' ? o.png : o.features) = value(1);
      ++i;
    } else if (a[0] == '-' && a[1] != '\0') {
      return usage_error("unknown option '%s'", a);
    } else if (have_base) {
      return usage_error("one dataset only: '%s' is one too many", a);
    } else {
      o.base = a;
      have_base = true;
    }
  }
  if (!have_base) return usage_error("%s", "no dataset named");
  return std::nullopt;
}
