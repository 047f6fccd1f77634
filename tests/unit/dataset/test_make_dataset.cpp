// The sample-dataset generator: sound files, deterministic, shaped like a contour map,
// and the map of a large one drawn by the threads as the walk draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "graphics/draw.h"
#include "graphics/kit.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/headless_screen.h"

namespace {

struct Segment {
  std::int32_t z;
  SegmentHeader header;
  std::vector<std::pair<float, float>> points;  // (lat, lon)
};

void generate(const std::string& base, const std::string& options) {
  const std::string command =
      std::string(ISOCHECK_GENERATOR) + " --out " + base + " " + options + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Every segment through the readers, checking that the three files agree.
std::vector<Segment> read_all(const std::string& base) {
  HeaderFile hdr;
  AttributeFile atr;
  PointFile pf;
  EXPECT_TRUE(hdr.open(base, DatasetReader::Mode::text));
  EXPECT_TRUE(atr.open(base, DatasetReader::Mode::text));
  EXPECT_TRUE(pf.open(base));
  const int n = pf.count();
  EXPECT_EQ(n, hdr.count());
  std::vector<Segment> out;
  for (int i = 0; i < n; ++i) {
    Segment s{};
    s.header = hdr.next();
    EXPECT_TRUE(atr.next(s.z));
    const int points = pf.record_at(s.header.offset, i);
    float lo_lat = 1e9f, hi_lat = -1e9f, lo_lon = 1e9f, hi_lon = -1e9f;
    for (int j = 0; j < points; ++j) {
      float lat = 0, lon = 0;
      pf.next_point(lat, lon);
      s.points.emplace_back(lat, lon);
      lo_lat = std::min(lo_lat, lat);
      hi_lat = std::max(hi_lat, lat);
      lo_lon = std::min(lo_lon, lon);
      hi_lon = std::max(hi_lon, lon);
    }
    EXPECT_EQ(s.header.lat_lo, lo_lat);
    EXPECT_EQ(s.header.lat_hi, hi_lat);
    EXPECT_EQ(s.header.lon_lo, lo_lon);
    EXPECT_EQ(s.header.lon_hi, hi_lon);
    out.push_back(s);
  }
  std::int32_t extra = 0;
  EXPECT_FALSE(atr.next(extra));
  return out;
}

class MakeDataset : public ::testing::Test {
 protected:
  void SetUp() override {
    start_headless_screen();
    dir_ = fixture_folder("gen");
  }
  std::string dir_;
};

TEST_F(MakeDataset, SampleLooksLikeAContourMap) {
  generate(dir_ + "/S", "");
  const std::vector<Segment> segs = read_all(dir_ + "/S");
  EXPECT_GE(segs.size(), 100u);
  EXPECT_LE(segs.size(), 1000u);
  // Segments are cut where a contour goes on: the next segment of one contour starts
  // where the last one ended. A contour closes on itself, or ends at the area's edge.
  const double eps = 1e-5;
  auto at_edge = [&](const std::pair<float, float>& p) {
    return std::abs(p.first - 45.0) < eps || std::abs(p.first - 45.5) < eps ||
           std::abs(p.second - 10.0) < eps || std::abs(p.second - 10.7) < eps;
  };
  int rings = 0, open_lines = 0;
  std::set<std::int32_t> levels;
  for (std::size_t i = 0; i < segs.size();) {
    std::size_t j = i;
    while (j + 1 < segs.size() && segs[j + 1].z == segs[i].z &&
           segs[j + 1].points.front() == segs[j].points.back()) {
      ++j;
    }
    const auto first = segs[i].points.front(), last = segs[j].points.back();
    if (first == last) {
      ++rings;
    } else {
      ++open_lines;
      EXPECT_TRUE(at_edge(first)) << "contour at " << segs[i].z;
      EXPECT_TRUE(at_edge(last)) << "contour at " << segs[i].z;
    }
    levels.insert(segs[i].z);
    i = j + 1;
  }
  EXPECT_GE(rings, 8);  // the hills' and the valley's closed rings
  EXPECT_GE(open_lines, 8);
  // One contour interval throughout.
  EXPECT_GE(levels.size(), 10u);
  for (auto it = std::next(levels.begin()); it != levels.end(); ++it)
    EXPECT_EQ(*it - *std::prev(it), 25);
  MapFrame f;
  EXPECT_EQ(read_atr(dir_ + "/S", f), 25);
}

TEST_F(MakeDataset, SameSeedSameFiles) {
  generate(dir_ + "/A", "--seed 7");
  generate(dir_ + "/B", "--seed 7");
  generate(dir_ + "/C", "--seed 8");
  for (const char* ext : {".hdr", ".atr", ".bin"}) {
    EXPECT_EQ(read_bytes(dir_ + "/A" + ext), read_bytes(dir_ + "/B" + ext)) << ext;
  }
  EXPECT_NE(read_bytes(dir_ + "/A.bin"), read_bytes(dir_ + "/C.bin"));
}

TEST_F(MakeDataset, PointsAndSegmentSizeOptions) {
  generate(dir_ + "/P", "--points 50000 --segment-points 300");
  const std::vector<Segment> segs = read_all(dir_ + "/P");
  std::size_t points = 0;
  for (const Segment& s : segs) {
    points += s.points.size();
    EXPECT_LE(s.points.size(), 300u);
  }
  EXPECT_NEAR(static_cast<double>(points), 50000.0, 2500.0);
}

TEST_F(MakeDataset, OvershootProfileIsAFlatRunBesideAStep) {
  generate(dir_ + "/O", "--profile overshoot");
  const std::vector<Segment> segs = read_all(dir_ + "/O");
  // Crossings of the latitude 45.2537 with every segment, by longitude.
  std::map<float, std::int32_t> profile;
  for (const Segment& s : segs) {
    for (std::size_t k = 1; k < s.points.size(); ++k) {
      const auto [a0, b0] = s.points[k - 1];
      const auto [a1, b1] = s.points[k];
      if ((a0 - 45.2537f) * (a1 - 45.2537f) < 0)
        profile[b0 + (b1 - b0) * (45.2537f - a0) / (a1 - a0)] = s.z;
    }
  }
  std::vector<std::int32_t> z;
  std::vector<float> x;
  for (const auto& [pos, level] : profile) {
    x.push_back(pos);
    z.push_back(level);
  }
  ASSERT_GE(z.size(), 10u);
  // A run of at least four crossings at one level, then a rise of several contours over
  // a distance shorter than one gap of the run.
  EXPECT_TRUE(std::equal(z.begin() + 1, z.begin() + 5, z.begin()));
  const std::size_t step = 5;
  EXPECT_GT(z[step + 3], z[4]);
  EXPECT_LT(x[step + 3] - x[4], x[4] - x[3]);
  EXPECT_TRUE(std::is_sorted(z.begin(), z.end()));
}

TEST_F(MakeDataset, LargeMapDrawnByThreadsIsTheWalk) {
  // Several read blocks long, so the threads share it.
  generate(dir_ + "/L", "--points 400000 --segment-points 1000");
  MapFrame f;
  read_hdr(dir_ + "/L", f, screen_width, screen_height);
  draw_map(f, dir_ + "/L");
  const auto& fb = platform::screen().fb;
  const std::vector<std::uint8_t> drawn(fb.begin(), fb.begin() + 640 * 480);

  fill_rect(15, 0, 0, 640, 480);
  PointFile pf;
  ASSERT_TRUE(pf.open(dir_ + "/L"));
  for (int i = 0, n = pf.count(); i < n; ++i) {
    std::int32_t px = 0, py = 0;
    for (int j = 0, points = pf.next_record(); j < points; ++j) {
      float lat = 0, lon = 0;
      pf.next_point(lat, lon);
      const std::int32_t x = frame_column(f, lon), y = frame_row(f, lat);
      if (j > 0) draw_line(x, y, px, py, 7);
      px = x;
      py = y;
    }
  }
  const std::vector<std::uint8_t> expected(fb.begin(), fb.begin() + 640 * 480);
  EXPECT_GT(std::count(expected.begin(), expected.end(), 7), 20000);
  EXPECT_EQ(drawn, expected);
}

}  // namespace
