#include "report/report_run.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cli/progress_line.h"
#include "cli/summary.h"
#include "dataset/dataset.h"
#include "gis/feature_writer.h"
#include "host/interrupt_hold.h"
#include "host/staged_output.h"
#include "section/crossing_bundle.h"
#include "section/line_profile.h"
#include "section/spline.h"
#include "report/contour_crossings.h"
#include "report/open_ends.h"
#include "report/profile_checks.h"
#include "report/report_gpkg.h"
#include "report/report_outputs.h"
#include "report/report_png.h"

namespace {

// Shares of the progress line: the profiles' pass, the open ends, the crossing contours.
constexpr double PROFILES_PART = 0.5;
constexpr double ENDS_PART = 0.05;

}  // namespace

FindingList check_dataset(const ReportOptions& o, const Dataset& data, const ReportView& view,
                          const cli::Progress& progress) {
  const double interval = data.interval();

  FindingList found;
  BundleOptions bundle_options;
  bundle_options.progress = progress.part(0, PROFILES_PART * 0.9).callback();
  CrossingBundle bundle = find_bundle_crossings(data, view.lats, view.lons, bundle_options);
  LevelJumps jumps;
  std::vector<Finding> overshoots;
  for (std::size_t i = 0; i < view.lats.size(); ++i) {
    const LineProfile p = order_line(std::move(bundle.lat[i]));
    if (!check_line(p, true, view.lats[i], interval, o.flex, overshoots, jumps))
      found.cut_lat.push_back(view.lats[i]);
  }
  for (std::size_t i = 0; i < view.lons.size(); ++i) {
    const LineProfile p = order_line(std::move(bundle.lon[i]));
    if (!check_line(p, false, view.lons[i], interval, o.flex, overshoots, jumps))
      found.cut_lon.push_back(view.lons[i]);
  }
  found.lat_lines = static_cast<int>(view.lats.size());
  found.lon_lines = static_cast<int>(view.lons.size());
  found.items = std::move(overshoots);
  jumps.append_to(found.items);
  progress(PROFILES_PART);

  find_open_ends(data, view, {o.edge_tol, o.join_tol}, found.items);
  progress(PROFILES_PART + ENDS_PART);
  find_contour_crossings(data, view, found.items,
                         progress.part(PROFILES_PART + ENDS_PART, 1.0).callback());
  return found;
}

namespace {

// The names of the files asked for, checked before the work so that a bad one does not
// wait for the whole analysis.
void check_outputs(const ReportOptions& o) {
  if (!o.png.empty()) check_report_png(o.png);
  if (!o.gpkg.empty()) check_findings_layer(o.gpkg);
}

// Every file asked for, staged, then moved in together: all of them or none.
void write_outputs(const ReportOptions& o, const std::string& base, const ReportView& view,
                   const FindingList& found) {
  std::optional<host::StagedOutput> csv, png;
  std::unique_ptr<gis::FeatureWriter> gpkg;
  std::vector<host::StagedOutput*> all;
  if (!o.csv.empty()) {
    stage_csv(csv.emplace(o.csv, true), found);
    all.push_back(&*csv);
  }
  host::stop_if_interrupted();
  if (!o.gpkg.empty()) {
    gpkg = stage_findings_layer(o.gpkg, found);
    all.push_back(&gpkg->staged());
  }
  host::stop_if_interrupted();
  if (!o.png.empty()) {
    stage_report_png(png.emplace(o.png, true), base, view, found);
    all.push_back(&*png);
  }
  if (!all.empty()) host::commit_together(all);
}

}  // namespace

int run_report(const ReportOptions& o) {
  try {
    check_outputs(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "isocheck-report: %s\n", e.what());
    return REPORT_FAILED;
  }
  cli::ProgressLine line(o.quiet);
  const Dataset data(o.base);
  const ReportView view = make_view(o, data);
  const FindingList found = check_dataset(o, data, view, line.progress());
  line.done();
  // The summary comes whatever -q says: -q silences the progress line alone.
  const cli::Summary summary(false);
  print_summary(summary.stream(), data.base(), view, found, o.worst);
  summary.flush();

  // A signal from here on is held until what is staged is removed (or a commit under
  // way is undone); before, nothing was written and it ends the program at once.
  host::hold_interrupts(true);
  try {
    write_outputs(o, data.base(), view, found);
  } catch (const host::Interrupted&) {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "isocheck-report: %s\n", e.what());
    return REPORT_FAILED;
  }
  host::hold_interrupts(false);
  host::note_late_interrupt("isocheck-report");
  if (found.items.empty() && found.cut_lat.empty() && found.cut_lon.empty())
    return REPORT_NOTHING_FOUND;
  return o.exit_zero ? REPORT_NOTHING_FOUND : REPORT_FINDINGS;
}
