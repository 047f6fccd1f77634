#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gridder/grid_method.h"
#include "tests/support/dataset_fixture.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct Gridded {
  std::vector<float> values;
  std::vector<std::pair<int, std::size_t>> bands;  // first row, values
};

Gridded grid(const std::string& base, const GridGeometry& g, float flex) {
  Gridded out;
  ContourGrid(Dataset(base), g, flex).fill([&](int first, std::span<const float> v) {
    out.bands.emplace_back(first, v.size());
    out.values.insert(out.values.end(), v.begin(), v.end());
  });
  return out;
}

// A cone Z = 1000 - 200 r around 45 N 10 E (r in degrees), contoured every 10 m: rings
// at r = 0.05, 0.10, ..., 0.40.
std::string cone(const std::string& name) {
  std::vector<FixtureSegment> rings;
  for (int k = 1; k <= 8; ++k) {
    FixtureSegment s{1000 - 10 * k, {}};
    const double r = 0.05 * k;
    for (int p = 0; p <= 720; ++p) {
      const double a = 2 * PI * (p % 720) / 720;
      s.points.emplace_back(static_cast<float>(45 + r * std::sin(a)),
                            static_cast<float>(10 + r * std::cos(a)));
    }
    rings.push_back(std::move(s));
  }
  const std::string base = fixture_folder(name) + "/CONE";
  write_dataset(base, rings);
  return base;
}

const GridGeometry CONE_GRID{45.5, 9.5, 0.01, 0.01, 101, 101};

// Between the rings the grid keeps to the cone within 6 % of the contour interval (a
// tenth with FLEX 0's straighter surface); the summit inside the inner ring lies above its
// level and below the next; beyond the outer ring, within the crossings' extent, the
// slope carries on down to no more than an interval below it; beyond that extent no node
// has a value.
TEST(GridMethod, ConeOfRingsGridsBackToTheCone) {
  const std::string base = cone("cone");
  for (float flex : {0.0f, 0.3f, 1.0f}) {
    SCOPED_TRACE(flex);
    const Gridded out = grid(base, CONE_GRID, flex);
    ASSERT_EQ(out.values.size(), CONE_GRID.nodes());
    double worst = 0;
    int beyond = 0;
    for (int i = 0; i < CONE_GRID.num_lat; ++i) {
      for (int j = 0; j < CONE_GRID.num_lon; ++j) {
        const double lat = 45.5 - 0.01 * i, lon = 9.5 + 0.01 * j;
        const double r = std::hypot(lat - 45, lon - 10);
        const float v = out.values[i * CONE_GRID.num_lon + j];
        if (i < 10 || i > 90 || j < 10 || j > 90) {
          EXPECT_EQ(v, NODATA) << i << " " << j;
        } else if (r < 0.045) {
          EXPECT_GT(v, 990.0f) << i << " " << j;
          EXPECT_LE(v, 1000.0f) << i << " " << j;
        } else if (r < 0.399 && r >= 0.05) {
          ASSERT_NE(v, NODATA) << i << " " << j;
          worst = std::max(worst, std::fabs(v - (1000 - 200 * r)));
        } else if (r > 0.401 && r < 0.45) {
          ASSERT_NE(v, NODATA) << i << " " << j;
          EXPECT_GE(v, 910.0f) << i << " " << j;
          EXPECT_LE(v, 920.0f) << i << " " << j;
          ++beyond;
        }
      }
    }
    EXPECT_GT(beyond, 500);
    EXPECT_LT(worst, flex > 0 ? 0.6 : 1.0);
  }
}

// Contours lat + lon = 55 + 0.05 k at Z = 50 k: a plane, Z = 1000 (lat + lon - 55). A
// plane bends nowhere, so the surface is the plane; what remains is the rounding of
// positions to floats (1e-6 degrees, 1e-3 m) and the last sweeps' moves, 1e-4 of an
// interval. FLEX 0's membrane pulls the outer two rings of nodes by up to 1e-3.
TEST(GridMethod, PlaneGridsBackExactly) {
  std::vector<FixtureSegment> lines;
  for (int k = -10; k <= 30; ++k) {
    const double c = 55 + 0.05 * k;
    lines.push_back(
        {50 * k, {{static_cast<float>(c - 9), 9.0f}, {static_cast<float>(c - 12), 12.0f}}});
  }
  const std::string base = fixture_folder("plane") + "/PLANE";
  write_dataset(base, lines);
  const GridGeometry g{45.4, 10.1, 0.02, 0.025, 41, 33};
  for (float flex : {0.0f, 0.3f, 1.0f}) {
    SCOPED_TRACE(flex);
    const Gridded out = grid(base, g, flex);
    for (int i = 0; i < g.num_lat; ++i) {
      for (int j = 0; j < g.num_lon; ++j) {
        const double plane = 1000 * (static_cast<double>(g.lat_line(i)) + g.lon_line(j) - 55);
        const bool edge = i < 2 || j < 2 || i >= g.num_lat - 2 || j >= g.num_lon - 2;
        EXPECT_NEAR(out.values[i * g.num_lon + j], plane, flex == 0 && edge ? 0.05 : 0.01)
            << i << " " << j;
      }
    }
  }
}

// Rows come in bands of about BAND_NODES nodes, in order, each whole.
TEST(GridMethod, WideGridComesInBands) {
  const std::string base = cone("bands");
  const GridGeometry g{45.5, 9.5, 0.01, 1.0 / 32766, 70, 32767};
  const Gridded out = grid(base, g, 0.3f);
  const int rows = static_cast<int>(BAND_NODES / 32767);
  ASSERT_EQ(out.bands.size(), 3u);
  EXPECT_EQ(out.bands[0], std::make_pair(0, std::size_t{32767} * rows));
  EXPECT_EQ(out.bands[1], std::make_pair(rows, std::size_t{32767} * rows));
  EXPECT_EQ(out.bands[2], std::make_pair(2 * rows, std::size_t{32767} * (70 - 2 * rows)));
  // 45 N 10 E, the apex: above the inner ring's 990 and within one interval of it
  const float apex = out.values[50 * 32767 + 16383];
  EXPECT_GT(apex, 990.0f);
  EXPECT_LE(apex, 1000.0f);
}

}  // namespace
