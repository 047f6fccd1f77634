// The real program, driven as a person would: the chooser and the Process dialogue in a
// tmux pane, the map and the profiles in its window on a private Xvfb, keys and the
// pointer from xdotool. A few pixels of the window and the arguments gridder receives are
// checked.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dataset/map_frame.h"
#include "platform/screen_state.h"
#include "platform/strip_render.h"
#include "tests/support/map_snapshots.h"
#include "tests/support/png_read.h"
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
    std::filesystem::create_directories(dir_.file("xdg"));
    std::filesystem::create_directories(dir_.file("pictures"));
    std::ofstream(dir_.file("xdg/user-dirs.dirs"))
        << "# the screenshot key's folder\nXDG_PICTURES_DIR=\"" << dir_.file("pictures") << "\"\n";
    std::ofstream(dir_.file("bin/gridder"))
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir_.file("args")
        << "\nexit 7\n";
    std::filesystem::permissions(dir_.file("bin/gridder"), std::filesystem::perms::owner_all);
    socket_ = "isocheck-session-" + std::to_string(getpid());
    const std::string command =
        "cd " + dir_.path().string() + " && DISPLAY=" + xvfb_->display() +
        " ISOCHECK_CONFIG_DIR=" + dir_.file("config") + " XDG_CONFIG_HOME=" + dir_.file("xdg") +
        " PATH=" + dir_.file("bin") + ":$PATH ISOCHECK_GRIDDER=" + dir_.file("bin/gridder") +
        " " + LEAK_SUPPRESSIONS +
        " " ISOCHECK_BINARY "; echo $? > " + dir_.file("rc") + "; sleep 600";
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
  // The chooser's first dataset, its summary, then the map in the window with the host's
  // pointer over it.
  void open_map() {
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
  }
  Screenshot shot() { return screenshot(xvfb_->display(), window_, dir_.path().string()); }
  // The picture's part of two screenshots (the strip left out) is the same.
  static bool same_picture(const Screenshot& a, const Screenshot& b) {
    if (a.width != b.width || a.width <= 0) return false;
    for (int y = 0; y < 480 * SCALE; ++y) {
      for (int x = 0; x < a.width; ++x) {
        if (!(a.at(x, y) == b.at(x, y))) return false;
      }
    }
    return true;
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
  ASSERT_NO_FATAL_FAILURE(open_map());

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

// The window's additions around the picture: the status strip, colour by level, the wheel
// and Backspace, the screenshot key and the help overlay. The picture itself is compared
// exactly before and after.
TEST_F(RealSession, StripLevelsWheelScreenshotAndHelpLeaveTheMapExact) {
  ASSERT_NO_FATAL_FAILURE(open_map());
  const Rgb contour{190, 190, 0};
  ASSERT_TRUE(wait_until([&] { return count(contour) > 5000 * SCALE; }, "the map"));
  const Screenshot first = shot();
  ASSERT_EQ(first.width, 640 * SCALE);
  ASSERT_EQ(first.height, (480 + platform::STRIP_ROWS) * SCALE) << "the strip under the picture";

  // Over mode pixel (200, 300) the strip names its latitude and longitude.
  x({"xdotool", "mousemove", "--window", window_, "401", "601"});
  const MapFrame frame = start_map(dir_.file("SURVEY"), false);
  const double lat = frame_lat(frame, 300), lon = frame_lon(frame, 200);
  char where[64];
  std::snprintf(where, sizeof where, "lat %.5f %c  lon %.5f %c", std::fabs(lat),
                lat < 0 ? 'S' : 'N', std::fabs(lon), lon < 0 ? 'W' : 'E');
  platform::StatusText want;
  want.where = where;
  std::uint32_t lut[256] = {};
  std::vector<std::uint32_t> strip(640 * platform::STRIP_ROWS);
  platform::draw_strip(want, lut, strip.data(), 640);
  const int text_width = 3 + 6 * static_cast<int>(want.where.size());
  const auto strip_shows_where = [&] {
    const Screenshot now = shot();
    for (int r = 0; r < 12; ++r) {
      for (int c = 0; c < text_width; ++c) {
        const std::uint32_t v = strip[r * 640 + c];
        const Rgb expected{static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255),
                           static_cast<int>(v & 255)};
        if (!(now.at(c * SCALE, (480 + r) * SCALE) == expected)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(wait_until(strip_shows_where, "the strip to read \"" + std::string(where) + "\""));
  const Screenshot base = shot();

  // c: every contour in a colour of the ramp; c again: the exact map.
  keys({"c"});
  EXPECT_TRUE(wait_until([&] { return count(contour) == 0; }, "no line in the one colour"));
  // The ramp's ends (8-bit anchors through the DAC's 6 bits) both show on the sample map.
  const auto dac = [](int v) {
    return static_cast<int>(platform::dac_to_8bit(static_cast<std::uint8_t>(v / 4)));
  };
  EXPECT_GT(count(Rgb{dac(68), dac(1), dac(84)}), 0) << "the lowest level's colour";
  EXPECT_GT(count(Rgb{dac(253), dac(231), dac(37)}), 0) << "the highest level's colour";
  keys({"c"});
  EXPECT_TRUE(wait_until([&] { return same_picture(shot(), base); }, "c twice: as before"));

  // The wheel zooms about the pointer; Backspace shows the view before, exactly.
  x({"xdotool", "click", "4"});
  EXPECT_TRUE(wait_until([&] { return !same_picture(shot(), base); }, "zoomed in"));
  keys({"BackSpace"});
  EXPECT_TRUE(wait_until([&] { return same_picture(shot(), base); }, "the view before"));

  // F12: the screen as snap writes it, in the XDG pictures folder.
  keys({"F12"});
  std::string saved;
  EXPECT_TRUE(wait_until(
      [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir_.file("pictures"))) {
          const std::string name = e.path().filename().string();
          if (name.rfind("isocheck-SURVEY-", 0) == 0 && name.size() == 35 &&
              name.substr(name.size() - 4) == ".png") {
            saved = e.path().string();
          }
        }
        return !saved.empty();
      },
      "isocheck-SURVEY-YYYYMMDD-HHMMSS.png"));
  ASSERT_FALSE(saved.empty());
  // The strip's picture lands just after the screen's.
  const std::string strip_png = saved.substr(0, saved.size() - 4) + "-status.png";
  EXPECT_TRUE(
      wait_until([&] { return read_indexed_png(strip_png).height == platform::STRIP_ROWS; },
                 "the strip beside it, " + std::to_string(platform::STRIP_ROWS) + " rows high"));
  start_map(dir_.file("SURVEY"));  // the same map in-process
  const IndexedImage png = read_indexed_png(saved);
  ASSERT_EQ(png.width, 640);
  EXPECT_EQ(differences_below_bar(png), 0);
  for (int i = 0; i < 256; ++i) {
    const auto& c = platform::screen().dac[i];
    ASSERT_EQ(png.palette[i],
              (std::array<std::uint8_t, 3>{platform::dac_to_8bit(c[0]), platform::dac_to_8bit(c[1]),
                                           platform::dac_to_8bit(c[2])}))
        << "palette entry " << i;
  }

  // F1: the help over the picture; any key closes it and goes nowhere else.
  keys({"F1"});
  EXPECT_TRUE(wait_until([&] { return shot().at(640, 480) == (Rgb{16, 20, 24}); }, "help"));
  keys({"Escape"});
  EXPECT_TRUE(wait_until([&] { return same_picture(shot(), base); }, "help gone, map as it was"));
  keys({"F12"});
  std::string second;
  EXPECT_TRUE(wait_until(
      [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir_.file("pictures"))) {
          const std::string name = e.path().string();
          if (name != saved && e.path().extension() == ".png" &&
              name.find("-status.png") == std::string::npos) {
            second = name;
          }
        }
        return !second.empty();
      },
      "a second screenshot beside the first"));
  if (!second.empty()) {
    EXPECT_EQ(read_indexed_png(second).pixels, png.pixels) << "the help never touched the screen";
  }
}

}  // namespace
