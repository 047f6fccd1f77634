/*
 * Checks, pixel by pixel, the maps that draw_map and MapRaster make from small written datasets,
 * and the messages they end with when the point file is missing or damaged. The usual path is to
 * write segments at base_, draw, copy the screen, and compare the copy with what reference()
 * paints from the same segments. Both drawings go to the one headless screen, so a copy has to be
 * taken before the next one starts. The raster tests first turn a mask into the two colours, 7 for
 * lines and 15 for background.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dataset/dataset_files.h"
#include "dataset/dataset_reader.h"
#include "dataset/record_offsets.h"
#include "host/failure.h"
#include "mapdraw/map_display.h"
#include "dataset/map_frame.h"
#include "mapdraw/map_raster.h"
#include "graphics/draw.h"
#include "graphics/kit.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/headless_screen.h"
#include "tests/unit/dataset/failure_output.h"

namespace {

using Screen = std::vector<std::uint8_t>;

// With the 2 by 2 degree frame on 640 by 480 the height decides the scale: 480 / (2 * 1.05) gives
// about 229 pixels to a degree of latitude, and cos 45 brings a degree of longitude to about 162.
// Longitude 10 is thus at 320 - 161.6, column 158.
class MapDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    start_headless_screen();
    base_ = fixture_folder("data") + "/MAP";
    frame_.minlat = 44;
    frame_.maxlat = 46;
    frame_.minlon = 10;
    frame_.maxlon = 12;
    // Turns the bounds into the frame's coefficients; a test that changes the bounds has to call
    // it again, or the old projection stays in use.
    project_frame(frame_, screen_width, screen_height);
  }

  static Screen screen() {
    const auto& fb = platform::screen().fb;
    return {fb.begin(), fb.begin() + screen_width * screen_height};
  }

  // The map as the walk draws it: background, then one draw_line per pair of points.
  Screen reference(const std::vector<FixtureSegment>& segments) const {
    fill_rect(15, 0, 0, screen_width, screen_height);
    for (const FixtureSegment& s : segments) {
      bool have_prev = false;
      std::int32_t px = 0, py = 0;
      for (const auto& [lat, lon] : s.points) {
        std::int32_t x = 0, y = 0;
        const bool here = frame_pixel(frame_, lat, lon, x, y);
        if (here && have_prev) draw_line(x, y, px, py, 7);
        // Stored even when the point has no position, as have_prev then stops the next line. For
        // points A, NaN, B nothing is drawn, and A is not joined to B.
        px = x;
        py = y;
        have_prev = here;
      }
    }
    return screen();
  }

  std::string base_;
  MapFrame frame_;
};

// Segments over and around the frame: dense runs, long jumps far off the screen, lone
// points, empty records, and points without a position.
std::vector<FixtureSegment> random_segments(std::uint32_t seed, int count, int max_points) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> lat(43.5f, 46.5f), lon(9.5f, 12.5f), step(-0.01f, 0.01f);
  std::uniform_int_distribution<int> points(0, max_points), kind(0, 99);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<FixtureSegment> out;
  for (int s = 0; s < count; ++s) {
    FixtureSegment seg{s, {}};
    float a = lat(rng), o = lon(rng);
    const int n = points(rng);
    for (int j = 0; j < n; ++j) {
      const int k = kind(rng);
      if (k < 2) {
        // Up to 5 degrees of latitude and 30 of longitude away, over 1000 rows and 4000 columns. a
        // and o do not move, so the next ordinary point comes back with a second long line.
        seg.points.emplace_back(a + 500 * step(rng), o - 3000 * step(rng));  // far away
      } else if (k < 3) {
        // Odd j gives a NaN latitude, which has no position and breaks the line; j divisible by 3
        // gives an infinite longitude, which does have one, at the largest column. So j = 1 and j
        // = 3 break the line, j = 6 lies far to the right and j = 2 repeats the current point.
        seg.points.emplace_back(k == 2 && j % 2 ? nan : a, j % 3 ? o : inf);
      } else {
        a += step(rng);
        o += step(rng);
        seg.points.emplace_back(a, o);
      }
    }
    out.push_back(seg);
  }
  return out;
}

TEST_F(MapDisplay, ThreePointSegmentDrawsTwoLines) {
  write_dataset(base_, {{100, {{45, 10}, {45, 11}, {46, 11}}}});
  EXPECT_EQ(draw_map(frame_, base_), 1);
  // The points land on (158, 239), (320, 239) and (320, 11). Both loops include their ends,
  // because a line paints both its end points.
  Screen expected(640 * 480, 15);
  for (int x = 158; x <= 320; ++x) expected[239 * 640 + x] = 7;
  for (int y = 11; y <= 239; ++y) expected[y * 640 + 320] = 7;
  EXPECT_EQ(screen(), expected);
}

TEST_F(MapDisplay, NoSegmentsLeaveTheBackground) {
  write_dataset(base_, {});
  draw_map(frame_, base_);
  EXPECT_EQ(screen(), Screen(640 * 480, 15));
  // Record index 1, the second, is stored with a count of -2. A negative count has to pass as no
  // points, without drawing or failing.
  write_dataset(base_, {{1, {{45, 11}}}, {2, {}}}, {.point_counts = {{1, -2}}});
  draw_map(frame_, base_);
  EXPECT_EQ(screen(), Screen(640 * 480, 15));  // a lone point draws nothing
}

TEST_F(MapDisplay, SegmentsAreNeverJoined) {
  const std::vector<FixtureSegment> segs = {{1, {{45, 10}, {45, 10.5f}}},
                                            {2, {{46, 11.5f}, {45.5f, 11.5f}}}};
  write_dataset(base_, segs);
  draw_map(frame_, base_);
  const Screen drawn = screen();
  EXPECT_EQ(drawn, reference(segs));
  // A line from the end of the first segment, (45, 10.5), to the start of the second, (46, 11.5),
  // would have its middle at (45.5, 11), so this pixel has to be background.
  EXPECT_EQ(drawn[frame_row(frame_, 45.5f) * 640 + frame_column(frame_, 11.0f)], 15);
}

TEST_F(MapDisplay, SameAsTheWalkPairByPair) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    const auto segs = random_segments(seed, 60, 200);
    write_dataset(base_, segs);
    draw_map(frame_, base_);
    const Screen drawn = screen();
    // Without a minimum of line pixels, two blank screens would pass as equal.
    EXPECT_GT(std::count(drawn.begin(), drawn.end(), 7), 2000) << seed;
    EXPECT_EQ(drawn, reference(segs)) << seed;
  }
}

TEST_F(MapDisplay, DeepZoomIsTheSameWalk) {
  const auto segs = random_segments(9, 80, 300);
  write_dataset(base_, segs);
  // A frame of 0.02 degrees instead of 2 enlarges the map a hundred times: a step of 0.01 degrees,
  // some 2 rows before, now covers about 229.
  frame_.minlat = 44.99f;
  frame_.maxlat = 45.01f;
  frame_.minlon = 10.99f;
  frame_.maxlon = 11.01f;
  project_frame(frame_, screen_width, screen_height);
  draw_map(frame_, base_);
  const Screen drawn = screen();
  EXPECT_GT(std::count(drawn.begin(), drawn.end(), 7), 500);
  EXPECT_EQ(drawn, reference(segs));
}

TEST_F(MapDisplay, PositionsPastTheInt32RangeSaturate) {
  // So deep a zoom that most points lie beyond the int32 range of pixels.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> far(-2.0f, 2.0f), near(-1e-7f, 1e-7f);
  std::vector<FixtureSegment> segs;
  for (int s = 0; s < 40; ++s) {
    FixtureSegment seg{s, {}};
    // j divisible by 7 puts the latitude inside the frame and j divisible by 5 the longitude, so j
    // = 0, 35, 70 up to 280 are on the screen, nine points a segment.
    for (int j = 0; j < 300; ++j) {
      seg.points.emplace_back(j % 7 ? far(rng) : near(rng), j % 5 ? far(rng) : near(rng));
    }
    segs.push_back(seg);
  }
  write_dataset(base_, segs);
  frame_.minlat = -1e-7f;
  frame_.maxlat = 1e-7f;
  frame_.minlon = -1e-7f;
  frame_.maxlon = 1e-7f;
  project_frame(frame_, screen_width, screen_height);
  // Makes sure the test meets its case: the scale is about 480 / (1.05 * 2e-7) = 2.29e9 pixels a
  // degree, so longitude 1 is past 2147483647 and has to be clamped.
  ASSERT_EQ(frame_column(frame_, 1.0f), std::numeric_limits<std::int32_t>::max());
  draw_map(frame_, base_);
  const Screen drawn = screen();
  EXPECT_GT(std::count(drawn.begin(), drawn.end(), 7), 1000);
  EXPECT_EQ(drawn, reference(segs));
}

TEST_F(MapDisplay, RasterIsTheSameForAnyBlocksAndWorkers) {
  const auto segs = random_segments(4, 40, 120);
  write_dataset(base_, segs);
  const Screen expected = reference(segs);
  std::vector<std::int32_t> offsets;
  ASSERT_TRUE(read_record_offsets(base_, offsets));
  MapRaster raster;  // one for all, as the display keeps it
  // A record head takes 18 bytes, so 17, 18 and 19 cut the heads at shifting places, while 1 << 20
  // is more than the whole file, at most 2 + 40 * (18 + 120 * 8) = 39122 bytes.
  for (const std::size_t block : {1u, 7u, 17u, 18u, 19u, 64u, 1000u, 1u << 20}) {
    for (const int workers : {0, 1, 3}) {
      for (const bool by_header : {false, true}) {
        DatasetReader in;
        ASSERT_TRUE(in.open(base_ + ".bin", DatasetReader::Mode::graphics));
        std::vector<std::uint8_t> mask;
        raster.draw(in, frame_, 640, 480, mask, {block, workers},
                    by_header ? offsets : std::vector<std::int32_t>{});
        Screen drawn(mask.size());
        for (std::size_t i = 0; i < mask.size(); ++i) drawn[i] = mask[i] ? 7 : 15;
        ASSERT_EQ(drawn, expected) << "block " << block << ", workers " << workers
                                   << (by_header ? ", by header" : "");
      }
    }
  }
}

// What a raster makes of the dataset at base: its mask, or the message it fails with.
std::string raster_result(MapRaster& raster, const std::string& base, const MapFrame& frame,
                          const MapRasterOptions& options, bool by_header) {
  DatasetReader in;
  EXPECT_TRUE(in.open(base + ".bin", DatasetReader::Mode::graphics));
  std::vector<std::int32_t> offsets;
  // The result goes unchecked: whatever offsets a damaged header yields, the outcome has to be the
  // walk's.
  if (by_header) read_record_offsets(base, offsets);
  std::vector<std::uint8_t> mask;
  try {
    raster.draw(in, frame, 640, 480, mask, options, offsets);
  } catch (const host::Failure& f) {
    return f.message();
  }
  // The mask goes into the string byte for byte, so a drawn map is 640 * 480 = 307200 characters
  // long. A message is far shorter, which lets a caller tell the two apart by length.
  return {mask.begin(), mask.end()};
}

TEST_F(MapDisplay, RasterByAHeaderThePointFileDisagreesWithIsTheWalksRaster) {
  const auto segs = random_segments(9, 12, 300);
  write_dataset(base_, segs);
  std::vector<std::int32_t> offsets;
  // Read from the intact dataset, so that the cases can move real offsets by 8 bytes, the size of
  // one point.
  ASSERT_TRUE(read_record_offsets(base_, offsets));
  const auto points = [&](int s) { return static_cast<std::int16_t>(segs[s].points.size()); };
  const std::size_t bin_size = read_bytes(base_ + ".bin").size();
  const FixtureDamage cases[] = {
      {.offsets = {{4, offsets[4] + 8}}},
      {.offsets = {{0, 0}}},
      {.offsets = {{11, offsets[11] - 8}}},
      {.hdr_count = 11},
      {.bin_count = 13},
      {.bin_count = 11},
      {.point_counts = {{5, static_cast<std::int16_t>(points(5) - 1)}}},
      {.point_counts = {{6, static_cast<std::int16_t>(points(6) + 3)}}},
      {.point_counts = {{11, static_cast<std::int16_t>(points(11) + 1)}}},
      {.bin_size = bin_size - 5},
      {.bin_size = bin_size / 2},
  };
  MapRaster raster;
  int failed = 0;
  for (const FixtureDamage& damage : cases) {
    write_dataset(base_, segs, damage);
    // The same damaged files, drawn without header or workers, set the outcome, picture or
    // message, that each block size and worker count below has to repeat.
    const std::string walk = raster_result(raster, base_, frame_, {.workers = 0}, false);
    failed += walk.size() != 640u * 480u;
    for (const std::size_t block : {7u, 64u, 4096u, 1u << 20}) {
      for (const int workers : {0, 3}) {
        ASSERT_EQ(raster_result(raster, base_, frame_, {block, workers}, true), walk)
            << "case " << (&damage - cases) << ", block " << block << ", workers " << workers;
      }
    }
  }
  EXPECT_GE(failed, 3);  // the cut files and the last record run past the end at least
}

// Dense contours as a large dataset holds them: runs of steps of at most a pixel or two,
// points repeated, wandering over the edges and beyond them, with a point now and then
// far away or without a position.
std::vector<FixtureSegment> dense_segments(std::uint32_t seed, int count, int points) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> lat(43.6f, 46.4f), lon(9.6f, 12.4f), step(-0.005f, 0.005f);
  std::uniform_int_distribution<int> kind(0, 999);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<FixtureSegment> out;
  for (int s = 0; s < count; ++s) {
    FixtureSegment seg{s, {}};
    float a = lat(rng), o = lon(rng);
    for (int j = 0; j < points; ++j) {
      // Of 1000 values, 3 give a far point and 2 a NaN; about a third of the rest, the multiples
      // of 3, repeat the last point.
      const int k = kind(rng);
      if (k < 3) {
        seg.points.emplace_back(a + 4.0f, o);  // far beyond the top
      } else if (k < 5) {
        seg.points.emplace_back(nan, o);
      } else {
        if (k % 3) {  // else the same point again
          a += step(rng);
          o += step(rng);
        }
        seg.points.emplace_back(a, o);
      }
    }
    out.push_back(seg);
  }
  return out;
}

TEST_F(MapDisplay, EveryPaintPathIsTheWalk) {
  const auto segs = dense_segments(21, 40, 3000);
  write_dataset(base_, segs);
  const MapFrame whole = frame_;
  MapFrame zoom = frame_;  // a quarter of the map, most lines beyond its edges
  zoom.minlat = 44.5f;
  zoom.maxlat = 45.0f;
  zoom.minlon = 10.5f;
  zoom.maxlon = 11.0f;
  project_frame(zoom, screen_width, screen_height);
  for (const MapFrame& view : {whole, zoom}) {
    // reference() projects through frame_, so the view has to be put there before the expected
    // picture is made.
    frame_ = view;
    const Screen expected = reference(segs);
    SCOPED_TRACE(view.minlat);
    EXPECT_GT(std::count(expected.begin(), expected.end(), 7), 10000);
    MapRaster raster;
    for (const PaintPath path : {PaintPath::walk, PaintPath::sse2, PaintPath::avx2}) {
      for (const int workers : {0, 2}) {
        DatasetReader in;
        ASSERT_TRUE(in.open(base_ + ".bin", DatasetReader::Mode::graphics));
        std::vector<std::uint8_t> mask;
        raster.draw(in, frame_, 640, 480, mask,
                    {.block_size = 4096, .workers = workers, .path = path});
        Screen drawn(mask.size());
        for (std::size_t i = 0; i < mask.size(); ++i) drawn[i] = mask[i] ? 7 : 15;
        ASSERT_EQ(drawn, expected) << "path " << static_cast<int>(path) << ", workers " << workers;
      }
    }
  }
}

// The start-up reads the header's offsets with its extents and hands them to the first
// drawing: they are read_record_offsets' own, and offsets that no longer fit the point
// file still give the walk's map.
TEST_F(MapDisplay, OffsetsKeptFromTheStartDrawTheSameMap) {
  const auto segs = random_segments(5, 50, 150);
  write_dataset(base_, segs);
  MapFrame extents;
  std::vector<std::int32_t> with_extents, alone;
  read_hdr(base_, extents, screen_width, screen_height, &with_extents);
  ASSERT_TRUE(read_record_offsets(base_, alone));
  ASSERT_EQ(with_extents.size(), segs.size());
  EXPECT_EQ(with_extents, alone);
  const Screen expected = reference(segs);
  std::vector<std::int32_t> shifted = with_extents;
  // A record head is 18 bytes long, so 8 bytes on, each offset points into a head instead of at
  // its start.
  for (std::int32_t& o : shifted) o += 8;
  for (const auto& kept : {with_extents, shifted}) {
    keep_record_offsets(base_, kept);
    draw_map(frame_, base_);
    EXPECT_EQ(screen(), expected);
  }
}

TEST_F(MapDisplay, RedrawGivesTheSamePicture) {
  write_dataset(base_, random_segments(5, 30, 100));
  draw_map(frame_, base_);
  const Screen first = screen();
  // Colour 3 is neither background nor line, so a pixel the second drawing fails to repaint shows
  // up in the comparison.
  fill_rect(3, 0, 0, 640, 480);
  draw_map(frame_, base_);
  EXPECT_EQ(screen(), first);
}

TEST_F(MapDisplay, MissingPointFile) {
  write_dataset(base_, {{1, {{45, 11}}}}, {.no_bin = true});
  EXPECT_EQ(failure_output(
                [&] {
                  // Runs as the process exits, so it prints the mode the failure leaves behind,
                  // which has to be 3.
                  std::atexit([] { std::fprintf(stderr, "mode %d\n", kit::get_mode()); });
                  draw_map(frame_, base_);
                },
                "mode 3"),
            "Could no open '" + base_ + ".bin' to read.\n\n");
}

TEST_F(MapDisplay, DamagedPointFile) {
  const std::vector<FixtureSegment> segs = {{1, {{45, 10}, {45, 11}}}, {2, {{46, 11}}}};
  // The whole file is 62 bytes: 2 for the count, a record of 18 + 16 ending at 36 and one of 18 +
  // 8. So 19 cuts the first head, 40 the second head and 60 the last point. A count of 5 sends the
  // reader to a third record at the very end, and 32767 points would need 262136 bytes.
  const struct {
    FixtureDamage damage;
    std::string message;
  } cases[] = {
      {{.bin_size = 0}, "it holds no segment count"},
      {{.bin_size = 1}, "it holds no segment count"},
      {{.bin_size = 19}, "segment 1 of 2 runs past the end of the file"},
      {{.bin_size = 40}, "segment 2 of 2 runs past the end of the file"},
      {{.bin_size = 60}, "segment 2 of 2 runs past the end of the file"},
      {{.bin_count = 5}, "segment 3 of 5 runs past the end of the file"},
      {{.point_counts = {{1, 32767}}}, "segment 2 of 2 runs past the end of the file"},
  };
  for (const auto& c : cases) {
    write_dataset(base_, segs, c.damage);
    EXPECT_EQ(failure_output([&] { draw_map(frame_, base_); }),
              "Point file '" + base_ + ".bin' is damaged: " + c.message + ".\n\n");
  }
}

TEST_F(MapDisplay, DamagedLargePointFileStopsTheWorkers) {
  // Several buffers long, so the workers are busy when the damage is found.
  std::vector<FixtureSegment> segs;
  for (int s = 0; s < 100; ++s) {
    FixtureSegment seg{s, {}};
    for (int j = 0; j < 5000; ++j)
      seg.points.emplace_back(44 + static_cast<float>(j) * 0.0004f,
                              10 + static_cast<float>(s) * 0.02f);
    segs.push_back(seg);
  }
  // Keeps the count, 90 whole records of 18 + 5000 * 8 bytes, and 100 bytes of the next: its head
  // and 10 points with 2 bytes over. Segment 91 is therefore the one reported.
  write_dataset(base_, segs, {.bin_size = 2 + 90 * (18 + 40000) + 100});
  EXPECT_EQ(failure_output([&] { draw_map(frame_, base_); }),
            "Point file '" + base_ +
                ".bin' is damaged: segment 91 of 100 runs past the end of the file.\n\n");
}

TEST_F(MapDisplay, DamageAThreadMeetsInTheMiddleGivesTheWalksMessageOnce) {
  // The header agrees with the file's count and its last record; only a thread drawing
  // the middle of the file finds a record whose count does not fit the offsets.
  std::vector<FixtureSegment> segs;
  for (int s = 0; s < 100; ++s) {
    FixtureSegment seg{s, {}};
    for (int j = 0; j < 5000; ++j)
      seg.points.emplace_back(44 + static_cast<float>(j) * 0.0004f,
                              10 + static_cast<float>(s) * 0.02f);
    segs.push_back(seg);
  }
  // Record index 50 really holds 5000 points. With 30000 the walk steps 240018 bytes on, lands
  // among the points of a later record and reads them as heads, until one claims more than the
  // file has. That is why the message names segment 66 and not 51.
  write_dataset(base_, segs, {.point_counts = {{50, 30000}}});
  MapRaster raster;
  const std::string walk = raster_result(raster, base_, frame_, {}, false);
  ASSERT_EQ(walk, "Point file '" + base_ +
                      ".bin' is damaged: segment 66 of 100 runs past the end of the file.\n\n");
  // The match is exact, so a second thread adding its own message would fail it.
  EXPECT_EQ(failure_output([&] { draw_map(frame_, base_); }), walk);
}

}  // namespace
