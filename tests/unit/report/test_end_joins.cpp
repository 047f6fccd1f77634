// Which ends of the segments are joined by another's: an end of another line of the same Z
// on the very same point (zeros of either sign being one point), or within the join
// tolerance; the rest are loose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset.h"
#include "report/open_ends.h"
#include "report/report_options.h"
#include "report/report_view.h"
#include "tests/support/dataset_fixture.h"

namespace {

using LatLon = std::pair<float, float>;

TEST(EndJoins, EndsOfOneZOnOnePointAreJoinedTheRestAreLoose) {
  const LatLon a{45.0f, 0.1f}, p{45.1f, 0.0f}, b{45.2f, 0.1f}, c{45.1f, 0.2f};
  const LatLon minus_zero{45.1f, -0.0f}, near_p{std::nextafter(45.1f, 46.0f), 0.0f};
  struct Case {
    const char* what;
    std::vector<FixtureSegment> segments;
    double join;                // tolerance, pixels
    std::vector<LatLon> loose;  // in the order of the segments
  } cases[] = {
      {"two segments on one point", {{100, {a, p}}, {100, {p, b}}}, 0, {a, b}},
      {"zeros of either sign", {{100, {a, p}}, {100, {minus_zero, b}}}, 0, {a, b}},
      {"three on one point", {{100, {a, p}}, {100, {p, b}}, {100, {p, c}}}, 0, {a, b, c}},
      {"another Z", {{100, {a, p}}, {200, {p, b}}}, 0.5, {a, p, p, b}},
      {"a hair apart, no tolerance", {{100, {a, p}}, {100, {near_p, b}}}, 0, {a, p, near_p, b}},
      {"a hair apart, within the tolerance", {{100, {a, p}}, {100, {near_p, b}}}, 0.5, {a, b}},
  };
  int k = 0;
  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.what);
    const std::string base = fixture_folder("end_joins") + "/JOIN" + std::to_string(k++);
    write_dataset(base, c0.segments);
    const Dataset data(base);
    ReportOptions options;
    options.base = base;
    const ReportView view = make_view(options, data);
    std::vector<Finding> found;
    const std::vector<LooseEnd> loose =
        check_segments(data, view, std::nullopt, {1, c0.join}, options.wanted(), found);
    ASSERT_EQ(loose.size(), c0.loose.size());
    for (std::size_t i = 0; i < loose.size(); ++i) {
      const auto [lat, lon] = c0.loose[i];
      EXPECT_EQ(loose[i].at.x, lon / view.lon_per_pixel) << i;
      EXPECT_EQ(loose[i].at.y, lat / view.lat_per_pixel) << i;
    }
  }
}

}  // namespace
