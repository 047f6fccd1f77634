/*
 * Exercises the readers of the .hdr, .atr and .bin files, from the whole-file calls read_hdr and
 * read_atr to HeaderFile, AttributeFile and PointFile, which step through segments. A point file
 * is walked either in file order, with count(), then next_record() and its points, or by passing
 * header offsets to record_at(). Tests of damaged files run the reader in a child process through
 * failure_output() and compare what it printed. Several of them also check the screen mode at
 * exit, because the readers differ in whether a failure leaves graphics.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/failure.h"
#include "dataset/dataset_files.h"
#include "graphics/kit.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "tests/support/dataset_fixture.h"
#include "tests/unit/dataset/failure_output.h"

namespace {

class DatasetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::use_headless("idle 100000\n");
    // The tests hand these globals to read_hdr as the screen size, so they are set afresh for each
    // test.
    screen_width = 640;
    screen_height = 480;
    base_ = fixture_folder("data") + "/SET";
  }
  std::string base_;
};

TEST_F(DatasetFiles, ReadAtrExtremesAndInterval) {
  // The interval is the smallest positive difference from the first height, starting at
  // 1000000000. For 100, 120, 90, 100 the differences are 20, 10 and 0; zero is skipped and 10
  // remains. A difference of 2000000000 is above the start value and so does not replace it.
  // Heights skipped for the interval still count towards the extremes.
  const struct {
    std::vector<std::int32_t> z;
    std::int32_t maxz, minz, delz;
  } cases[] = {
      {{100, 120, 90, 100}, 120, 90, 10},
      {{7}, 7, 7, 1000000000},
      {{5, 5, 5}, 5, 5, 1000000000},
      {{0, INT_MIN}, 0, INT_MIN, 1000000000},  // the difference overflows and is skipped
      {{0, INT_MIN, 3}, 3, INT_MIN, 3},
      {{INT_MAX, INT_MIN}, INT_MAX, INT_MIN, 1},  // wraps to -1, whose negation is 1
      {{0, 2000000000}, 2000000000, 0, 1000000000},
      {{-50, 50, -40}, 50, -50, 10},
  };
  for (const auto& c : cases) {
    write_bytes(base_ + ".atr", int32_bytes(c.z));
    MapFrame f;
    EXPECT_EQ(read_atr(base_, f), c.delz) << ::testing::PrintToString(c.z);
    // Both sides go through the same conversion, because a float cannot hold INT_MAX exactly.
    EXPECT_EQ(f.maxz, static_cast<float>(c.maxz));
    EXPECT_EQ(f.minz, static_cast<float>(c.minz));
  }
}

TEST_F(DatasetFiles, ReadAtrIgnoresATrailingPartValue) {
  // Two whole values and two stray bytes make 10 bytes. The stray bytes must affect neither the
  // interval nor the extremes.
  std::vector<std::uint8_t> bytes = int32_bytes({100, 120});
  bytes.push_back(0xFF);
  bytes.push_back(0xFF);
  write_bytes(base_ + ".atr", bytes);
  MapFrame f;
  EXPECT_EQ(read_atr(base_, f), 20);
  EXPECT_EQ(f.minz, 100.0f);
}

TEST_F(DatasetFiles, ReadHdrExtents) {
  // The extent is the union of both boxes: the first segment supplies longitude 10 and latitude
  // 51, the second longitude 12 and latitude 49.
  write_dataset(base_, {{1, {{50, 10}, {51, 11}}}, {2, {{49, 10.5f}, {50.5f, 12}}}});
  MapFrame f;
  read_hdr(base_, f, screen_width, screen_height);
  EXPECT_EQ(f.minlon, 10.0f);
  EXPECT_EQ(f.maxlon, 12.0f);
  EXPECT_EQ(f.minlat, 49.0f);
  EXPECT_EQ(f.maxlat, 51.0f);
  EXPECT_EQ(f.midlat, 50.0f);  // projected
  EXPECT_EQ(f.midlon, 11.0f);
}

TEST_F(DatasetFiles, ReadHdrWithoutSegmentsKeepsTheStartValues) {
  write_dataset(base_, {});
  MapFrame f;
  read_hdr(base_, f, screen_width, screen_height);
  // The start values are inside out, maximum below minimum, so that the first real box replaces
  // all four. With no segments they remain, and callers see an extent that is not a valid area.
  EXPECT_EQ(f.maxlat, -720.0f);
  EXPECT_EQ(f.maxlon, -720.0f);
  EXPECT_EQ(f.minlat, 720.0f);
  EXPECT_EQ(f.minlon, 720.0f);
  EXPECT_EQ(f.midlat, 0.0f);
}

TEST_F(DatasetFiles, ReadHdrSkipsNotANumberBoxes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FixtureDamage d;
  // Index 1 is the second segment, whose point 0, 0 would otherwise pull minlon down to 0.
  // Comparisons with a NaN are false, so a minimum or maximum taken by comparison keeps its value.
  d.boxes[1] = {nan, nan, nan, nan};
  write_dataset(base_, {{1, {{50, 10}, {51, 11}}}, {2, {{0, 0}}}}, d);
  MapFrame f;
  read_hdr(base_, f, screen_width, screen_height);
  EXPECT_EQ(f.minlon, 10.0f);
  EXPECT_EQ(f.maxlat, 51.0f);
}

TEST_F(DatasetFiles, ReadHdrNegativeCountReadsNothing) {
  FixtureDamage d;
  // The file still holds one segment, but a negative count means no entry is read and the start
  // values stay. Dataset, by contrast, refuses such a file.
  d.hdr_count = -3;
  write_dataset(base_, {{1, {{50, 10}}}}, d);
  MapFrame f;
  read_hdr(base_, f, screen_width, screen_height);
  EXPECT_EQ(f.maxlat, -720.0f);
}

TEST_F(DatasetFiles, MissingFilesNameThemselves) {
  // The body runs in the child, so nothing it changes in memory reaches this process; the printed
  // text is what comes back.
  EXPECT_EQ(failure_output([&] {
              MapFrame f;
              read_hdr(base_, f, screen_width, screen_height);
            }),
            "Could not open '" + base_ + ".hdr' to read.\n\n");
  EXPECT_EQ(failure_output([&] {
              MapFrame f;
              read_atr(base_, f);
            }),
            "Could not open '" + base_ + ".atr' to read.\n\n");
}

TEST_F(DatasetFiles, DamagedHeaderAndAttributeFiles) {
  const std::vector<FixtureSegment> two = {{1, {{50, 10}}}, {2, {{51, 11}}}};
  // A header file is a 2-byte count followed by 20 bytes a segment, so two segments end at byte
  // 42. A size of 41 cuts the second entry one byte short, and a size of 2 leaves the count with
  // no entry behind it. Three attribute bytes are less than one 4-byte height.
  const struct {
    FixtureDamage damage;
    bool header;
    std::string message;
  } cases[] = {
      {{.hdr_size = 1}, true, "Header file '@.hdr' is damaged: it holds no segment count.\n\n"},
      {{.hdr_size = 0}, true, "Header file '@.hdr' is damaged: it holds no segment count.\n\n"},
      {{.hdr_size = 41},
       true,
       "Header file '@.hdr' is damaged: it ends inside segment 2 of 2.\n\n"},
      {{.hdr_size = 2}, true, "Header file '@.hdr' is damaged: it ends inside segment 1 of 2.\n\n"},
      {{.hdr_count = 3},
       true,
       "Header file '@.hdr' is damaged: it ends inside segment 3 of 3.\n\n"},
      {{.atr_size = 0}, false, "Attribute file '@.atr' is damaged: it holds no whole Z value.\n\n"},
      {{.atr_size = 3}, false, "Attribute file '@.atr' is damaged: it holds no whole Z value.\n\n"},
  };
  for (const auto& c : cases) {
    write_dataset(base_, two, c.damage);
    std::string expected = c.message;
    // Every message in this table contains an @; without one, replace() would throw for a position
    // past the end.
    expected.replace(expected.find('@'), 1, base_);
    EXPECT_EQ(failure_output([&] {
                MapFrame f;
                if (c.header) {
                  read_hdr(base_, f, screen_width, screen_height);
                } else {
                  read_atr(base_, f);
                }
              }),
              expected);
  }
}

TEST_F(DatasetFiles, DamageInTextModeLeavesTheModeAlone) {
  // read_hdr does not change the mode: graphics stays on while the message is printed.
  kit::set_mode(25);
  write_dataset(base_, {{1, {{50, 10}}}}, {.hdr_size = 10});
  EXPECT_EQ(failure_output(
                [&] {
                  // The handler runs when the child exits, after the message is out. It reports on
                  // standard error, because standard output is compared word for word.
                  std::atexit([] { std::fprintf(stderr, "mode %d\n", kit::get_mode()); });
                  MapFrame f;
                  read_hdr(base_, f, screen_width, screen_height);
                },
                "mode 25"),
            "Header file '" + base_ + ".hdr' is damaged: it ends inside segment 1 of 1.\n\n");
}

TEST_F(DatasetFiles, SequentialWalk) {
  write_dataset(base_, {{1, {{50, 10}, {51, 11}, {52, 12}}}, {2, {}}, {3, {{-1.5f, 2.5f}}}});
  PointFile pf;
  ASSERT_TRUE(pf.open(base_));
  ASSERT_EQ(pf.count(), 3);
  std::vector<std::vector<std::pair<float, float>>> seen;
  for (int i = 0; i < 3; ++i) {
    const int n = pf.next_record();
    // Added before the points are read, so a record without points still shows up as an empty
    // list.
    seen.emplace_back();
    for (int j = 0; j < n; ++j) {
      float lat = 0, lon = 0;
      // Each record's points are all taken before next_record() is called again.
      pf.next_point(lat, lon);
      seen.back().emplace_back(lat, lon);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::vector<std::pair<float, float>>>{
                      {{50, 10}, {51, 11}, {52, 12}}, {}, {{-1.5f, 2.5f}}}));
  // A record without points occupies 18 bytes.
  EXPECT_EQ(read_bytes(base_ + ".bin").size(), 2u + (18 + 24) + 18 + (18 + 8));
}

TEST_F(DatasetFiles, WalkByHeader) {
  const std::vector<FixtureSegment> segs = {{10, {{50, 10}, {51, 11}}}, {20, {}}, {30, {{45, 5}}}};
  write_dataset(base_, segs);
  HeaderFile hdr;
  AttributeFile atr;
  PointFile pf;
  ASSERT_TRUE(hdr.open(base_, DatasetReader::Mode::graphics));
  ASSERT_TRUE(atr.open(base_, DatasetReader::Mode::graphics));
  ASSERT_TRUE(pf.open(base_));
  ASSERT_EQ(hdr.count(), 3);
  std::vector<SegmentHeader> entries;
  for (int i = 0; i < 3; ++i) entries.push_back(hdr.next());
  // The first record follows the 2-byte count. Each record takes 18 bytes plus 8 a point, so the
  // second starts at 2 + 18 + 16 = 36 and the third, after an empty record, at 54.
  EXPECT_EQ(entries[0].offset, 2);
  EXPECT_EQ(entries[1].offset, 2 + 18 + 16);
  EXPECT_EQ(entries[2].offset, 2 + 18 + 16 + 18);
  EXPECT_EQ(entries[2].lon_lo, 5.0f);
  EXPECT_EQ(entries[0].lat_hi, 51.0f);
  // Out of order, and back again.
  for (int i : {2, 0, 1, 2}) {
    // The offset finds the record; the index is there for the segment number in failure messages.
    const int n = pf.record_at(entries[i].offset, i);
    ASSERT_EQ(n, static_cast<int>(segs[i].points.size()));
    for (int j = 0; j < n; ++j) {
      float lat = 0, lon = 0;
      pf.next_point(lat, lon);
      EXPECT_EQ(std::make_pair(lat, lon), segs[i].points[j]);
    }
  }
  std::int32_t z = 0;
  for (const FixtureSegment& s : segs) {
    ASSERT_TRUE(atr.next(z));
    EXPECT_EQ(z, s.z);
  }
  // Running out of heights is reported by the return value, not as a failure.
  EXPECT_FALSE(atr.next(z));
}

TEST_F(DatasetFiles, DamagedPointFile) {
  const std::vector<FixtureSegment> segs = {{1, {{50, 10}, {51, 11}}}, {2, {{52, 12}}}};
  // The sound file is 62 bytes: the count, a first record from 2 to 36 and a second from 36 to 62.
  // A size of 30 therefore cuts the first record's second point, and 40 cuts the second record's
  // leading 18 bytes. Offset 60 lies inside the file but leaves no room for a record, so it gets a
  // different message from offsets 1000 and -4.
  const struct {
    FixtureDamage damage;
    bool by_header;
    std::string message;
  } cases[] = {
      {{.bin_size = 1}, false, "Point file '@.bin' is damaged: it holds no segment count.\n\n"},
      {{.bin_size = 30},
       false,
       "Point file '@.bin' is damaged: segment 1 of 2 runs past the end of the file.\n\n"},
      {{.bin_size = 40},
       false,
       "Point file '@.bin' is damaged: segment 2 of 2 runs past the end of the file.\n\n"},
      {{.bin_count = 3},
       false,
       "Point file '@.bin' is damaged: segment 3 of 3 runs past the end of the file.\n\n"},
      {{.point_counts = {{0, 500}}},
       false,
       "Point file '@.bin' is damaged: segment 1 of 2 runs past the end of the file.\n\n"},
      {{.offsets = {{1, 1000}}},
       true,
       "Point file '@.bin' is damaged: segment 2 starts at byte 1000, outside the file.\n\n"},
      {{.offsets = {{1, -4}}},
       true,
       "Point file '@.bin' is damaged: segment 2 starts at byte -4, outside the file.\n\n"},
      {{.offsets = {{1, 60}}},
       true,
       "Point file '@.bin' is damaged: segment 2 runs past the end of the file.\n\n"},
  };
  for (const auto& c : cases) {
    write_dataset(base_, segs, c.damage);
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, base_);
    EXPECT_EQ(failure_output([&] {
                PointFile pf;
                // Aborting ends the child by a signal instead of status 1, so a failed open cannot
                // pass for the expected failure.
                if (!pf.open(base_)) std::abort();
                if (c.by_header) {
                  HeaderFile hdr;
                  hdr.open(base_, DatasetReader::Mode::graphics);
                  for (int i = 0; i < hdr.count(); ++i) pf.record_at(hdr.next().offset, i);
                } else {
                  const int n = pf.count();
                  for (int i = 0; i < n; ++i) {
                    const int points = pf.next_record();
                    float lat, lon;
                    // The points are read as well, so a cut among them is met whichever call
                    // notices it.
                    for (int j = 0; j < points; ++j) pf.next_point(lat, lon);
                  }
                }
              }),
              expected);
  }
}

TEST_F(DatasetFiles, PointFileDamageLeavesGraphicsFirst) {
  kit::set_mode(25);
  // Five bytes hold the count and the first three bytes of the record.
  write_dataset(base_, {{1, {{50, 10}}}}, {.bin_size = 5});
  EXPECT_EQ(failure_output(
                [&] {
                  std::atexit([] { std::fprintf(stderr, "mode %d\n", kit::get_mode()); });
                  PointFile pf;
                  // No mode is given, and the reader then leaves graphics before the message: the
                  // exit handler sees mode 3, where read_hdr's failure kept 25.
                  pf.open(base_);
                  pf.count();
                  pf.next_record();
                },
                "mode 3"),
            "Point file '" + base_ +
                ".bin' is damaged: segment 1 of 1 runs past the end of the file.\n\n");
}

TEST_F(DatasetFiles, DamageIsThrownAndEndsTheProgramWhereItIsCaught) {
  kit::set_mode(25);
  write_dataset(base_, {{1, {{50, 10}}}}, {.bin_size = 5});
  const std::string message = "Point file '" + base_ +
                              ".bin' is damaged: segment 1 of 1 runs past the end of the file.\n\n";
  EXPECT_EQ(failure_output(
                [&] {
                  std::atexit([] { std::fprintf(stderr, "mode %d\n", kit::get_mode()); });
                  // Holds a copy of the failure beyond the catch block, so the state between
                  // throwing and ending can be examined first.
                  std::optional<host::Failure> carried;
                  PointFile pf;
                  pf.open(base_);
                  pf.count();
                  try {
                    pf.next_record();
                  } catch (const host::Failure& f) {
                    carried = f;
                  }
                  // Nothing printed and the screen left as it was until the catcher ends it.
                  if (!carried || carried->message() != message || kit::get_mode() != 25 ||
                      std::ftell(stdout) != 0)
                    std::abort();
                  end_with_failure(*carried);
                },
                "mode 3"),
            message);
  // A reader of Mode::text asks for the screen as it stands.
  EXPECT_EQ(failure_output([&] {
              std::atexit([] { std::fprintf(stderr, "mode %d\n", kit::get_mode()); });
              PointFile pf;
              // Same damage and same message, but the mode set before the child started is still
              // 25 at exit.
              pf.open(base_, DatasetReader::Mode::text);
              pf.count();
              pf.next_record();
            }, "mode 25"),
            message);
}

TEST_F(DatasetFiles, NegativePointCountReadsNoPoints) {
  write_dataset(base_, {{1, {}}, {2, {{52, 12}}}}, {.point_counts = {{0, -5}}});
  PointFile pf;
  ASSERT_TRUE(pf.open(base_));
  ASSERT_EQ(pf.count(), 2);
  // The raw count comes back, so callers must treat a negative value as no points; a loop of the
  // form j < n does. The next record then starts right after the 18 leading bytes.
  EXPECT_EQ(pf.next_record(), -5);
  EXPECT_EQ(pf.next_record(), 1);
  float lat = 0, lon = 0;
  pf.next_point(lat, lon);
  EXPECT_EQ(lat, 52.0f);
}

TEST_F(DatasetFiles, ReadsLargeFilesAcrossBufferRefills) {
  // Records longer than the buffer, read sequentially and by header.
  std::vector<FixtureSegment> segs;
  // Each record is 18 + 30000 * 8 = 240018 bytes. Latitude carries the segment and longitude the
  // point's index, so a byte lost or repeated at a refill shows up at the exact point.
  for (int s = 0; s < 6; ++s) {
    FixtureSegment seg{s, {}};
    for (int j = 0; j < 30000; ++j)
      seg.points.emplace_back(static_cast<float>(s), static_cast<float>(j));
    segs.push_back(seg);
  }
  write_dataset(base_, segs);
  PointFile pf;
  ASSERT_TRUE(pf.open(base_));
  ASSERT_EQ(pf.count(), 6);
  for (int s = 0; s < 6; ++s) {
    ASSERT_EQ(pf.next_record(), 30000);
    for (int j = 0; j < 30000; ++j) {
      float lat = 0, lon = 0;
      pf.next_point(lat, lon);
      ASSERT_EQ(lat, static_cast<float>(s));
      ASSERT_EQ(lon, static_cast<float>(j));
    }
  }
  HeaderFile hdr;
  ASSERT_TRUE(hdr.open(base_, DatasetReader::Mode::graphics));
  std::vector<std::int32_t> offsets;
  for (int s = 0; s < 6; ++s) offsets.push_back(hdr.next().offset);
  // Last, first, then middle, so the reader has to jump backwards as well as forwards after the
  // sequential walk has reached the end.
  for (int s : {5, 0, 3}) {
    ASSERT_EQ(pf.record_at(offsets[s], s), 30000);
    float lat = 0, lon = 0;
    // Passes over points 0 to 29998, leaving the last one of the record for the check.
    for (int j = 0; j < 29999; ++j) pf.next_point(lat, lon);
    pf.next_point(lat, lon);
    EXPECT_EQ(lat, static_cast<float>(s));
    EXPECT_EQ(lon, 29999.0f);
  }
}

// A reader limited to a small buffer reads the same points, whatever the limit (below
// the least it serves, or not a whole number of points) and when it is limited again
// after the buffer is made.
TEST_F(DatasetFiles, ReadsThroughALimitedBuffer) {
  std::vector<FixtureSegment> segs;
  for (int s = 0; s < 9; ++s) {
    FixtureSegment seg{s, {}};
    // Records grow from 700 to 6300 points, so their boundaries fall at varying places in the
    // buffer. The whole file is 252164 bytes, which fits within the largest limit of 262144 but
    // not within the others.
    for (int j = 0; j < 700 * (s + 1); ++j)
      seg.points.emplace_back(static_cast<float>(s), static_cast<float>(j));
    segs.push_back(seg);
  }
  write_dataset(base_, segs);
  for (const std::size_t limit : {std::size_t{1}, DatasetReader::MIN_WANT, std::size_t{5003},
                                  std::size_t{256 << 10}}) {
    SCOPED_TRACE(limit);
    PointFile pf;
    ASSERT_TRUE(pf.open(base_));
    pf.reader().limit_buffer(limit);
    ASSERT_EQ(pf.count(), 9);
    for (int s = 0; s < 9; ++s) {
      // Lowers the limit between records, when four have already been read through the existing
      // buffer.
      if (s == 4) pf.reader().limit_buffer(1);
      ASSERT_EQ(pf.next_record(), 700 * (s + 1));
      // The points in the largest pieces the reader serves, as the report's walk asks.
      for (int j = 0; j < 700 * (s + 1);) {
        // A request may not exceed MIN_WANT if it is to be served under every limit, so a piece is
        // the whole points that fit in it, or what is left of the record.
        const int n = std::min(700 * (s + 1) - j, static_cast<int>(DatasetReader::MIN_WANT / POINT_BYTES));
        // want() has to succeed before data() is read, and the pointer is fetched anew for each
        // piece because a refill may change what lies behind it.
        ASSERT_TRUE(pf.reader().want(static_cast<std::size_t>(n) * POINT_BYTES));
        const std::uint8_t* p = pf.reader().data();
        for (int k = 0; k < n; ++k, ++j) {
          ASSERT_EQ(load_f32le(p + k * POINT_BYTES + POINT_LAT), static_cast<float>(s));
          ASSERT_EQ(load_f32le(p + k * POINT_BYTES + POINT_LON), static_cast<float>(j));
        }
        // Advances by exactly the bytes checked; k and j moved together, so j already stands at
        // the next piece.
        pf.reader().consume(static_cast<std::size_t>(n) * POINT_BYTES);
      }
    }
    // All records together must use up the file to its last byte.
    EXPECT_EQ(pf.reader().position(), pf.reader().size());
  }
}

}  // namespace
