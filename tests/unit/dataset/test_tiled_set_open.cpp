/*
 * Writes small tiled datasets to disk, with a JSON index beside them, and checks what Dataset
 * makes of them. The fixture writes two tiles before each of its tests. Its helpers then build the
 * index text, good or damaged, and put it in place before a Dataset is constructed, which either
 * opens or throws host::Failure. The last test stands apart: it makes a longer row of tiles and
 * reads them through one DatasetPoints, which has fewer files open than the set has tiles.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/tiled_set.h"
#include "host/failure.h"
#include "tests/support/dataset_fixture.h"

namespace {

// Two tiles: A holds a line's first piece and a line of its own, B the line's second piece.
class TiledSetOpen : public ::testing::Test {
 protected:
  // The first line of tile A ends at (45.0, 10.9), the very point where the segment in tile B
  // begins, and both carry the value 10. The index entry, not this match, is what the tests vary.
  void SetUp() override {
    std::filesystem::create_directories(dir_ + "/SET/R01C00");
    write_dataset(dir_ + "/SET/SET_R00C00", {{10, {{45.0f, 10.0f}, {45.0f, 10.9f}}},
                                             {20, {{45.2f, 10.2f}, {45.3f, 10.3f}}}});
    write_dataset(dir_ + "/SET/R01C00/SET_R01C00", {{10, {{45.0f, 10.9f}, {44.5f, 11.5f}}}});
  }

  // The defaults describe the tiles exactly as SetUp writes them; an argument changes just the
  // second tile's entry. "continues" holds triples: a segment of this tile, then the tile and the
  // segment there that it continues. So [0, 0, 0] joins segment 0 of tile B to segment 0 of tile
  // A.
  std::string index(const std::string& second_path = "R01C00/SET_R01C00",
                    const std::string& continues = "[0, 0, 0]", int second_segments = 1) {
    return R"({"tiled_set": 1, "site": "SET", "rows": 2, "cols": 1, "north": 46, "west": 10,
      "tile_lat": 1, "tile_lon": 2, "tiles": [
      {"name": "SET_R00C00", "path": "SET_R00C00", "row": 0, "col": 0, "segments": 2,
       "points": 4, "extent": [10, 45, 10.9, 45.3], "continues": []},
      {"name": "SET_R01C00", "path": ")" +
           second_path + R"(", "row": 1, "col": 0, "segments": )" +
           std::to_string(second_segments) + R"(, "points": 2, "extent": [10.9, 44.5, 11.5, 45],
       "continues": )" + continues + "}]}";
  }

  // The stream is a temporary, closed at the end of the statement, so the text is on disk before a
  // Dataset reads it. An earlier index is overwritten.
  void write_index(const std::string& text) {
    std::ofstream(dir_ + "/SET/SET.tiles.json") << text;
  }

  // Gives the failure's message, or an empty string when the set opens. Another kind of exception
  // is not caught and fails the test.
  std::string verdict(const std::string& text, const std::string& name = "") {
    write_index(text);
    try {
      const Dataset d(name.empty() ? dir_ + "/SET" : name);
      return "";
    } catch (const host::Failure& f) {
      return f.message();
    }
  }

  std::string dir_ = fixture_folder("tiled-set-open");
};

// The folder, its index or the GIS index beside it opens the set as one dataset: segments
// numbered through the tiles in order, the pieces of a line joined.
TEST_F(TiledSetOpen, OpensAsOneDatasetOfItsTiles) {
  write_index(index());
  // No .gpkg file is written here: its name is enough to lead to the set.
  for (const std::string& name : {dir_ + "/SET", dir_ + "/SET/", dir_ + "/SET/SET.tiles.json",
                                  dir_ + "/SET/SET.tiles.gpkg"}) {
    const Dataset d(name);
    EXPECT_EQ(d.base(), dir_ + "/SET") << name;
    EXPECT_TRUE(d.tiled());
    ASSERT_EQ(d.parts(), 2);
    ASSERT_EQ(d.segments().size(), 3u);
    // Tile A holds segments 0 and 1, so the one segment of tile B becomes number 2.
    EXPECT_EQ(d.segments()[2].part, 1);
    EXPECT_EQ(d.part_base(1), dir_ + "/SET/R01C00/SET_R01C00");
    EXPECT_EQ(d.continues(2), 0);
    EXPECT_EQ(d.continued_by(0), 2);
    EXPECT_EQ(d.continues(1), -1);
    EXPECT_EQ(d.line_start(2), 0);
    EXPECT_EQ(d.extent().minlat, 44.5f);
    EXPECT_EQ(d.extent().maxlon, 11.5f);
    EXPECT_EQ(d.interval(), 10);
  }
  // A tile opened by its own name is a plain dataset: no joins, and each line starts at its own
  // segment.
  const Dataset single(dir_ + "/SET/SET_R00C00");
  EXPECT_FALSE(single.tiled());
  EXPECT_EQ(single.continues(0), -1);
  EXPECT_EQ(single.line_start(1), 1);
}

// A damaged or stale index is refused before any work, naming what is wrong.
TEST_F(TiledSetOpen, DamagedIndexIsRefused) {
  // The two prefixes differ in their first letter only, and the comparison below is exact about
  // it.
  const std::string at = "Tiled set index '" + dir_ + "/SET/SET.tiles.json' is damaged: ";
  const std::string file = "tiled set index '" + dir_ + "/SET/SET.tiles.json' is damaged: ";
  const struct {
    std::string text, message;
  } cases[] = {
      {index(), ""},
      {"{", file + "expected a key"},
      {"[]", file + "it does not hold a JSON object"},
      {R"({"tiled_set": 2})", file + "it is of a version this program does not read"},
      {index("../SET_R00C00"), file + "tile path '../SET_R00C00' does not name a tile inside the set"},
      {index("/etc/passwd"), file + "tile path '/etc/passwd' does not name a tile inside the set"},
      {index("R01C00/NONE"), "Could not open '" + dir_ + "/SET/R01C00/NONE.hdr' to read.\n\n"},
      {index("R01C00/SET_R01C00", "[0, 0, 0]", 2),
       at + "it counts 2 segments in tile 'R01C00/SET_R01C00', the tile 1.\n\n"},
      {index("R01C00/SET_R01C00", "[0, 0, 5]"),
       at + "a continuation in tile 'R01C00/SET_R01C00' names a segment the set does not "
            "hold.\n\n"},
      {index("R01C00/SET_R01C00", "[0, 2, 0]"),
       at + "a continuation in tile 'R01C00/SET_R01C00' names a segment the set does not "
            "hold.\n\n"},
      {index("R01C00/SET_R01C00", "[0, 0, 0, 0, 0, 1]"),
       at + "segment 3 of the set continues more than one line.\n\n"},
      {index("R01C00/SET_R01C00", "[0, 1, 0]"),
       at + "segment 3 of the set continues more than one line.\n\n"},
      {index("R01C00/SET_R01C00", "[0, 0, 0, 0.5, 0, 0]"),
       file + "a continuation of tile 'SET_R01C00' is not a whole number"},
  };
  // Messages are numbered from 1: "segment 3" is index 2, tile B's segment. It is refused both for
  // two triples and for [0, 1, 0], which names the segment itself.
  for (const auto& c : cases) {
    const std::string got = verdict(c.text);
    // Any string starts with an empty one, so the prefix test below would pass for the good index
    // even if it were refused.
    if (c.message.empty()) {
      EXPECT_EQ(got, "") << c.text;
    } else {
      EXPECT_EQ(got.rfind(c.message, 0), 0u) << got << "\n" << c.text;
    }
  }
}

}  // namespace

namespace {

// More tiles than a thread keeps readers open: each read, in any order, is of its own tile.
TEST(TiledSetReaders, EveryTileReadRightWithFewReadersOpen) {
  const std::string dir = fixture_folder("tiled-set-readers");
  // Five tiles over the limit, so reading them all cannot be done with one open reader per tile.
  const int tiles = static_cast<int>(DatasetPoints::MAX_OPEN) + 5;
  std::string list;
  // Serves both the points written and the values expected, so the floats can be compared exactly.
  // Each tile has its own latitude, which shows a read from the wrong one.
  const auto lat_of = [](int k) { return 45.0f + 0.01f * static_cast<float>(k); };
  for (int k = 0; k < tiles; ++k) {
    const std::string name = "MANY_R00C" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    std::filesystem::create_directories(dir + "/MANY");
    write_dataset(dir + "/MANY/" + name,
                  {{10 * k, {{lat_of(k), 10.0f}, {lat_of(k), 10.5f}}}});
    list += std::string(k ? "," : "") + R"({"name": ")" + name + R"(", "path": ")" + name +
            R"(", "row": 0, "col": )" + std::to_string(k) +
            R"(, "segments": 1, "points": 2, "extent": [10, 45, 10.5, 46], "continues": []})";
  }
  std::ofstream(dir + "/MANY/MANY.tiles.json")
      << R"({"tiled_set": 1, "site": "MANY", "rows": 1, "cols": )" << tiles
      << R"(, "north": 46, "west": 10, "tile_lat": 1, "tile_lon": 1, "tiles": [)" << list
      << "]}";
  const Dataset data(dir + "/MANY");
  ASSERT_EQ(data.parts(), tiles);
  DatasetPoints points(data);
  // Forward, backward, and back and forth between far tiles.
  std::vector<int> order;
  for (int k = 0; k < tiles; ++k) order.push_back(k);
  for (int k = tiles - 1; k >= 0; --k) order.push_back(k);
  // Odd steps take tile k, even ones count from the far end: 13 tiles would give 12, 1, 10, 3, 8
  // and so on.
  for (int k = 0; k < tiles; ++k) order.push_back(k % 2 ? k : tiles - 1 - k);
  for (const int k : order) {
    // With one segment in each tile, segment k is also tile k.
    const DatasetSegment& s = data.segments()[static_cast<std::size_t>(k)];
    PointFile& file = points.of(s);
    ASSERT_EQ(file.record_at(s.h.offset, k), 2) << k;
    float lat = 0, lon = 0;
    file.next_point(lat, lon);
    EXPECT_EQ(lat, lat_of(k)) << k;
    EXPECT_EQ(lon, 10.0f) << k;
  }
}

}  // namespace
