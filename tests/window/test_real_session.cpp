// The real program, driven as a person would: the chooser and the Process dialogue in a
// tmux pane, the map and the profiles in its window on a private Xvfb, keys and the
// pointer from xdotool. A few pixels of the window and the arguments gridder receives are
// checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/window/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

constexpr int SCALE = 2;  // 640 x 480 on a 1400 x 1100 desktop

class RealSession : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ensure_tools({"Xvfb", "xdotool", "import", "tmux"},
                      {"xvfb", "xdotool", "imagemagick", "tmux"}, why)) {
      GTEST_SKIP() << "real-session test skipped: " << why;
    }
    xvfb_ = std::make_unique<Xvfb>(1400, 1100);
    ASSERT_TRUE(xvfb_->ok());
    ASSERT_EQ(run_command({ISOCHECK_GENERATOR, "--out", dir_.file("SURVEY")}).status, 0);
    std::filesystem::create_directories(dir_.file("bin"));
    std::filesystem::create_directories(dir_.file("config"));
    std::ofstream(dir_.file("bin/gridder"))
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir_.file("args")
        << "\nexit 7\n";
    std::filesystem::permissions(dir_.file("bin/gridder"), std::filesystem::perms::owner_all);
    socket_ = "isocheck-session-" + std::to_string(getpid());
    const std::string command =
        "cd " + dir_.path().string() + " && DISPLAY=" + xvfb_->display() +
        " ISOCHECK_CONFIG_DIR=" + dir_.file("config") + " PATH=" + dir_.file("bin") +
        ":$PATH " ISOCHECK_BINARY "; echo $? > " + dir_.file("rc") + "; sleep 600";
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "s", "-x", "100", "-y", "30", command}).status, 0);
  }
  void TearDown() override {
    if (!socket_.empty()) tmux({"kill-server"});
  }

  RunResult tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return run_command(args);
  }
  testing::AssertionResult pane_shows(const std::string& text) {
    return wait_until(
        [&] {
          return tmux({"capture-pane", "-p", "-t", "s"}).out.find(text) != std::string::npos;
        },
        "the pane to show \"" + text + "\"");
  }
  void x(const std::vector<std::string>& argv) { run_x(xvfb_->display(), argv); }
  // Keys to the window, one at a time; typed ahead, since the program takes them in
  // order whenever it next asks (the profile scan drops keys: wait for its end first).
  void keys(std::initializer_list<const char*> names) {
    for (const char* k : names) x({"xdotool", "key", k});
  }
  // How many window pixels show the palette colour (8-bit R, G, B as the DAC shows it).
  int count(const Rgb& colour) {
    const Screenshot shot = screenshot(xvfb_->display(), window_, dir_.path().string());
    int n = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) n += shot.at(x, y) == colour;
    }
    return n;
  }
  Rgb at(int mx, int my) {
    return screenshot(xvfb_->display(), window_, dir_.path().string()).at(mx * SCALE, my * SCALE);
  }

  TempDir dir_;
  std::unique_ptr<Xvfb> xvfb_;
  std::string socket_;
  std::string window_;
};

TEST_F(RealSession, ZoomValidAreaResetProfileAndProcess) {
  ASSERT_TRUE(pane_shows("SURVEY   atr")) << "the chooser in the terminal";
  tmux({"send-keys", "-t", "s", "Enter"});
  ASSERT_TRUE(pane_shows("HIT ANY MOUSE BUTTON TO CONTINUE"));
  tmux({"send-keys", "-t", "s", "Enter"});
  window_ = run_x(xvfb_->display(),
                  {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^isocheck$"});
  window_ = window_.substr(0, window_.find('\n'));
  ASSERT_FALSE(window_.empty());
  // Keys go to the window under the pointer; put it on "Choose Box", where the menu starts.
  x({"xdotool", "mousemove", "--window", window_, "10", "10"});

  const Rgb contour{190, 190, 0}, inside{97, 28, 12};  // colours 7 and 13 through the DAC
  EXPECT_TRUE(wait_until([&] { return count(contour) > 5000 * SCALE; }, "the map"));
  EXPECT_EQ(count(inside), 0);

  keys({"Return"});                   // Choose Box
  keys({"Escape"});                   // keep the middle half
  keys({"Right", "Down", "Return"});  // Valid Area
  EXPECT_TRUE(wait_until([&] { return count(inside) > 10000; }, "painted in the window"));
  keys({"Right", "Return"});  // Reset
  EXPECT_TRUE(wait_until([&] { return count(inside) == 0; }, "the whole dataset drawn again"));

  keys({"Left", "Down", "Down", "Return"});  // Check Lat
  keys({"Return"});                          // the line where it starts
  EXPECT_TRUE(wait_until([&] { return at(31, 23) == Rgb{0, 0, 0}; }, "the profile's frame"));
  EXPECT_EQ(at(28, 300), (Rgb{0, 0, 0})) << "its shadow";
  EXPECT_GT(count(Rgb{0, 255, 0}), 100) << "the spline in colour 8";
  keys({"Right", "Right", "Right", "Right", "Return"});  // Return to the map
  EXPECT_TRUE(wait_until([&] { return count(contour) > 5000 * SCALE; }, "the map again"));

  keys({"Right", "Right", "Return"});  // Process
  keys({"Escape"});                    // keep 8 x 8 pixels
  ASSERT_TRUE(pane_shows("Do you want to change them?"));
  for (int i = 0; i < 3; ++i) tmux({"send-keys", "-t", "s", "n"});
  ASSERT_TRUE(pane_shows("NULL"));
  ASSERT_TRUE(wait_until([&] { return !read_file(dir_.file("rc")).empty(); }, "the status file"));
  EXPECT_EQ(read_file(dir_.file("rc")), "7\n") << "gridder's own status";
  const auto args = lines_of(dir_.file("args"));
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(args[0], "SURVEY");
  EXPECT_EQ(args[1], "SURVEY");
  EXPECT_EQ(args[8], "0.300000");
  EXPECT_GT(std::stoi(args[6]), 2) << "latitude lines";
  EXPECT_GT(std::stoi(args[7]), 2) << "longitude lines";
}

}  // namespace
