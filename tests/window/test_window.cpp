// The SDL2 window under a private Xvfb display: the driver shows a known picture at the
// largest integer scale (640x480 on a 1600x1200 screen: scale 2) and logs what it reads;
// xdotool moves, clicks and types; screenshots are read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/window/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

// Scale 3 would need 1920 x 1440, which the suite's 1600 x 1200 screen can't hold. The literal
// window coordinates below (1279, 959, 201, 101) assume scale 2, so the screen size, this constant
// and those numbers change together.
constexpr int SCALE = 2;
// The picture's quadrants: red top left, green top right, blue bottom left, yellow bottom right.
// They meet at mode pixel (320, 240), so at window pixel (640, 480) at scale 2.
const Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, YELLOW{255, 255, 0},
    WHITE{255, 255, 255}, BLACK{0, 0, 0};

// Reads the NAME=number lines that xdotool prints with --shell: "WIDTH=1280" becomes
// values["WIDTH"] = 1280. Lines without '=' are dropped, a value that is no number becomes 0, and
// a repeated name keeps its last value.
std::map<std::string, int> shell_values(const std::string& text) {
  std::map<std::string, int> values;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  return values;
}

TEST(WindowStart, WithoutADisplayTheVideoBoardFailsAndSaysWhy) {
  TempDir dir;
  // A bare NAME unsets the variable. SDL_VIDEODRIVER goes too, since an inherited value could
  // choose a driver that needs no display, and the start would then not fail.
  Background driver({WINDOW_DRIVER, "graphics", dir.file("log")},
                    {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, dir.file("out"),
                    dir.file("err"));
  // wait() gives -1 on a timeout, so a driver that hangs is told apart from one that ends with
  // status 1.
  ASSERT_EQ(driver.wait(), 1);
  EXPECT_EQ(read_file(dir.file("out")), "Could not Boot Video Board.\n\n");
  const std::string err = read_file(dir.file("err"));
  // rfind from position 0 is a prefix test: the reason that follows may vary, while the count
  // below holds the whole message to one line.
  EXPECT_EQ(err.rfind("isocheck: no display for the graphics window: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("DISPLAY and WAYLAND_DISPLAY are not set"), std::string::npos) << err;
}

// The program itself: before the chooser asks anything, so that nobody picks a dataset
// only to learn that no map can show.
TEST(WindowStart, WithoutADisplayTheProgramSaysSoBeforeTheChooser) {
  TempDir dir;
  // The folder holds a file named like a dataset, so the chooser would have something to offer.
  // The exact match on stdout below fails if any text of the chooser comes out first.
  dir.write("SITE.atr", "");
  Background program({ISOCHECK_BINARY},
                     {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", LEAK_SUPPRESSIONS},
                     dir.file("out"), dir.file("err"), dir.path().string());
  ASSERT_EQ(program.wait(), 1);
  EXPECT_EQ(read_file(dir.file("out")), "Mouse initialized.\n\nCould not Boot Video Board.\n\n");
  EXPECT_EQ(read_file(dir.file("err")).rfind("isocheck: no display for the graphics window: ", 0),
            0u);
}

// The X server goes away under an open window: Xlib ends the process, and the terminal
// is put back and the end explained on that path too.
TEST(WindowStart, TheDisplayGoingAwayEndsWithStatus1AndSaysWhy) {
  std::string why;
  if (!ensure_tools({"Xvfb"}, {"xvfb"}, why)) GTEST_SKIP() << why;
  Xvfb server(800, 600);
  ASSERT_TRUE(server.ok());
  TempDir dir;
  Background driver({WINDOW_DRIVER, "graphics", dir.file("log")},
                    {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER", LEAK_SUPPRESSIONS},
                    dir.file("out"), dir.file("err"));
  // The window must be open before the server is stopped. Stopped earlier, the driver would fail
  // for want of a display, which is another path with another message.
  ASSERT_GE(wait_for_line(dir.file("log"), "ready 640 480"), 0) << read_file(dir.file("err"));
  server.stop();
  EXPECT_EQ(driver.wait(), 1);
  const std::string err = read_file(dir.file("err"));
  // A search, not an exact match, so other text on stderr around this line doesn't fail the test.
  EXPECT_NE(err.find("isocheck: the connection to the display was lost\n"), std::string::npos)
      << err;
}

// Every key of the chooser comes from stdin: at its end nothing can ever answer.
TEST(WindowStart, TheChooserEndsWhenStandardInputEnds) {
  std::string why;
  if (!ensure_tools({"Xvfb"}, {"xvfb"}, why)) GTEST_SKIP() << why;
  Xvfb server(800, 600);
  ASSERT_TRUE(server.ok());
  TempDir dir;
  dir.write("SITE.atr", "");
  // With a working display the start gets as far as the chooser. Background connects stdin to
  // /dev/null, so the first read there already meets the end of input.
  Background program({ISOCHECK_BINARY},
                     {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER", LEAK_SUPPRESSIONS},
                     dir.file("out"), dir.file("err"), dir.path().string());
  ASSERT_EQ(program.wait(), 1);
  EXPECT_EQ(read_file(dir.file("err")),
            "isocheck: the chooser and the dialogues need a terminal, and neither standard input "
            "nor output is one: run isocheck from a terminal\n"
            "isocheck: standard input ended: no more keys can come\n");
}

TEST(WindowStart, WithoutTheWindowModuleTheVideoBoardFailsAndSaysWhy) {
  TempDir dir;
  // DISPLAY is left as inherited, because the expected message must name the module's path whether
  // or not there is a display.
  Background driver({WINDOW_DRIVER, "graphics", dir.file("log")},
                    {"ISOCHECK_WINDOW_MODULE=" + dir.file("missing.so")}, dir.file("out"),
                    dir.file("err"));
  ASSERT_EQ(driver.wait(20s), 1);
  EXPECT_EQ(read_file(dir.file("out")), "Could not Boot Video Board.\n\n");
  const std::string err = read_file(dir.file("err"));
  EXPECT_EQ(err, "isocheck: no display for the graphics window: no window module (looked for " +
                     dir.file("missing.so") + ")\n");
}

// An installed tree: the program in PREFIX/bin, the module in PREFIX/lib/isocheck.
TEST(WindowStart, TheModuleIsFoundBesideTheExecutablesFolderWhereverThatIs) {
  std::string why;
  if (!ensure_tools({"Xvfb"}, {"xvfb"}, why)) GTEST_SKIP() << why;
  Xvfb server(1600, 1200);
  ASSERT_TRUE(server.ok());
  TempDir prefix;
  std::filesystem::create_directories(prefix.file("bin"));
  std::filesystem::copy_file(WINDOW_DRIVER, prefix.file("bin/window_driver"));
  {
    // ISOCHECK_WINDOW_MODULE is unset so that an inherited path can't stand in for the search
    // beside the executable. The closing brace ends this run before the next one uses the same log
    // and output files.
    Background alone({prefix.file("bin/window_driver"), "graphics", prefix.file("log")},
                     {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER", "ISOCHECK_WINDOW_MODULE"},
                     prefix.file("out"), prefix.file("err"));
    ASSERT_EQ(alone.wait(20s), 1);
    // The path looked for starts from the executable's own folder, not from the current one, which
    // is what lets the tree lie anywhere.
    EXPECT_NE(read_file(prefix.file("err"))
                  .find("no window module (looked for " + prefix.file("bin/../lib/isocheck/")),
              std::string::npos)
        << read_file(prefix.file("err"));
  }
  std::filesystem::create_directories(prefix.file("lib/isocheck"));
  // Only the module is added between the two runs, so the second one's success comes from finding
  // it here.
  std::filesystem::copy_file(WINDOW_MODULE, prefix.file("lib/isocheck/isocheck-window-sdl.so"));
  Background installed({prefix.file("bin/window_driver"), "graphics", prefix.file("log")},
                       {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER", "ISOCHECK_WINDOW_MODULE",
                        LEAK_SUPPRESSIONS},
                       prefix.file("out"), prefix.file("err"));
  EXPECT_GE(wait_for_line(prefix.file("log"), "ready 640 480"), 0) << read_file(prefix.file("err"));
}

// One Xvfb serves the whole suite, while each test gets its own driver, log and window. SetUp
// waits for the driver's "ready" line before it looks for the window; after that, tests send input
// with xdotool and read the answer from the log or a screenshot. The pointer belongs to the shared
// display and stays where the last test left it, so tests that depend on its place move it first.
class Window : public testing::Test {
 protected:
  // Missing tools are only recorded here, and SetUp turns the record into a skip of each test.
  // xvfb_ then stays null, so SetUp has to check skip_reason_ before it touches the server.
  static void SetUpTestSuite() {
    std::string why;
    if (!ensure_tools({"Xvfb", "xdotool", "import"}, {"xvfb", "xdotool", "imagemagick"}, why)) {
      skip_reason_ = new std::string(why);
      return;
    }
    xvfb_ = new Xvfb(1600, 1200);
  }
  // Deleting a null pointer does nothing, so this serves the skipped suite as well. Both are set
  // back to null so that a repeated run in the same process doesn't see a stale skip reason.
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
    delete skip_reason_;
    skip_reason_ = nullptr;
  }

  void SetUp() override {
    if (skip_reason_) GTEST_SKIP() << "window tests skipped: " << *skip_reason_;
    ASSERT_TRUE(xvfb_->ok()) << "Xvfb did not start";
    log_ = dir_.file("log");
    driver_ = std::make_unique<Background>(
        std::vector<std::string>{WINDOW_DRIVER, "graphics", log_},
        std::vector<std::string>{"DISPLAY=" + display(), "SDL_VIDEODRIVER", LEAK_SUPPRESSIONS},
        dir_.file("out"), dir_.file("err"));
    ASSERT_GE(wait_for_line(log_, "ready 640 480"), 0) << read_file(dir_.file("err"));
    // --sync makes xdotool wait until a visible window matches, and the anchored pattern keeps out
    // longer titles that merely contain the name.
    window_ =
        run_x(display(), {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^isocheck$"});
    // xdotool prints one window id per line; the first is kept, without its newline.
    window_ = window_.substr(0, window_.find('\n'));
    ASSERT_FALSE(window_.empty());
  }

  static const std::string& display() { return xvfb_->display(); }

  // Needs at least two arguments, since the failure message reads argv[1]. A failed ASSERT here
  // leaves only this helper; the calling test goes on.
  void x(const std::vector<std::string>& argv) {
    int status = 0;
    run_x(display(), argv, &status);
    ASSERT_EQ(status, 0) << argv[0] << " " << argv[1];
  }
  // Takes window pixels, not mode pixels: at scale 2, (201, 101) lies in mode pixel (100, 50).
  void move(int wx, int wy) {
    x({"xdotool", "mousemove", "--window", window_, std::to_string(wx), std::to_string(wy)});
  }
  std::map<std::string, int> geometry() {
    return shell_values(run_x(display(), {"xdotool", "getwindowgeometry", "--shell", window_}));
  }
  // The log's lines that start with prefix, in order.
  std::vector<std::string> logged(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines_of(log_)) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

  static Xvfb* xvfb_;
  static std::string* skip_reason_;
  TempDir dir_;
  std::string log_;
  std::string window_;
  // Declared last and so destroyed first: a driver that still runs is killed before dir_, which
  // holds its log and output files, goes away.
  std::unique_ptr<Background> driver_;
};

Xvfb* Window::xvfb_ = nullptr;
std::string* Window::skip_reason_ = nullptr;

TEST_F(Window, ShowsTheFramebufferThroughTheDacAtIntegerScale) {
  auto g = geometry();
  EXPECT_EQ(g["WIDTH"], 640 * SCALE);
  EXPECT_EQ(g["HEIGHT"], 480 * SCALE);
  Screenshot shot;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = screenshot(display(), window_, dir_.path().string());
        return shot.at(0, 0) == RED && shot.at(1279, 959) == YELLOW;
      },
      "the picture in the window"));
  ASSERT_EQ(shot.width, 640 * SCALE);
  struct Point {
    int x, y;
    Rgb colour;
  } points[] = {
      {0, 0, RED},      {19, 19, RED},       {20, 20, WHITE},    {21, 21, WHITE},  {22, 20, RED},
      {20, 22, RED},    {639, 100, RED},     {640, 100, GREEN},  {1279, 0, GREEN}, {100, 479, RED},
      {100, 480, BLUE}, {1279, 959, YELLOW}, {700, 500, YELLOW}, {20, 959, BLUE},
  };
  for (const Point& p : points) {
    EXPECT_EQ(shot.at(p.x, p.y), p.colour) << "window pixel " << p.x << "," << p.y;
  }
}

TEST_F(Window, AResizedWindowIsLetterBoxedAndStillMapsExactly) {
  x({"xdotool", "windowmove", window_, "0", "0"});  // all of it on the screen, for import
  x({"xdotool", "windowsize", window_, "1500", "1000"});
  Screenshot shot;
  // Until the new layout shows: the bar where the old image lay at the top left, and the
  // picture inside it (a present after the resize, not only the cleared window).
  ASSERT_TRUE(wait_until(
      [&] {
        shot = screenshot(display(), window_, dir_.path().string());
        return shot.width == 1500 && shot.at(109, 500) == BLACK && shot.at(110, 500) == BLUE &&
               shot.at(1389, 979) == YELLOW;
      },
      "the letter-boxed picture at 1500 x 1000"));
  ASSERT_EQ(shot.width, 1500);
  ASSERT_EQ(shot.height, 1000);
  // Scale 2 still fits: a 1280x960 image centred, black bars of 110 and 20 pixels.
  EXPECT_EQ(shot.at(109, 500), BLACK);
  // 500 - 20 is image row 480, so mode row 240, the first row of the blue quadrant.
  EXPECT_EQ(shot.at(110, 500), BLUE);
  EXPECT_EQ(shot.at(500, 19), BLACK);
  EXPECT_EQ(shot.at(500, 20), RED);
  EXPECT_EQ(shot.at(110 + 20, 20 + 20), WHITE) << "mode pixel (10, 10)";
  EXPECT_EQ(shot.at(110 + 22, 20 + 20), RED);
  // The image's last pixel: 110 + 1279 and 20 + 959. One column further is the right bar.
  EXPECT_EQ(shot.at(1389, 979), YELLOW);
  EXPECT_EQ(shot.at(1390, 979), BLACK);
  // Less the bars this is image pixel (201, 101), halved and rounded down to (100, 50).
  move(110 + 201, 20 + 101);
  EXPECT_GE(wait_for_line(log_, "pos 100 50 0"), 0);
  move(5, 5);
  EXPECT_GE(wait_for_line(log_, "pos 0 0 0"), 0) << "a bar clamps to the image's edge";
}

TEST_F(Window, MotionArrivesAsModePixels) {
  const struct {
    int wx, wy;
    const char* line;
  } moves[] = {
      {201, 101, "pos 100 50 0"}, {200, 100, "pos 100 50 0"}, {1279, 959, "pos 639 479 0"},
      {0, 0, "pos 0 0 0"},        {3, 5, "pos 1 2 0"},
  };
  int from = 0;
  for (const auto& m : moves) {
    move(m.wx, m.wy);
    // Searching on from the last match keeps an older line from answering for a newer move. The
    // matched line itself stays in the search, so (200, 100), which gives the same position as
    // (201, 101) and no new line, still finds it.
    const int at = wait_for_line(log_, m.line, from, 5s);
    EXPECT_GE(at, 0) << "after a move to " << m.wx << "," << m.wy;
    if (at >= 0) from = at;  // a repeated position is logged once
  }
}

TEST_F(Window, AClickCountsOneRelease) {
  move(201, 101);
  ASSERT_GE(wait_for_line(log_, "pos 100 50 0"), 0);
  x({"xdotool", "mousedown", "1"});
  EXPECT_GE(wait_for_line(log_, "pos 100 50 1"), 0) << "left held: bit 1";
  x({"xdotool", "mouseup", "1"});
  EXPECT_GE(wait_for_line(log_, "release left 1 at 100 50"), 0);
  x({"xdotool", "click", "3"});
  EXPECT_GE(wait_for_line(log_, "release right 1 at 100 50"), 0);
  x({"xdotool", "click", "2"});  // middle: counted by the driver, not asked for here
  x({"xdotool", "type", "k"});   // behind the click: once it is logged, the click was seen
  ASSERT_GE(wait_for_line(log_, "key 107"), 0);
  // The exact list shows one release for each click, with the middle button's not among them.
  EXPECT_EQ(logged("release"),
            (std::vector<std::string>{"release left 1 at 100 50", "release right 1 at 100 50"}));
}

TEST_F(Window, KeysArriveAsPcCodes) {
  // Keys go to the window under the pointer, so it has to be inside before any are sent.
  move(300, 300);
  x({"xdotool", "key", "Up", "Return", "Escape", "q", "alt+f", "F10", "Home", "BackSpace"});
  // BackSpace is sent last, so once its line is there the keys before it have been logged too.
  ASSERT_GE(wait_for_line(log_, "key 8"), 0);
  const std::vector<std::string> want{"key 0 72", "key 13",   "key 27",   "key 113",
                                      "key 0 33", "key 0 68", "key 0 71", "key 8"};
  EXPECT_EQ(logged("key"), want) << "Alt+F gives 0, 21h and no 'f'";
}

TEST_F(Window, APlacementWarpsThePointer) {
  // Starts away from the target, so that the placement has to move the pointer and the last
  // position logged can't be left over from here.
  move(11, 11);
  ASSERT_GE(wait_for_line(log_, "pos 5 5 0"), 0);
  x({"xdotool", "type", "p"});
  ASSERT_GE(wait_for_line(log_, "placed"), 0);
  auto g = geometry();
  std::map<std::string, int> at;
  EXPECT_TRUE(wait_until(
      [&] {
        at = shell_values(run_x(display(), {"xdotool", "getmouselocation", "--shell"}));
        // getmouselocation reports screen coordinates, so the window's origin is taken off. Mode
        // pixel (100, 50) covers window pixels 200-201 by 100-101, and the + 1 gives (201, 101).
        return at["X"] - g["X"] == 100 * SCALE + 1 && at["Y"] - g["Y"] == 50 * SCALE + 1;
      },
      "the host pointer at the centre of mode pixel (100, 50)"))
      << at["X"] - g["X"] << "," << at["Y"] - g["Y"];
  x({"xdotool", "type", "k"});  // behind the warp's own motion
  ASSERT_GE(wait_for_line(log_, "key 107"), 0);
  auto positions = logged("pos");
  EXPECT_EQ(positions.back(), "pos 100 50 0") << "the warp's own motion agrees";
}

TEST_F(Window, TheVisiblePointerIsAnOverlayNotInTheFramebuffer) {
  move(201, 101);
  ASSERT_GE(wait_for_line(log_, "pos 100 50 0"), 0);
  x({"xdotool", "type", "v"});
  // Value 1 is the red under the pointer: the framebuffer keeps it while the screenshot below
  // shows the arrow's black tip at the same place.
  EXPECT_GE(wait_for_line(log_, "visible at 100 50 pixel 1"), 0) << "pixel reads see red";
  Screenshot shot;
  EXPECT_TRUE(wait_until(
      [&] {
        shot = screenshot(display(), window_, dir_.path().string());
        return shot.at(200, 100) == BLACK;
      },
      "the arrow's tip in the window"));
  EXPECT_EQ(shot.at(202, 106), WHITE) << "inside the arrow";
  EXPECT_EQ(shot.at(240, 100), RED) << "beside it";
}

TEST_F(Window, ExitClosesTheWindowAndEndsWithZero) {
  move(300, 300);
  x({"xdotool", "type", "x"});
  EXPECT_EQ(driver_->wait(), 0);
  EXPECT_EQ(read_file(dir_.file("out")), "") << "stdout is no terminal: no escape sequences";
}

TEST_F(Window, ClosingTheWindowEndsTheProgramAsExitDoes) {
#ifdef CLOSE_WINDOW
  x({CLOSE_WINDOW, window_});
  EXPECT_EQ(driver_->wait(), 0);
  // stderr can be compared exactly in a sanitizer build too, since print_suppressions=0 in
  // LEAK_SUPPRESSIONS stops the list of matched suppressions from being printed.
  EXPECT_EQ(read_file(dir_.file("err")), "");
#else
  GTEST_SKIP() << "no Xlib to build close_window with";
#endif
}

// 800x600 and the strip's 30 rows on an 800x600 desktop: even scale 1 does not fit, so
// the window is shrunk to 761x600 (800x630 at 600/630) instead of hanging off the screen.
// The picture is scaled down whole, positions still map to mode pixels, pixel reads see
// the framebuffer, and the strip says the window's scale.
TEST(SmallDesktop, AModeTallerThanTheDesktopIsShownWholeAndSmaller) {
  std::string why;
  if (!ensure_tools({"Xvfb", "xdotool", "import"}, {"xvfb", "xdotool", "imagemagick"}, why)) {
    GTEST_SKIP() << why;
  }
  Xvfb server(800, 600);
  ASSERT_TRUE(server.ok());
  TempDir dir;
  const std::string log = dir.file("log");
  Background driver({WINDOW_DRIVER, "graphics", log, "26"},
                    {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER", LEAK_SUPPRESSIONS},
                    dir.file("out"), dir.file("err"));
  ASSERT_GE(wait_for_line(log, "ready 800 600"), 0) << read_file(dir.file("err"));
  std::string window = run_x(
      server.display(), {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^isocheck$"});
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  const auto g =
      shell_values(run_x(server.display(), {"xdotool", "getwindowgeometry", "--shell", window}));
  // 800 x 600 / 630 is 761.9, cut to 761.
  EXPECT_EQ(g.at("WIDTH"), 761);
  EXPECT_EQ(g.at("HEIGHT"), 600);

  // The image fills 761x599 of it (761 x 630 / 800), window pixel (x, y) showing image pixel
  // (x * 800 / 761, y * 630 / 599): mode column 400 (the quadrants' edge) from window
  // column 381, row 300 from 286, the strip from 571.
  Screenshot shot;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = screenshot(server.display(), window, dir.path().string());
        return shot.width == 761 && shot.at(0, 0) == RED && shot.at(760, 570) == YELLOW;
      },
      "the shrunk picture"));
  // Column 380 shows image column 399 (380 x 800 / 761 = 399.5) and column 381 shows 400, so the
  // edge falls between them. Likewise row 285 shows image row 299 and row 286 shows 300.
  EXPECT_EQ(shot.at(380, 100), RED);
  EXPECT_EQ(shot.at(381, 100), GREEN);
  EXPECT_EQ(shot.at(100, 285), RED);
  EXPECT_EQ(shot.at(100, 286), BLUE);
  EXPECT_EQ(shot.at(760, 0), GREEN);
  EXPECT_EQ(shot.at(0, 570), BLUE);
  // Row 571 shows image row 600 (571 x 630 / 599 = 600.5), the first below the 600 rows of the
  // picture.
  EXPECT_NE(shot.at(0, 571), BLUE) << "the strip under the picture, on the screen";
  EXPECT_NE(shot.at(760, 599), YELLOW);

  // Window (500, 300) lies over mode pixel (525, 315): 500 x 800 / 761 and 300 x 630 / 599.
  run_x(server.display(), {"xdotool", "mousemove", "--window", window, "500", "300"});
  ASSERT_GE(wait_for_line(log, "pos 525 315 0"), 0);
  // "v" shows the pointer and "s" brings the hint line. Pixel 4 is the yellow quadrant's value in
  // the framebuffer, as column 525 is past 400 and row 315 past 300. The 95% is 761 / 800.
  run_x(server.display(), {"xdotool", "type", "vs"});
  EXPECT_GE(wait_for_line(log, "visible at 525 315 pixel 4"), 0);
  EXPECT_GE(wait_for_line(log, "hint window at 95% to fit the desktop   the driver's hint"), 0);
}

}  // namespace
