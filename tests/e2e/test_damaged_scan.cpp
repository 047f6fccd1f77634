// The batch programs on a dataset large enough to be scanned by several threads, with two
// damaged segments late in the file: the first one's message, status 1, no crash at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/dataset_layout.h"
#include "tests/support/dataset_fixture.h"
#include "tests/support/run_binary.h"

namespace {

TEST(DamagedScan, LateDamageEndsBothProgramsWithTheFirstSegmentsMessage) {
  const std::string dir = fixture_folder("damaged-scan");
  const std::string base = dir + "/BIG";
  // About 12 MB of points: several threads wherever the machine has the cores.
  const std::string command =
      std::string(ISOCHECK_GENERATOR) + " --out " + base + " --points 1500000 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::uint8_t> hdr = read_bytes(base + ".hdr");
  std::vector<std::uint8_t> bin = read_bytes(base + ".bin");
  const auto bin_size = static_cast<std::int32_t>(bin.size());
  // Two segments across latitude 45.25 (a line of the gridder's grid below), late in the
  // file and in the shares of different threads: one starts outside the point file, the
  // last runs past its end. The first in file order is the one named.
  const int count = load_i16le(hdr.data());
  std::vector<int> across;
  for (int j = 0; j < count; ++j) {
    const SegmentHeader h = load_header_entry(hdr.data() + COUNT_BYTES + j * HEADER_ENTRY_BYTES);
    if (h.lat_lo <= 45.25f && 45.25f <= h.lat_hi) across.push_back(j);
  }
  ASSERT_GE(across.size(), 8u);
  const int damaged = across[across.size() * 3 / 4];
  ASSERT_GT(damaged, count / 2);
  std::uint8_t* entry = hdr.data() + COUNT_BYTES + damaged * HEADER_ENTRY_BYTES;
  const std::int32_t outside = bin_size + 100;
  store_i32le(entry + ENTRY_OFFSET, outside);
  write_bytes(base + ".hdr", hdr);
  const SegmentHeader last =
      load_header_entry(hdr.data() + COUNT_BYTES + across.back() * HEADER_ENTRY_BYTES);
  store_i16le(bin.data() + last.offset + RECORD_COUNT, 30000);
  write_bytes(base + ".bin", bin);
  const std::string message = "Point file '" + base + ".bin' is damaged: segment " +
                              std::to_string(damaged + 1) + " starts at byte " +
                              std::to_string(outside) + ", outside the file.";

  const std::vector<std::vector<std::string>> runs = {
      {ISOCHECK_REPORT, base, "--csv", dir + "/found.csv"},
      {ISOCHECK_GRIDDER_BINARY, base, dir + "/OUT", "45.5", "10", "0.05", "0.1", "11", "8", "0.3"},
  };
  for (const std::vector<std::string>& argv : runs) {
    SCOPED_TRACE(argv[0]);
    const RunResult r = run_command(argv);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, std::filesystem::path(argv[0]).filename().string() + ": " + message + "\n");
  }
  for (const char* left : {"/found.csv", "/OUT.tif", "/OUT.asc"}) {
    EXPECT_FALSE(std::filesystem::exists(dir + left)) << left;
  }
}

}  // namespace
