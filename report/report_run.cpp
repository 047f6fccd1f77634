#include "report/report_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "cli/progress_line.h"
#include "cli/summary.h"
#include "dataset/dataset.h"
#include "dataset/site_sidecar.h"
#include "gis/feature_writer.h"
#include "host/cpu_cores.h"
#include "host/failure.h"
#include "host/interrupt_hold.h"
#include "host/phase_clock.h"
#include "host/staged_output.h"
#include "host/worker_threads.h"
#include "report/contour_meetings.h"
#include "report/data_outline.h"
#include "report/open_ends.h"
#include "report/profile_run.h"
#include "report/report_band.h"
#include "report/report_features.h"
#include "report/report_outputs.h"
#include "report/report_png.h"
#include "section/crossing_bundle.h"

namespace {

// Shares of the progress line: the read of the records, the profiles, the crossing
// contours.
constexpr double PROFILES_PART = 0.5;
constexpr double ENDS_PART = 0.05;
constexpr int PROFILE_SHARE_OF_CORES = 4;  // the profiles' threads: a quarter of the cores

// Each finding's source feature, as the import kept it per segment.
void name_source_features(const JsonValue& sidecar, std::vector<Finding>& items) {
  const JsonValue* entry = sidecar.find("source_fid");
  const JsonValue::Array* fids = entry != nullptr ? entry->array() : nullptr;
  if (fids == nullptr) return;
  for (Finding& f : items) {
    if (f.segment_a < 0 || static_cast<std::size_t>(f.segment_a) >= fids->size()) continue;
    if (const double* v = (*fids)[static_cast<std::size_t>(f.segment_a)].number())
      f.source_fid = static_cast<std::int64_t>(*v);
  }
}

}  // namespace

FindingList check_dataset(const ReportOptions& o, const Dataset& data, const ReportView& view,
                          const cli::Progress& progress) {
  const double interval = data.interval();
  const unsigned wanted = o.wanted();

  FindingList found;
  // One read of the records gives the lines' crossings, the segments' ends and shapes.
  const BundleLines bundle_lines(view.lats, view.lons);
  WalkCrossings crossings{&bundle_lines};
  std::optional<SiteSidecar> sidecar;
  std::optional<DataOutline> outline;
  std::vector<Finding> shaped;  // the segments' own findings
  std::vector<LooseEnd> loose;
  RunNotes runs;  // the walk's note of each record's runs, for the meetings
  try {
    sidecar = read_sidecar(data.base());
    outline = sidecar ? sidecar_outline(sidecar->json(), view) : std::nullopt;
    loose = check_segments(data, view, outline, {o.edge_tol, o.join_tol}, wanted, shaped,
                           &crossings, progress.part(0, PROFILES_PART * 0.9).callback(), &runs);
  } catch (const host::Failure&) {
    // The profiles' damage is told first, as their own scan meets it: it throws if so.
    find_bundle_crossings(data, view.lats, view.lons);
    throw;
  } catch (const std::runtime_error&) {  // a damaged sidecar
    find_bundle_crossings(data, view.lats, view.lons);
    throw;
  }
  host::phases::mark("segments walked");
  // What the walk freed stays in the one heap for the meetings (host::share_one_heap).
  progress(PROFILES_PART + ENDS_PART);
  // The profiles beside the meetings: neither needs the other, the jumps need both. The
  // meetings keep most cores busy; a few threads take the profiles in their time.
  const int profile_threads = std::max(1, host::usable_cores() / PROFILE_SHARE_OF_CORES);
  ProfileFindings profiles;
  std::vector<Finding> met;
  host::run_on_threads(2, [&](int t) {
    if (t == 0) {
      find_contour_meetings(data, view, met,
                            progress.part(PROFILES_PART + ENDS_PART, 1.0).callback(),
                            MEETING_BAND_POINTS, 0, &runs);
    } else {
      profiles = check_profiles(crossings.readers, view,
                                static_cast<std::int32_t>(data.segments().size()), interval,
                                o.flex, o.wants(FindingKind::overshoot), profile_threads);
    }
  });
  host::phases::mark("meetings, profiles beside");
  found.cut_lat = std::move(profiles.cut_lat);
  found.cut_lon = std::move(profiles.cut_lon);
  found.lat_lines = static_cast<int>(view.lats.size());
  found.lon_lines = static_cast<int>(view.lons.size());
  found.items = std::move(profiles.overshoots);
  found.items.insert(found.items.end(), shaped.begin(), shaped.end());
  // Segments whose course is at fault: the jumps beside them are that fault again.
  std::vector<std::int32_t> explained;
  for (const std::vector<Finding>* list : {&met, &found.items}) {
    for (const Finding& f : *list) {
      if (f.kind == FindingKind::crossing || f.kind == FindingKind::self_intersection ||
          f.kind == FindingKind::spike) {
        explained.push_back(f.segment_a);
        if (f.segment_b >= 0) explained.push_back(f.segment_b);
      }
    }
  }
  std::sort(explained.begin(), explained.end());
  explained.erase(std::unique(explained.begin(), explained.end()), explained.end());
  profiles.jumps.finish(loose, explained, outline ? &*outline : nullptr, view, interval, wanted,
               found.items);
  for (const Finding& f : met) {
    if (o.wants(f.kind)) found.items.push_back(f);
  }
  if (sidecar) name_source_features(sidecar->json(), found.items);
  return found;
}

namespace {

// The names of the files asked for, checked before the work so that a bad one does not
// wait for the whole analysis.
void check_outputs(const ReportOptions& o) {
  if (!o.png.empty()) check_report_png(o.png);
  if (!o.features.empty()) check_findings_layer(o.features, o.format);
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
  if (!o.features.empty()) {
    gpkg = stage_findings_layer(o.features, o.format, found);
    all.push_back(&gpkg->staged());
  }
  host::stop_if_interrupted();
  if (!o.png.empty()) {
    stage_report_png(png.emplace(o.png, true), base, view, found, o.wanted());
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
  host::phases::mark("start, dataset opened");
  ReportView checked = view;
  if (o.end_row >= 0) cut_band_profiles(checked, o.first_row, o.end_row);
  FindingList found;
  try {
    found = check_dataset(o, data, checked, line.progress());
    if (o.end_row >= 0) keep_band(found, view, o.first_row, o.end_row);
  } catch (const host::Failure&) {
    throw;
  } catch (const std::runtime_error& e) {  // a damaged sidecar
    line.done();
    std::fprintf(stderr, "isocheck-report: %s\n", e.what());
    return REPORT_FAILED;
  }
  line.done();
  host::phases::mark("findings joined");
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
