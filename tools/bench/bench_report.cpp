// bench_report: the report's profiles of every row and column of a view beside draw_map
// for the same view, and beside the naive form that runs the interactive crossing scan
// once per line; then the whole check (open ends and crossing contours too).
//
//   make_dataset --out /tmp/big --points 10000000 --segment-points 1000
//   bench_report /tmp/big [--repeat N] [--naive-every K] [--threads T]
//   bench_report /tmp/big --meetings [--repeat N] [--threads T]
//
// --meetings times the crossing contours alone (wall and the process's CPU time), on T
// threads (default: as the report takes them).
// Runs are interleaved so that a change in the machine's load touches each alike; each
// figure is the median of N runs (default 7). The naive scan runs once over every K-th
// line (default 1: all 1120) and is scaled to all of them when K > 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "graphics/kit.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "section/crossing_bundle.h"
#include "profile/crossings.h"
#include "section/line_profile.h"
#include "profile/profile_arrays.h"
#include "section/spline.h"
#include "report/contour_meetings.h"
#include "report/open_ends.h"
#include "report/profile_checks.h"
#include "report/report_run.h"
#include "report/report_view.h"
#include "tools/bench/bench_measure.h"

namespace {

// The arrays a profile is collected in (static: they are large).
ProfileArrays profile;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The report's profile part: the one-pass crossings, each line ordered and checked.
std::size_t profiles(const ReportOptions& o, const Dataset& data, const ReportView& view,
                     double interval) {
  CrossingBundle bundle = find_bundle_crossings(data, view.lats, view.lons);
  std::vector<Finding> found;
  LevelJumps jumps;
  for (std::size_t i = 0; i < view.lats.size(); ++i)
    check_line(order_line(std::move(bundle.lat[i])), true, view.lats[i], interval, o.flex, &found, jumps);
  for (std::size_t i = 0; i < view.lons.size(); ++i)
    check_line(order_line(std::move(bundle.lon[i])), false, view.lons[i], interval, o.flex, &found, jumps);
  return found.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "Usage: bench_report BASE [--meetings] [--repeat N] [--naive-every K] "
                 "[--threads T]\n");
    return 2;
  }
  ReportOptions o;
  o.base = argv[1];
  int repeat = 7, naive_every = 1, threads = 0;
  bool meetings_only = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--meetings")) {
      meetings_only = true;
      continue;
    }
    if (i + 1 >= argc) break;
    if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--naive-every")) naive_every = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--threads")) threads = std::max(0, std::atoi(argv[++i]));
  }
  if (meetings_only) {
    const Dataset data(o.base);
    const ReportView view = make_view(o, data);
    std::vector<double> wall, cpu;
    std::size_t found = 0;
    for (int i = 0; i <= repeat; ++i) {  // the first run fills the page cache
      std::vector<Finding> out;
      const double c0 = cpu_ms();
      const double w = ms([&] { find_contour_meetings(data, view, out, {}, MEETING_BAND_POINTS, threads); });
      const double c = cpu_ms() - c0;
      found = out.size();
      if (i == 0) continue;
      wall.push_back(w);
      cpu.push_back(c);
    }
    std::printf("crossing contours %s: %zu found, median of %d: %.1f ms wall, %.1f ms CPU; peak %ld kB\n",
                o.base.c_str(), found, repeat, median(wall), median(cpu), peak_kb());
    return 0;
  }
  platform::use_headless("idle 1000000\n");
  const Dataset data(o.base);
  const ReportView view = make_view(o, data);
  kit::set_mode(view.mode);
  load_system_palette();
  const double interval = data.interval();

  std::vector<double> draw, prof, ends, meets, whole;
  std::size_t overshoots = 0;
  draw_map(view.frame, o.base);  // the files into the page cache
  for (int i = 0; i < repeat; ++i) {
    draw.push_back(ms([&] { draw_map(view.frame, o.base); }));
    prof.push_back(ms([&] { overshoots = profiles(o, data, view, interval); }));
    std::vector<Finding> out;
    ends.push_back(ms([&] { check_segments(data, view, std::nullopt, {o.edge_tol, o.join_tol}, ~0u, out); }));
    meets.push_back(ms([&] { find_contour_meetings(data, view, out); }));
    whole.push_back(ms([&] { check_dataset(o, data, view); }));
  }

  // The naive form: one interactive scan per line, sorted as the profile view sorts.
  std::size_t lines = 0;
  const double naive = ms([&] {
    for (std::size_t i = 0; i < view.lats.size() + view.lons.size(); i += naive_every) {
      const bool lat = i < view.lats.size();
      const float at = lat ? view.lats[i] : view.lons[i - view.lats.size()];
      const std::int16_t n =
          lat ? find_lat_crossings(o.base, at, profile.pos.data(), profile.z.data(), MAX_HITS)
              : find_lon_crossings(o.base, at, profile.pos.data(), profile.z.data(), MAX_HITS);
      std::vector<Crossing> c;
      for (int k = 0; k < n; ++k) c.push_back({profile.pos[k], profile.z[k], 0});
      const LineProfile p = order_line(std::move(c));
      overshoot_runs(p, static_cast<float>(interval), o.flex);
      ++lines;
    }
  });
  const double all_lines = static_cast<double>(view.lats.size() + view.lons.size());
  const double naive_all = naive * all_lines / static_cast<double>(lines);

  const double d = median(draw), p = median(prof), e = median(ends), c = median(meets),
               w = median(whole);
  std::printf("dataset %s, view %dx%d: %zu latitude and %zu longitude lines, %zu overshoots\n",
              o.base.c_str(), view.width, view.height, view.lats.size(), view.lons.size(),
              overshoots);
  std::printf("draw_map              %9.1f ms\n", d);
  std::printf("profiles, all lines   %9.1f ms   %.2f x draw_map\n", p, p / d);
  std::printf("open ends             %9.1f ms   %.2f x draw_map\n", e, e / d);
  std::printf("crossing contours     %9.1f ms   %.2f x draw_map\n", c, c / d);
  std::printf("whole check           %9.1f ms   %.2f x draw_map (with open ends, crossings)\n", w,
              w / d);
  std::printf("naive, a scan a line  %9.1f ms   %.1f x the profiles (%zu lines run%s)\n", naive_all,
              naive_all / p, lines, static_cast<double>(lines) < all_lines ? ", scaled" : "");
  std::printf("peak memory           %9ld kB\n", peak_kb());
  return 0;
}
