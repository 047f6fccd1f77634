/*
 * Describes the command line of isocheck-report as a table of options and parses argv with it.
 * Each option's handler writes straight into the caller's ReportOptions while the parse runs, so a
 * command line refused halfway can leave the earlier options already set. The handlers count on a
 * refusal not returning: the lines after one use the value as checked. parse_report_options then
 * adds the one check no single handler can make, that a dataset was named at all.
 */
#include "report/report_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/validators.h"
#include "platform/adapter_modes.h"

// The handlers keep references into o, so the table must not be used after o is gone.
cli::OptionTable report_options_table(ReportOptions& o) {
  cli::OptionTable t;
  t.program = "isocheck-report";
  t.hint = cli::UsageHint::usage;
  t.head =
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
      "\n";
  // Makes a handler for one number: the outer lambda binds the target, the inner one runs during
  // the parse. The value goes through v, so a refused one leaves the target as it was.
  const auto at_least_0 = [](double& out) {
    return [&out](cli::Arguments& a) {
      double v = 0;
      if (!cli::finite_number(a.value(), v) || v < 0) a.refuse_value();
      out = v;
    };
  };
  // An empty name is refused because an empty string in ReportOptions means that the output was
  // not asked for.
  const auto file = [](std::string& out) {
    return [&out](cli::Arguments& a) {
      out = a.value();
      if (out.empty()) a.refuse_value();
    };
  };
  // The number after each handler is how many values the option must have. --overshoots says 0,
  // since its value is optional, and looks for one itself.
  t.options = {
      {{"--size"},
       "  --size WxH            the view's screen: 1024x768, 800x600, 640x480 (default),\n"
       "                        640x400, 640x350 or 320x200\n",
       [&o](cli::Arguments& a) {
         const std::string text = a.value();
         int w = 0, h = 0;
         char tail = 0;
         // The trailing %c is there to catch leftovers: 640x480 converts two items and passes,
         // 640x480p converts three and is refused.
         if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 ||
             !platform::adapter_mode_of_size(w, h))
           a.refuse("--size '" + text + "' is not one of the program's screens");
         o.width = w;
         o.height = h;
       },
       1,
       "WxH"},
      {{"--box"},
       "  --box LAT1 LON1 LAT2 LON2\n"
       "                        the view framed on this box (degrees) instead of the whole\n"
       "                        dataset; findings outside the box are not reported\n",
       [&o](cli::Arguments& a) {
         // Values fill the box in the order typed: latitudes land in 0 and 2, longitudes in 1 and
         // 3, which the checks below rely on.
         for (float& corner : o.box) {
           const std::string text = a.value();
           double v = 0;
           if (!cli::finite_number(text, v)) a.refuse("--box: '" + text + "' is not a number");
           corner = static_cast<float>(v);
         }
         // The corners are compared as floats, so two numbers that differ only beyond float
         // precision count as equal and are refused too.
         if (o.box[0] == o.box[2] || o.box[1] == o.box[3]) a.refuse("--box: the box has no area");
         // The poles themselves are refused: 89.9 passes and 90 does not, nor does 89.9999999,
         // which has become 90 as a float.
         if (std::fabs(o.box[0]) >= 90 || std::fabs(o.box[2]) >= 90)
           a.refuse("--box: a latitude lies outside -90..90");
         // Set last, so that the box counts only once all its checks have passed.
         o.have_box = true;
       },
       4,
       "LAT1 LON1 LAT2 LON2"},
      {{"--every"},
       "  --every K             cut every K-th row and column (default 1)\n",
       [&o](cli::Arguments& a) {
         if (!cli::whole_number(a.value(), 1, 100000, o.every)) a.refuse_value();
       },
       1,
       "a whole number of at least 1"},
      {{"--overshoots"},
       "  --overshoots [FLEX]   also report where the profile view's spline leaves its\n"
       "                        bracket, at flexibility FLEX, 0 to 1 (default 1)\n",
       [&o](cli::Arguments& a) {
         // The flexibility changes only when a number follows, so "--flex 0.5 --overshoots" keeps
         // 0.5. When both options carry a number, the later one wins.
         o.overshoots = true;
         if (const std::optional<double> v = a.number_if_any()) {
           if (!cli::flexibility_ok(*v)) a.refuse("--overshoots: FLEX lies outside 0..1");
           o.flex = static_cast<float>(*v);
         }
       },
       0,
       "a number from 0 to 1"},
      {{"--flex"},
       "  --flex F              the same flexibility, for --overshoots\n",
       [&o](cli::Arguments& a) {
         double v = 0;
         if (!cli::finite_number(a.value(), v) || !cli::flexibility_ok(v)) a.refuse_value();
         // This sets the flexibility alone; overshoots are still reported only when --overshoots
         // or --kinds asks for them.
         o.flex = static_cast<float>(v);
       },
       1,
       "a number from 0 to 1"},
      {{"--kinds"},
       "  --kinds K1,K2,...     report these kinds only (names as in the CSV's kind)\n",
       [&o](cli::Arguments& a) {
         const std::string list = a.value();
         // The default mask has all bits set, so it is cleared before the named kinds are added. A
         // second --kinds therefore replaces the first list instead of extending it.
         o.kinds = 0;
         // Without a further comma, end is the list's size and at moves one past it, which ends
         // the loop. For "spike,open_end" (14 characters) at goes 0, 6, 15. The test is <= so that
         // an empty list or a trailing comma still hands an empty name to kind_named instead of
         // being skipped.
         for (std::size_t at = 0; at <= list.size();) {
           const std::size_t end = std::min(list.find(',', at), list.size());
           const std::string name = list.substr(at, end - at);
           const std::optional<FindingKind> k = kind_named(name);
           if (!k) a.refuse("--kinds: '" + name + "' is not a kind of finding");
           o.kinds |= 1u << static_cast<unsigned>(*k);
           // ReportOptions::wants needs both the bit and this flag for overshoots, so naming the
           // kind has to turn the flag on. The flag alone is not enough: "--overshoots --kinds
           // spike" reports no overshoots.
           if (*k == FindingKind::overshoot) o.overshoots = true;
           at = end + 1;
         }
       },
       1,
       "a list of kinds"},
      {{"--edge-tol"},
       "  --edge-tol P          an end within P pixels of the data's outline is on it\n"
       "                        (default 1)\n",
       at_least_0(o.edge_tol),
       1,
       "a number of at least 0"},
      {{"--join-tol"},
       "  --join-tol P          an end within P pixels of another segment's end of the\n"
       "                        same Z is joined to it (default 0.5)\n",
       at_least_0(o.join_tol),
       1,
       "a number of at least 0"},
      {{"--worst"},
       "  --worst N             overshoots listed in the summary (default 10)\n",
       [&o](cli::Arguments& a) {
         if (!cli::whole_number(a.value(), 0, 1000000, o.worst)) a.refuse_value();
       },
       1,
       "a whole number of at least 0"},
      {{"--rows"},
       "  --rows A:B            one band of the view: the latitude profiles of pixel rows A\n"
       "                        to B-1 and the other findings that lie in those rows; the\n"
       "                        bands' CSV files are put together with isocheck-merge csv\n",
       [&o](cli::Arguments& a) {
         const std::string v = a.value();
         const std::size_t colon = v.find(':');
         // The band is half open: "0:240" gives first_row 0 and end_row 240, covering rows 0 to
         // 239. The missing colon must be tested first, as npos + 1 wraps to 0 and would take the
         // whole text as the second number. An end_row of 0 or more is also what tells run_report
         // that a band was asked for.
         if (colon == std::string::npos ||
             !cli::whole_number(v.substr(0, colon), 0, 100000, o.first_row) ||
             !cli::whole_number(v.substr(colon + 1), 1, 100000, o.end_row) ||
             o.end_row <= o.first_row)
           a.refuse_value();
       },
       1,
       "A:B with 0 <= A < B"},
      {{"--csv"}, "  --csv FILE            one row per finding\n", file(o.csv), 1, "a file name"},
      {{"--features", "--gpkg"},
       "  --features FILE       the findings as features with their attributes, in the\n"
       "                        vector format FILE's extension names (--gpkg: the same)\n",
       file(o.features),
       1,
       "a file name"},
      {{"-f"},
       "  -f FORMAT             the features' OGR driver (GPKG, GeoJSON, ...)\n",
       file(o.format),
       1,
       "a format name"},
      {{"--png"},
       "  --png FILE            the map of the view with every finding marked\n",
       file(o.png),
       1,
       "a file name"},
      cli::flag({"--exit-zero"}, "  --exit-zero           status 0 even when something was found\n",
                o.exit_zero),
      cli::flag({"-q", "--quiet"}, "  -q, --quiet           no progress on stderr\n", o.quiet),
      cli::help_option("  --help                show this help and exit\n"),
      cli::version_option("  --version             show the version and exit\n"),
  };
  t.tail = "\nExit status: 0 nothing found, 4 findings reported, 1 failure, 2 usage error.\n";
  // The flag lives inside the closure, hence mutable, and survives from one operand to the next.
  // It is separate from o.base so that an empty first word still counts as the one dataset.
  t.operand = [&o, named = false](const std::string& word) mutable {
    if (named) cli::refuse("one dataset only: '" + word + "' is one too many");
    o.base = word;
    named = true;
  };
  return t;
}

std::optional<int> parse_report_options(int argc, char** argv, ReportOptions& o) {
  const cli::OptionTable table = report_options_table(o);
  const cli::Parsed parsed = cli::parse(table, argc, argv);
  // Only a list of strings means that the run goes on; for the other outcomes cli::answer gives
  // the exit status. The list itself is not read, because the operand handler has already stored
  // the dataset.
  if (!std::holds_alternative<std::vector<std::string>>(parsed)) return cli::answer(table, parsed);
  // Catches a missing operand and an empty one alike.
  if (o.base.empty()) return cli::usage_error(table, "no dataset named");
  return std::nullopt;
}
