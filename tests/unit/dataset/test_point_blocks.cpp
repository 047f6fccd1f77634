#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset_layout.h"
#include "dataset/dataset_reader.h"
#include "dataset/point_blocks.h"
#include "platform/headless.h"
#include "tests/support/dataset_fixture.h"
#include "tests/unit/dataset/failure_output.h"

namespace {

using Points = std::vector<std::pair<float, float>>;  // (lat, lon)

// Records of 3, 2, 0 and 1 points: heads start at bytes 2, 44, 78 and 96 of 122.
const std::vector<FixtureSegment> segments = {
    {1, {{1, 2}, {3, 4}, {5, 6}}}, {2, {{7, 8}, {9, 10}}}, {3, {}}, {4, {{11, 12}}}};
constexpr std::size_t FILE_SIZE = 122;

struct Parsed {
  std::vector<Points> records;  // the points of each record with any, as the runs give them
  bool damaged = false;
};

// A parser fed the point file block by block, in order, as the pipeline reads it.
class BlockFeed {
 public:
  BlockFeed(const std::string& name, std::size_t block_size, DatasetReader::Mode mode)
      : file_(read_bytes(name)), block_size_(block_size) {
    EXPECT_TRUE(in_.open(name, mode));
    parser_.emplace(in_, block_size);
    block_.bytes = std::make_unique<std::uint8_t[]>(BlockParser::FRONT + block_size);
  }

  // Parses the next block; false once the parser has finished.
  bool next() {
    if (k_ >= parser_->blocks() || parser_->finished()) return false;
    const std::size_t at = static_cast<std::size_t>(k_) * block_size_;
    got_ = std::min(block_size_, file_.size() - at);
    std::memcpy(block_.bytes.get() + BlockParser::FRONT, file_.data() + at, got_);
    parser_->parse(block_, k_++, got_, false);
    return true;
  }
  const PointBlock& block() const { return block_; }
  std::size_t got() const { return got_; }  // bytes of the file in the block
  const BlockParser& parser() const { return *parser_; }

 private:
  DatasetReader in_;
  const std::vector<std::uint8_t> file_;
  const std::size_t block_size_;
  std::optional<BlockParser> parser_;
  PointBlock block_;
  std::int64_t k_ = 0;
  std::size_t got_ = 0;
};

// Joins the runs of every block back into records, checking that each run lies within
// the bytes read and that every joined run continues from the point before it.
Parsed parse_in_blocks(const std::string& name, std::size_t block_size) {
  BlockFeed feed(name, block_size, DatasetReader::Mode::graphics);
  Parsed out;
  while (feed.next()) {
    for (const PointRun& run : feed.block().runs) {
      EXPECT_LE(run.offset + run.count * POINT_BYTES, BlockParser::FRONT + feed.got());
      if (!run.joined) {
        out.records.emplace_back();
      } else {
        EXPECT_FALSE(out.records.empty());
        if (out.records.empty()) continue;
        EXPECT_EQ(std::make_pair(run.prev_lat, run.prev_lon), out.records.back().back());
      }
      for (std::size_t i = 0; i < run.count; ++i) {
        const std::uint8_t* p = feed.block().bytes.get() + run.offset + i * POINT_BYTES;
        out.records.back().emplace_back(load_f32le(p + POINT_LAT), load_f32le(p + POINT_LON));
      }
    }
  }
  EXPECT_TRUE(feed.parser().finished());
  out.damaged = feed.parser().damaged();
  return out;
}

class PointBlocks : public ::testing::Test {
 protected:
  void SetUp() override { platform::use_headless("idle 10\n"); }

  const std::string base_ = fixture_folder("blocks") + "/MAP";
};

TEST_F(PointBlocks, EveryBlockSizeGivesTheRecordsWhole) {
  write_dataset(base_, segments);
  ASSERT_EQ(read_bytes(base_ + ".bin").size(), FILE_SIZE);
  const std::vector<Points> expected = {segments[0].points, segments[1].points, segments[3].points};
  // Every cut of the count, a record head and a point, and blocks past the whole file.
  for (std::size_t block = 1; block <= FILE_SIZE + 8; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    const Parsed p = parse_in_blocks(base_ + ".bin", block);
    EXPECT_FALSE(p.damaged);
    EXPECT_EQ(p.records, expected);
  }
}

TEST_F(PointBlocks, AFileCutAnywhereIsDamagedForEveryBlockSize) {
  for (std::size_t size = 0; size < FILE_SIZE; ++size) {
    write_dataset(base_, segments, {.bin_size = size});
    for (std::size_t block : {1u, 17u, 18u, 19u, 42u, 43u, 44u, 45u, 1000u}) {
      SCOPED_TRACE("cut at " + std::to_string(size) + ", block " + std::to_string(block));
      EXPECT_TRUE(parse_in_blocks(base_ + ".bin", block).damaged);
    }
  }
}

TEST_F(PointBlocks, DamageNamesTheRecordThatRunsPastTheEnd) {
  const struct {
    std::size_t size;
    std::string message;
  } cases[] = {
      {1, "it holds no segment count"},
      {43, "segment 1 of 4 runs past the end of the file"},
      {44, "segment 2 of 4 runs past the end of the file"},
      {96, "segment 4 of 4 runs past the end of the file"},
  };
  for (const auto& c : cases) {
    write_dataset(base_, segments, {.bin_size = c.size});
    for (std::size_t block : {1u, 44u, 1000u}) {
      SCOPED_TRACE("cut at " + std::to_string(c.size) + ", block " + std::to_string(block));
      EXPECT_EQ(failure_output([&] {
                  BlockFeed feed(base_ + ".bin", block, DatasetReader::Mode::text);
                  while (feed.next()) {
                  }
                  if (feed.parser().damaged()) feed.parser().report();
                }),
                "Point file '" + base_ + ".bin' is damaged: " + c.message + ".\n\n");
    }
  }
}

}  // namespace
