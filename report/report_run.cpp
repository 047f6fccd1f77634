#include "report/report_run.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "dataset/dataset_files.h"
#include "dataset/site_sidecar.h"
#include "gis/progress.h"
#include "profile/crossing_bundle.h"
#include "profile/line_profile.h"
#include "profile/spline.h"
#include "report/contour_crossings.h"
#include "report/data_outline.h"
#include "report/open_ends.h"
#include "report/profile_checks.h"
#include "report/report_features.h"
#include "report/report_outputs.h"
#include "report/report_png.h"

namespace {

// Shares of the progress line: the profiles' pass, the open ends, the crossing contours.
constexpr double PROFILES_PART = 0.5;
constexpr double ENDS_PART = 0.05;

unsigned shown_kinds(const ReportOptions& o) {
  unsigned wanted = 0;
  for (int k = 0; k < FINDING_KINDS; ++k) {
    if (o.wants(static_cast<FindingKind>(k))) wanted |= 1u << k;
  }
  return wanted;
}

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

FindingList check_dataset(const ReportOptions& o, const ReportView& view,
                          const std::function<void(double)>& progress) {
  auto tell = [&progress](double f) {
    if (progress) progress(f);
  };
  MapFrame z_range = view.frame;
  const double interval = read_atr(o.base, z_range);
  spline_flex = o.flex;
  const unsigned wanted = shown_kinds(o);

  FindingList found;
  BundleOptions bundle_options;
  bundle_options.progress = [&tell](double f) { tell(f * PROFILES_PART * 0.9); };
  CrossingBundle bundle = find_bundle_crossings(o.base, view.lats, view.lons, bundle_options);
  LevelJumps jumps;
  std::vector<Finding> overshoots;
  std::vector<Finding>* over = o.wants(FindingKind::overshoot) ? &overshoots : nullptr;
  for (std::size_t i = 0; i < view.lats.size(); ++i) {
    const LineProfile p = order_line(std::move(bundle.lat[i]));
    if (!check_line(p, true, view.lats[i], interval, over, jumps) && over)
      found.cut_lat.push_back(view.lats[i]);
  }
  for (std::size_t i = 0; i < view.lons.size(); ++i) {
    const LineProfile p = order_line(std::move(bundle.lon[i]));
    if (!check_line(p, false, view.lons[i], interval, over, jumps) && over)
      found.cut_lon.push_back(view.lons[i]);
  }
  found.lat_lines = static_cast<int>(view.lats.size());
  found.lon_lines = static_cast<int>(view.lons.size());
  found.items = std::move(overshoots);
  tell(PROFILES_PART);

  const std::optional<SiteSidecar> sidecar = read_sidecar(o.base);
  const std::optional<DataOutline> outline =
      sidecar ? sidecar_outline(sidecar->json(), view) : std::nullopt;
  const std::vector<LooseEnd> loose =
      check_segments(o.base, view, outline, {o.edge_tol, o.join_tol}, wanted, found.items);
  tell(PROFILES_PART + ENDS_PART);
  std::vector<Finding> met;
  find_contour_crossings(o.base, view, met, [&tell](double f) {
    tell(PROFILES_PART + ENDS_PART + f * (1.0 - PROFILES_PART - ENDS_PART));
  });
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
  jumps.finish(loose, explained, outline ? &*outline : nullptr, view, interval, wanted,
               found.items);
  for (const Finding& f : met) {
    if (o.wants(f.kind)) found.items.push_back(f);
  }
  if (sidecar) name_source_features(sidecar->json(), found.items);
  return found;
}

int run_report(const ReportOptions& o) {
  gis::Progress progress(o.quiet);
  const ReportView view = make_view(o);
  FindingList found;
  try {
    found = check_dataset(o, view, [&progress](double f) { progress.update(f); });
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "isocheck-report: %s\n", e.what());
    return REPORT_FAILED;
  }
  progress.done();
  print_summary(stdout, o.base, view, found, o.worst);
  std::fflush(stdout);

  std::string error;
  bool written = true;
  if (!o.csv.empty() && !write_csv(o.csv, found, error)) {
    std::fprintf(stderr, "isocheck-report: %s\n", error.c_str());
    written = false;
  }
  if (!o.features.empty() && !write_findings_layer(o.features, o.format, found, error)) {
    std::fprintf(stderr, "isocheck-report: %s\n", error.c_str());
    written = false;
  }
  if (!o.png.empty() && !write_report_png(o.png, o.base, view, found, shown_kinds(o), error)) {
    std::fprintf(stderr, "isocheck-report: %s\n", error.c_str());
    written = false;
  }
  if (!written) return REPORT_FAILED;
  if (found.items.empty() && found.cut_lat.empty() && found.cut_lon.empty())
    return REPORT_NOTHING_FOUND;
  return o.exit_zero ? REPORT_NOTHING_FOUND : REPORT_FINDINGS;
}
