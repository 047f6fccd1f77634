// The README's three commands on a DEM the test writes: gdal_contour, isocheck-import, and
// isocheck drawing its first map, with contour pixels where the DEM's contours lie.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dataset/map_frame.h"
#include "tests/e2e/e2e_common.h"
#include "tests/interchange/interchange_fixture.h"
#include "tests/support/map_snapshots.h"
#include "tests/support/png_read.h"

namespace {

constexpr double CE = 490000, CN = 5010000;  // the cone's top, UTM zone 32 (metres)
constexpr std::uint8_t CONTOUR = 7;          // the map's line colour

// A cone 1000 m high falling 1 m every 20 m, so the level z lies on a circle of radius
// 20 (1000 - z) about the top.
double cone(double e, double n) {
  return 1000 - std::hypot(e - CE, n - CN) / 20;
}

bool contour_near(const IndexedImage& map, int x, int y, int reach) {
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px >= 0 && py >= 16 && px < map.width && py < map.height && map.at(px, py) == CONTOUR) {
        return true;
      }
    }
  }
  return false;
}

TEST(ContoursEndToEnd, DemToContoursToDatasetToMap) {
  const std::string dir = fixture_folder("dem");
  write_dem(dir + "/dem.tif", "EPSG:32632", 200, 200, {CE - 10000, 100, 0, CN + 10000, 0, -100},
            cone);
  RunResult r = run_command({"gdal_contour", "-q", "-a", "elev", "-i", "100", "-off", "50",
                             dir + "/dem.tif", dir + "/contours.gpkg"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_import({"contours.gpkg", "SITE"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Z 350 to 950, contour interval 100 (Z from field 'elev')"),
            std::string::npos)
      << r.out;

  r = run_isocheck(CHOOSE_FIRST_AND_GO_ON + "snap map.png\n" + EXIT_FROM_MENU, {.cwd = dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Working file set -- 'SITE'"), std::string::npos);
  const IndexedImage map = read_indexed_png(dir + "/map.png");
  ASSERT_EQ(map.width, 640);

  // The frame the program shows; points on each contour circle, and between them.
  const MapFrame frame = start_map(dir + "/SITE", false);
  for (int level = 550; level <= 950; level += 100) {
    for (int k = 0; k < 8; ++k) {
      const double a = k * M_PI / 4 + 0.3;
      for (const double radius : {20.0 * (1000 - level), 20.0 * (1000 - level) - 1000}) {
        const auto ll = utm_to_lat_lon(CE + radius * std::cos(a), CN + radius * std::sin(a), 32);
        const int x = frame_column(frame, static_cast<float>(ll[1]));
        const int y = frame_row(frame, static_cast<float>(ll[0]));
        const bool on_contour = radius == 20.0 * (1000 - level);
        EXPECT_EQ(contour_near(map, x, y, on_contour ? 2 : 4), on_contour)
            << "level " << level << " radius " << radius << " angle " << a << " at " << x << ","
            << y;
      }
    }
  }
}

}  // namespace
