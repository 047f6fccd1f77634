/*
 * Checks the numbers project_frame puts into a MapFrame and the conversions between positions and
 * pixels that rest on them. frame_over fills in the bounds and projects with the current
 * screen_width and screen_height, so a test has to set the screen size before calling it. The
 * larger range, with longitude shortened by the cosine of the middle latitude, sets one scale for
 * both directions, widened by 1.05 as a margin. A latitude that cannot be scaled ends in a
 * message, which the tests compare as text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "dataset/map_frame.h"
#include "graphics/kit.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "tests/unit/dataset/failure_output.h"

namespace {

MapFrame frame_over(float minlat, float maxlat, float minlon, float maxlon) {
  MapFrame f;
  f.minlat = minlat;
  f.maxlat = maxlat;
  f.minlon = minlon;
  f.maxlon = maxlon;
  project_frame(f, screen_width, screen_height);
  return f;
}

class Projection : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::use_headless("idle 100000\n");
    screen(640, 480);
  }
  static void screen(int w, int h) {
    screen_width = static_cast<std::int16_t>(w);
    screen_height = static_cast<std::int16_t>(h);
  }
};

TEST_F(Projection, ExampleFrameOn640x480) {
  const MapFrame f = frame_over(44, 46, 10, 12);
  EXPECT_EQ(f.midlat, 45.0f);
  EXPECT_EQ(f.midlon, 11.0f);
  EXPECT_EQ(f.latrange, 2.0f);
  EXPECT_EQ(f.lonrange, 2.0f);
  EXPECT_EQ(f.coslat, static_cast<float>(std::cos(45.0 * 0.01745329251)));
  // Half a range is 480 / 2.1 = 228.57 rows or 161.6 columns, and fractions are dropped: 240 -
  // 228.57 gives row 11 and 320 + 161.6 column 481. The middle gives row 239 and not 240 because
  // coefficients rounded to float leave the sum a little under 240.
  const struct {
    float lat, lon;
    int x, y;
  } points[] = {{46, 10, 158, 11}, {44, 12, 481, 468}, {45, 11, 320, 239}};
  for (const auto& p : points) {
    EXPECT_EQ(frame_column(f, p.lon), p.x) << p.lat << " " << p.lon;
    EXPECT_EQ(frame_row(f, p.lat), p.y) << p.lat << " " << p.lon;
  }
}

TEST_F(Projection, CoefficientsAreOneScaleBothWays) {
  const MapFrame f = frame_over(44, 46, 10, 12);
  const float sy = 2.0f / 480;  // the latitude range decides here
  const float s = static_cast<float>(sy * 1.05);
  // The comparisons are exact, so each expected value goes through double and back to float at set
  // places; moving a cast can change the last bit and fail the test.
  EXPECT_EQ(f.a1, -s);
  EXPECT_EQ(f.A1, static_cast<float>(-(1.0 / s)));
  EXPECT_EQ(f.b1, static_cast<float>(s / static_cast<double>(f.coslat)));
  EXPECT_EQ(f.B1, static_cast<float>(f.coslat / static_cast<double>(s)));
  EXPECT_EQ(f.a0, static_cast<float>(-s * -240.0 + 45));
  EXPECT_EQ(f.b0, static_cast<float>(f.b1 * -320.0 + 11));
  EXPECT_EQ(f.A0, static_cast<float>(240.0 - 45 * static_cast<double>(f.A1)));
  EXPECT_EQ(f.B0, static_cast<float>(320.0 - 11 * static_cast<double>(f.B1)));
  // The inverse transform of a pixel lands back on it.
  for (const int x : {0, 158, 320, 639}) {
    // One pixel of slack, since a value rounded to just under a whole column drops to the one
    // before.
    EXPECT_NEAR(frame_column(f, frame_lon(f, x)), x, 1) << x;
  }
  EXPECT_NEAR(frame_lat(f, 240), 45.0f, 1e-5);
  EXPECT_NEAR(frame_lon(f, 320), 11.0f, 1e-5);
  EXPECT_EQ(frame_lat(f, 0), f.a0);
  EXPECT_EQ(frame_lon(f, 0), f.b0);
}

TEST_F(Projection, CentredOnEveryScreen) {
  const struct { int w, h, x, y; } screens[] = {{1024, 768, 511, 384}, {640, 480, 320, 239}};
  for (const auto& s : screens) {
    screen(s.w, s.h);
    const MapFrame f = frame_over(44, 46, 10, 12);
    EXPECT_EQ(frame_column(f, 11), s.x) << s.w;
    EXPECT_EQ(frame_row(f, 45), s.y) << s.w;
    EXPECT_NEAR(frame_lat(f, s.h / 2), 45.0f, 1e-5) << s.w;
  }
}

TEST_F(Projection, LargerRangeDecidesTheScale) {
  // In {44, 46, 10, 14} longitude wins narrowly: 4 * cos 45 / 640 = 0.00442 against 2 / 480 =
  // 0.00417. With a longitude range of 2 it is 0.00221, and latitude decides.
  const struct {
    float minlat, maxlat, minlon, maxlon;
    bool by_lat;
  } cases[] = {{0, 10, 0, 1, true},
               {0, 1, 0, 20, false},
               {44, 46, 10, 12, true},
               {44, 46, 10, 14, false},
               {-60, -59, 100, 104, false}};
  for (const auto& c : cases) {
    const MapFrame f = frame_over(c.minlat, c.maxlat, c.minlon, c.maxlon);
    const float sx =
        static_cast<float>((c.maxlon - c.minlon) * static_cast<double>(f.coslat) / 640);
    const float sy = static_cast<float>((c.maxlat - c.minlat) / 480.0);
    EXPECT_EQ(sy > sx, c.by_lat);
    EXPECT_EQ(-f.a1, static_cast<float>((c.by_lat ? sy : sx) * 1.05))
        << c.minlat << " " << c.minlon;
    // The deciding range spans the screen less the margin.
    const double span = c.by_lat ? (c.maxlat - c.minlat) * -static_cast<double>(f.A1)
                                 : (c.maxlon - c.minlon) * static_cast<double>(f.B1);
    EXPECT_NEAR(span, (c.by_lat ? 480 : 640) / 1.05, 0.01);
  }
}

TEST_F(Projection, TheMiddleHalfZoomsIn) {
  // Both frames have their middle at latitude 45, so the cosine is the same and halving the ranges
  // halves both coefficients.
  const MapFrame whole = frame_over(44, 46, 10, 12);
  const MapFrame half = frame_over(44.5f, 45.5f, 10.5f, 11.5f);
  EXPECT_FLOAT_EQ(half.b1, whole.b1 / 2);
  EXPECT_FLOAT_EQ(half.a1, whole.a1 / 2);
}

TEST_F(Projection, NearThePoleIsAccepted) {
  const MapFrame f = frame_over(-90, -89.9f, 0, 1);
  EXPECT_FLOAT_EQ(f.midlat, -89.95f);
  // The cosine of 89.95 degrees is about 0.00087, small but not zero, so dividing by it still
  // gives a finite longitude scale.
  EXPECT_LT(f.coslat, 0.001f);
  EXPECT_GT(f.b1, -1000 * f.a1);  // a degree of longitude is short there
}

TEST_F(Projection, BadLatitudeIsRefusedFromTextMode) {
  // Starts in a mode other than 3, so that "mode 3" at exit shows the refusal changed it.
  kit::set_mode(25);
  EXPECT_EQ(failure_output(
                [] {
                  std::atexit([] { std::fprintf(stderr, "mode %d\n", kit::get_mode()); });
                  frame_over(89, 91, 0, 1);
                },
                "mode 3"),
            "Bad latitude -- cannot scale longitude.\n\n"
            "midlat = 90.000000\nminlat = 89.000000\nmaxlat = 91.000000\n");
  EXPECT_EQ(failure_output([] { frame_over(-90, -90, 0, 1); }),
            "Bad latitude -- cannot scale longitude.\n\n"
            "midlat = -90.000000\nminlat = -90.000000\nmaxlat = -90.000000\n");
}

TEST_F(Projection, NotANumberMiddleIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Opposite infinities add up to NaN, and -3e38, though finite, passes the largest float, about
  // 3.4e38, when added to itself.
  const struct {
    float minlat, maxlat;
  } cases[] = {{nan, 45}, {-inf, inf}, {inf, inf}, {-3e38f, -3e38f}};
  for (const auto& c : cases) {
    const std::string out = failure_output([&] { frame_over(c.minlat, c.maxlat, 0, 1); });
    // Compares the beginning only, because C libraries differ in how they print NaN and infinity.
    EXPECT_EQ(out.rfind("Bad latitude -- cannot scale longitude.\n\nmidlat = ", 0), 0u) << out;
  }
}

TEST_F(Projection, FarPointsSaturate) {
  const MapFrame f = frame_over(44, 46, 10, 12);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
  const std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(frame_column(f, 1e30f), MAX);
  EXPECT_EQ(frame_column(f, -1e30f), MIN);
  EXPECT_EQ(frame_row(f, 1e30f), MIN);  // north is up
  EXPECT_EQ(frame_row(f, -inf), MAX);
  // About 161.6 million columns: far off the screen but inside the int32 range, so it has to come
  // out unclamped.
  EXPECT_EQ(frame_column(f, 11 + 1e6f), static_cast<std::int32_t>(320 + 1e6 * f.B1));

  std::int32_t x = 1, y = 1;
  // An infinite coordinate still counts as a position and saturates; a NaN in either coordinate
  // does not, and the call returns false.
  EXPECT_TRUE(frame_pixel(f, 45, inf, x, y));
  EXPECT_EQ(x, MAX);
  EXPECT_EQ(y, 239);
  EXPECT_FALSE(frame_pixel(f, nan, 11, x, y));
  EXPECT_FALSE(frame_pixel(f, 45, nan, x, y));
  EXPECT_TRUE(frame_pixel(f, 46, 10, x, y));
  EXPECT_EQ(x, 158);
  EXPECT_EQ(y, 11);
}

TEST_F(Projection, EmptyExtentsGiveNoPositions) {
  // One point only: the scale is 0, every coefficient of the forward transform infinite.
  const MapFrame f = frame_over(45, 45, 11, 11);
  std::int32_t x = 0, y = 0;
  // The forward transform adds an infinite offset to an infinite product of the opposite sign,
  // which is NaN, so even the frame's own point has no pixel.
  EXPECT_FALSE(frame_pixel(f, 45, 11, x, y));
}

}  // namespace
