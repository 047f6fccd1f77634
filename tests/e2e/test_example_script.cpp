// The README's worked script (examples/check_lat.script) runs as printed: on the bundled
// sample, and unchanged on a dataset of thousands of segments, since the profile scan's
// key tests take no script step.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/dataset_fixture.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

int segments_of(const std::string& base) {
  std::ifstream atr(base + ".atr", std::ios::binary | std::ios::ate);
  return static_cast<int>(atr.tellg()) / 2;  // one 16-bit Z a segment
}

// Colour-4 pixels in the rows of the profile's title under the plot.
int title_pixels(const IndexedImage& img) {
  int n = 0;
  for (int y = 465; y < 480; ++y)
    for (int x = 0; x < img.width; ++x) n += img.at(x, y) == 4;
  return n;
}

TEST(ExampleScript, CheckLatRunsAsPrintedOnAnySizeOfDataset) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    int min_segments;
  } cases[] = {
      {"sample", {}, 300},
      {"many", {"--segment-points", "3"}, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = fixture_folder(std::string("example-") + c.name);
    std::vector<std::string> make{ISOCHECK_GENERATOR, "--out", dir + "/SURVEY"};
    make.insert(make.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(run_command(make).status, 0);
    ASSERT_GE(segments_of(dir + "/SURVEY"), c.min_segments);

    const RunResult r =
        run_command({ISOCHECK_BINARY, "--script", ISOCHECK_SOURCE_DIR "/examples/check_lat.script"},
                    {.cwd = dir});
    ASSERT_EQ(r.status, 0) << r.err;
    const IndexedImage map = read_indexed_png(dir + "/map.png");
    const IndexedImage zoomed = read_indexed_png(dir + "/zoomed.png");
    const IndexedImage profile = read_indexed_png(dir + "/profile.png");
    ASSERT_EQ(map.width, 640);
    ASSERT_EQ(zoomed.width, 640);
    ASSERT_EQ(profile.width, 640);
    EXPECT_NE(map.pixels, zoomed.pixels) << "the box became the view";
    EXPECT_EQ(title_pixels(map), 0);
    EXPECT_GT(title_pixels(profile), 100) << "the profile, not the map, when it was snapped";
  }
}

// What the README prints is the file that runs.
TEST(ExampleScript, TheReadmeShowsTheScriptAsItIs) {
  const std::string readme = file_contents(ISOCHECK_SOURCE_DIR "/README.md");
  const std::string script = file_contents(ISOCHECK_SOURCE_DIR "/examples/check_lat.script");
  ASSERT_FALSE(script.empty());
  EXPECT_NE(readme.find("```\n" + script + "```\n"), std::string::npos);
}

}  // namespace
