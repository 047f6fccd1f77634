/*
 * Builds small three-file datasets in memory, writes them to a temporary directory and checks
 * which crossings a latitude or longitude line has with them. Segments become bytes in encode, a
 * test may cut or patch those bytes, and the fixture's write puts them on disk before lat or lon
 * runs the scan. Both scans fill the one static profile, and collect copies the result out before
 * the next scan overwrites it. Scans expected to end the program go through run_child, so their
 * exit status and message can be compared. The headless key script has to be set before a scan,
 * which tests for Esc between segments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/keyboard.h"
#include "profile/crossings.h"
#include "profile/profile_arrays.h"
#include "tests/support/run_child.h"
#include "tests/support/temp_dir.h"

namespace {

// The arrays a profile is collected in (static: they are large).
ProfileArrays profile;

namespace fs = std::filesystem;

// Latitude comes first here, as in a point record, so {4, 1} is latitude 4, longitude 1.
struct Point {
  float lat, lon;
};

// Longitude comes first here, unlike in Point: {0, 9, 10, 11} spans longitudes 0 to 9 and
// latitudes 10 to 11.
struct Box {
  float lon_lo, lon_hi, lat_lo, lat_hi;
};

struct Segment {
  std::int32_t z;
  std::vector<Point> points;
  std::optional<Box> header_box;  // the points' own box when not given
};

// Byte images of the three files, so a test can cut or change them before writing.
struct DatasetBytes {
  std::string hdr, atr, bin;
};

// Low byte first, whatever the byte order of the host.
void put_i16(std::string& s, std::int16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put_i32(std::string& s, std::int32_t v) {
  for (int i = 0; i < 4; ++i)
    s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}
// Stores the bit pattern unchanged, so a coordinate reaches the scan without rounding.
void put_f32(std::string& s, float v) {
  put_i32(s, std::bit_cast<std::int32_t>(v));
}
// Overwrites two bytes in place; both must already exist, or the string grows and what follows no
// longer sits at its offset.
void set_i16(std::string& s, std::size_t at, std::int16_t v) {
  std::string b;
  put_i16(b, v);
  s.replace(at, 2, b);
}

Box box_of(const std::vector<Point>& points) {
  // Starts inverted so that the first point sets all four limits. Without points the box stays
  // inverted and contains nothing.
  Box b{1e30f, -1e30f, 1e30f, -1e30f};
  for (const Point& p : points) {
    b.lon_lo = std::min(b.lon_lo, p.lon);
    b.lon_hi = std::max(b.lon_hi, p.lon);
    b.lat_lo = std::min(b.lat_lo, p.lat);
    b.lat_hi = std::max(b.lat_hi, p.lat);
  }
  return b;
}

// Lays out the three files. The header has a 2-byte count, then 20 bytes per segment: offset and
// box. The attribute file has 4 bytes of Z per segment and no count. The point file has a 2-byte
// count, then per segment an 18-byte head (point count and box) and 8 bytes per point, so a
// two-point record takes 34 bytes. The cuts and patches in the tests below are computed from these
// sizes.
DatasetBytes encode(const std::vector<Segment>& segments) {
  DatasetBytes d;
  const auto n = static_cast<std::int16_t>(segments.size());
  put_i16(d.hdr, n);
  put_i16(d.bin, n);
  for (const Segment& s : segments) {
    const Box box = s.header_box.value_or(box_of(s.points));
    // The size before the record is appended is the record's offset: 2 for the first segment, then
    // 36 and 70 when the segments have two points each.
    put_i32(d.hdr, static_cast<std::int32_t>(d.bin.size()));
    for (float v : {box.lon_lo, box.lon_hi, box.lat_lo, box.lat_hi}) put_f32(d.hdr, v);
    put_i32(d.atr, s.z);
    // The point file keeps the true box even when a test gives the header another one.
    const Box own = box_of(s.points);
    put_i16(d.bin, static_cast<std::int16_t>(s.points.size()));
    for (float v : {own.lon_lo, own.lon_hi, own.lat_lo, own.lat_hi}) put_f32(d.bin, v);
    for (const Point& p : s.points) {
      put_f32(d.bin, p.lat);
      put_f32(d.bin, p.lon);
    }
  }
  return d;
}

// Latitude and longitude swapped: the same geometry for the other kind of line.
std::vector<Segment> transposed(std::vector<Segment> segments) {
  for (Segment& s : segments) {
    for (Point& p : s.points) std::swap(p.lat, p.lon);
    if (s.header_box) {
      const Box b = *s.header_box;
      // The latitude range moves into the longitude slots and the other way round, matching the
      // swapped points.
      s.header_box = Box{b.lat_lo, b.lat_hi, b.lon_lo, b.lon_hi};
    }
  }
  return segments;
}

// n is kept as the scan returned it, because it can be SCAN_CANCELLED instead of a count.
struct Found {
  std::int16_t n;
  std::vector<float> pos, z;
};

class Crossings : public ::testing::Test {
 protected:
  // A long idle script leaves no key waiting, so a scan runs to its end unless a test installs its
  // own script.
  void SetUp() override { platform::use_headless("idle 1000000\n"); }

  void write(const DatasetBytes& d) {
    dir_.write("survey.hdr", d.hdr);
    dir_.write("survey.atr", d.atr);
    dir_.write("survey.bin", d.bin);
  }
  void write(const std::vector<Segment>& segments) { write(encode(segments)); }

  Found lat(float x, std::int16_t cap = MAX_HITS) {
    return collect(find_lat_crossings(base_, x, profile.pos.data(), profile.z.data(), cap));
  }
  Found lon(float x, std::int16_t cap = MAX_HITS) {
    return collect(find_lon_crossings(base_, x, profile.pos.data(), profile.z.data(), cap));
  }
  static Found collect(std::int16_t n) {
    Found f{n, {}, {}};
    for (int i = 0; i < n; ++i) {
      f.pos.push_back(profile.pos[i]);
      f.z.push_back(profile.z[i]);
    }
    return f;
  }

  TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  const std::string base_ = dir_.file("survey");
};

// Three segments crossing the latitude 5 once each, at longitudes 1, 2 and 3.
std::vector<Segment> three_crossing_segments() {
  return {{100, {{4, 1}, {6, 1}}, {}}, {200, {{4, 2}, {6, 2}}, {}}, {300, {{4, 3}, {6, 3}}, {}}};
}

// An edge adds a crossing between its ends only if they lie strictly on opposite sides of the
// line; a vertex on the line counts as itself. For the edge (4.5, 10) to (5.25, 13) the result is
// 10 + 3 * 0.5 / 0.75 = 12.
struct GeometryCase {
  const char* name;
  std::vector<Point> points;  // (compared coordinate, returned coordinate), line at 5
  std::vector<float> expected;
};

// Every case runs on a latitude line and, transposed, on a longitude line.
const std::vector<GeometryCase> geometry_cases = {
    {"vertex on the line counts once", {{4, 0}, {5, 1}, {6, 2}}, {1}},
    {"touch and turn back", {{4, 0}, {5, 1}, {4, 2}}, {1}},
    {"two consecutive vertices on the line", {{4, 0}, {5, 1}, {5, 2}, {6, 3}}, {1, 2}},
    {"first vertex on the line", {{5, 7}, {6, 8}}, {7}},
    {"edge from below to above", {{4.5f, 10}, {5.25f, 13}}, {12}},
    {"edge from above to below", {{6, 2}, {4, 0}}, {1}},
    {"both ends on one side", {{4, 0}, {4.5f, 1}, {4.999f, 2}}, {}},
    {"ends just off the line on either side", {{4.999999f, 0}, {5.000001f, 0}}, {0}},
    {"no edge from the last point back to the first", {{4, 0}, {4, 1}, {6, 1}}, {1}},
    {"zigzag in point order", {{4, 0}, {6, 2}, {4, 4}, {5, 9}, {6, 6}}, {1, 3, 9}},
    {"single point on the line", {{5, 3}}, {3}},
};

TEST_F(Crossings, GeometryOnBothKindsOfLine) {
  for (const GeometryCase& c : geometry_cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Segment> along_lat = {{-7, c.points, {}}};
    write(along_lat);
    const Found a = lat(5.0f);
    ASSERT_EQ(a.n, static_cast<std::int16_t>(c.expected.size()));
    EXPECT_EQ(a.pos, c.expected);
    EXPECT_EQ(a.z, std::vector<float>(c.expected.size(), -7.0f));

    write(transposed(along_lat));
    const Found b = lon(5.0f);
    ASSERT_EQ(b.n, static_cast<std::int16_t>(c.expected.size()));
    EXPECT_EQ(b.pos, c.expected);
  }
}

TEST_F(Crossings, InterpolationIsNotFloatArithmetic) {
  // Evaluated in float this edge gives 0x1.31b89p-2; the wider evaluation rounds to ...9ap-2.
  write({{1, {{0x1.e461b8p+1f, -0x1.cfb754p+0f}, {0x1.729668p+2f, 0x1.ab9b18p+0f}}, {}}});
  const Found f = lat(5.0f);
  ASSERT_EQ(f.n, 1);
  // Compared exactly, since the two results differ only in the last hex digit.
  EXPECT_EQ(f.pos[0], 0x1.31b89ap-2f);
}

TEST_F(Crossings, SegmentsInFileOrderWithTheirZ) {
  write(three_crossing_segments());
  const Found f = lat(5.0f);
  EXPECT_EQ(f.n, 3);
  EXPECT_EQ(f.pos, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(f.z, (std::vector<float>{100, 200, 300}));
}

// A segment is searched only if its header box contains the line's coordinate, limits included.
// The box {0, 9, 4, 5} admits latitude 5; the inverted {0, 9, 6, 4} does not, as 5 is below its
// lower limit 6.
TEST_F(Crossings, HeaderBoxesChooseTheSegments) {
  // Every segment's points cross latitude 5 and longitude 1.5; only the header boxes vary.
  const std::vector<Point> crossing = {{4, 1}, {6, 2}};
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    std::vector<float> expected_lat;  // longitudes of the crossings with latitude 5
  } cases[] = {
      {"line outside every box", {{0, 9, 10, 11}, {0, 9, -3, 4.9f}}, {}},
      {"box excluding the line skipped", {{0, 9, 10, 11}, {0, 9, 4, 6}}, {1.5f}},
      {"box edges included", {{0, 9, 5, 5}, {0, 9, 4, 5}, {0, 9, 5, 6}}, {1.5f, 1.5f, 1.5f}},
      {"inverted box reaches nothing", {{0, 9, 6, 4}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Segment> segments;
    for (const Box& b : c.boxes) segments.push_back({10, crossing, b});
    write(segments);
    EXPECT_EQ(lat(5.0f).pos, c.expected_lat);
    // The longitude line's test uses the longitude half of the same boxes.
    for (Segment& s : segments) s.header_box = Box{10, 11, 0, 9};
    write(segments);
    // Longitude 1.5 is outside 10 to 11 but inside the latitude range 0 to 9, so testing the wrong
    // half of the box would find crossings here.
    EXPECT_EQ(lon(1.5f).n, 0);
  }
}

TEST_F(Crossings, LineOutsideEveryBoxReadsNoPointRecord) {
  // The first two records are overwritten with bytes that read as 32639 NaN points: a
  // read there would run off the end of the file and end the scan before segment 2.
  DatasetBytes d = encode({{1, {{4, 1}, {6, 1}}, Box{0, 9, 10, 11}},
                           {2, {{4, 1}, {6, 1}}, Box{0, 9, 10, 11}},
                           {3, {{4, 1}, {6, 1}}, {}}});
  // Starts at byte 2 to keep the segment count, and covers two records of 34 bytes; the third
  // stays readable.
  d.bin.replace(2, 2 * 34, std::string(2 * 34, '\x7f'));
  write(d);
  EXPECT_EQ(lat(5.0f).pos, std::vector<float>{1});
}

// The number of segments scanned comes from the point file. A header count of 9 with a point count
// of 2 gives two segments, and a zero or negative point count gives none.
TEST_F(Crossings, PointFileCountGoverns) {
  struct Case {
    const char* name;
    std::int16_t header_count;
    std::int16_t point_count;
    std::vector<float> expected;
  } cases[] = {
      {"header count smaller", 1, 3, {1, 2, 3}},   {"header count larger", 9, 2, {1, 2}},
      {"header count negative", -1, 3, {1, 2, 3}}, {"point count zero", 3, 0, {}},
      {"point count negative", 3, -4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DatasetBytes d = encode(three_crossing_segments());
    set_i16(d.hdr, 0, c.header_count);
    set_i16(d.bin, 0, c.point_count);
    write(d);
    EXPECT_EQ(lat(5.0f).pos, c.expected);
  }
}

TEST_F(Crossings, ShortFileEndsTheScanWithTheCrossingsSoFar) {
  // Segment 2 crosses three times: its edges end at points 1, 2 and 3.
  const DatasetBytes full = encode({
      {100, {{4, 1}, {6, 1}}, {}},
      {200, {{4, 2}, {6, 2}}, {}},
      {300, {{4, 3}, {6, 3}, {4, 4}, {6, 4}}, {}},
  });
  const std::size_t seg2 = 2 + 2 * 34;  // segment 2's record in the point file
  const std::size_t H = full.hdr.size(), A = full.atr.size(), B = full.bin.size();
  // A crossing needs both ends of its edge. With point 2 cut, only the edge between points 0 and 1
  // is left and gives 3; with point 3 cut, the edge back to point 2 adds 3.5. A segment whose
  // header entry, Z or record head is incomplete adds nothing.
  struct Case {
    const char* name;
    std::size_t hdr, atr, bin;  // bytes kept of each file
    std::vector<float> expected;
  } cases[] = {
      {"whole files", H, A, B, {1, 2, 3, 3.5f, 4}},
      {"header cut in entry 2", 2 + 20 * 2 + 7, A, B, {1, 2}},
      {"header cut in its count", 1, A, B, {}},
      {"attribute file cut in value 2", H, 8 + 3, B, {1, 2}},
      {"point file cut in a record head", H, A, seg2 + 5, {1, 2}},
      {"point file cut in point 2", H, A, seg2 + 18 + 8 * 2 + 3, {1, 2, 3}},
      {"point file cut in point 3", H, A, seg2 + 18 + 8 * 3 + 7, {1, 2, 3, 3.5f}},
      {"empty header file", 0, A, B, {}},
      {"empty point file", H, A, 0, {}},
      {"empty attribute file", H, 0, B, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write({full.hdr.substr(0, c.hdr), full.atr.substr(0, c.atr), full.bin.substr(0, c.bin)});
    EXPECT_EQ(lat(5.0f).pos, c.expected);
  }
}

// The message counts segments from 1, so the entry patched at index 2, byte 42 of the header, is
// reported as segment 3.
TEST_F(Crossings, OffsetOutsideThePointFileIsADamagedFile) {
  for (const std::int32_t offset : {-1, 1 << 30}) {
    SCOPED_TRACE(offset);
    DatasetBytes d = encode(three_crossing_segments());
    std::string bytes;
    put_i32(bytes, offset);
    d.hdr.replace(2 + 20 * 2, 4, bytes);  // segment 3's offset
    write(d);
    const ChildResult r = run_child([&] { lat(5.0f); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Point file '" + base_ + ".bin' is damaged: segment 3 starts at byte " +
                         std::to_string(offset) + ", outside the file.\n\n");
  }
  // An offset at the very end is a short file: the scan ends with the crossings so far.
  DatasetBytes d = encode(three_crossing_segments());
  // Three two-point records end at byte 2 + 3 * 34 = 104. That offset is still accepted, and the
  // read there finds no data.
  std::string end;
  put_i32(end, static_cast<std::int32_t>(d.bin.size()));
  d.hdr.replace(2 + 20 * 2, 4, end);
  write(d);
  EXPECT_EQ(lat(5.0f).pos, (std::vector<float>{1, 2}));
}

// A zigzag across latitude 5 whose edges cross at longitudes 0.5, 1.5, 2.5, ...
std::vector<Segment> zigzag(int crossings) {
  // Even points lie at latitude 4 and odd ones at 6, so n crossings need n + 1 points, and the
  // edge from point k crosses at k + 0.5.
  std::vector<Point> points;
  for (int k = 0; k <= crossings; ++k) points.push_back({k % 2 ? 6.0f : 4.0f, float(k)});
  return {{42, points, {}}};
}

TEST_F(Crossings, OneBelowTheCapIsTheLargestProfile) {
  write(zigzag(MAX_HITS - 1));
  const Found f = lat(5.0f);
  ASSERT_EQ(f.n, MAX_HITS - 1);
  for (int i = 0; i < f.n; ++i) ASSERT_EQ(f.pos[i], float(i) + 0.5f) << i;
  EXPECT_EQ(f.z, std::vector<float>(MAX_HITS - 1, 42.0f));
}

// The cap itself is already too many: with a cap of 3, three crossings end the program while two
// are returned normally.
TEST_F(Crossings, ReachingTheCapEndsTheProgram) {
  struct Case {
    const char* name;
    int crossings;
    std::int16_t cap;
  } cases[] = {
      {"5000th crossing", MAX_HITS, MAX_HITS},
      {"one more than a small cap", 3, 3},
      {"cap of zero, after the first point", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(zigzag(c.crossings));
    const ChildResult r = run_child([&] { lat(5.0f, c.cap); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Too many hits\n");
  }
  write(zigzag(2));
  EXPECT_EQ(lat(5.0f, 3).n, 2);
}

// A cancelled scan returns SCAN_CANCELLED in place of the count, even if earlier segments had
// crossings.
TEST_F(Crossings, EscapeBetweenSegmentsCancels) {
  write(three_crossing_segments());
  struct Case {
    const char* script;
    std::int16_t expected;
  } cases[] = {
      {"key Esc\nidle 10\n", SCAN_CANCELLED},
      // Each key read steps the script once, so the third segment's test sees the Esc.
      {"key a\nkey b\nkey Esc\nidle 10\n", SCAN_CANCELLED},
      {"key a\nkey b\nkey c\nkey Esc\nidle 10\n", 3},  // after the last segment's test
      {"idle 1\nkey Esc\nidle 10\n", 3},               // a key test takes no step: the idle holds
      {"key a\nkey Up\nkey Alt+Q\nkey Enter\nidle 10\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    platform::use_headless(c.script);
    EXPECT_EQ(lat(5.0f).n, c.expected);
    // The first scan has used up part of the script, so the second needs it from the start.
    platform::use_headless(c.script);
    write(transposed(three_crossing_segments()));
    EXPECT_EQ(lon(5.0f).n, c.expected);
    // Puts the latitude data back for the next case.
    write(three_crossing_segments());
  }
}

// Code 27 is Esc as a plain character; as an extended key it must not cancel the scan.
TEST_F(Crossings, ExtendedKeyWithTheEscapeScanCodeIsNotEscape) {
  write(three_crossing_segments());
  platform::use_headless("idle 10\n");
  platform::key_push_extended(27);
  EXPECT_EQ(lat(5.0f).n, 3);
}

TEST_F(Crossings, OpenFailureNamesTheFileInOrderBinHdrAtr) {
  for (const char* ext : {".bin", ".hdr", ".atr"}) {
    SCOPED_TRACE(ext);
    // Rewrites all three files, so that just one is missing in each round.
    write(three_crossing_segments());
    fs::remove(base_ + ext);
    const ChildResult r = run_child([&] { lat(5.0f); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "could not open '" + base_ + ext + "'\n");
  }
  // With every file missing the point file is named first.
  for (const char* ext : {".bin", ".hdr", ".atr"}) fs::remove(base_ + ext);
  EXPECT_EQ(run_child([&] { lon(5.0f); }).out, "could not open '" + base_ + ".bin'\n");
}

// Written directly, because the fixture's write uses lower-case names; base_ stays lower case.
TEST_F(Crossings, FilesFoundWhateverTheirCase) {
  const DatasetBytes d = encode(three_crossing_segments());
  dir_.write("SURVEY.BIN", d.bin);
  dir_.write("Survey.Hdr", d.hdr);
  dir_.write("survey.ATR", d.atr);
  EXPECT_EQ(lat(5.0f).n, 3);
}

}  // namespace
