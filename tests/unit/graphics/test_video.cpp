/*
 * Boots the video code on a headless, scripted machine and checks which mode it settles on, what
 * it leaves in the shared globals, and how it ends the process when it cannot go on. The fixture's
 * start call has to come before boot_video, because it installs the scripted machine, resets the
 * video state and points the configuration lookup at a temporary folder. That folder outlives
 * repeated start calls within one test, so loops delete what an earlier case wrote.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "graphics/kit.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/mouse_driver.h"
#include "platform/screen_state.h"
#include "tests/support/temp_dir.h"

namespace {

// A fresh video state and machine, with the configuration folder of the test.
class VideoStart : public ::testing::Test {
 protected:
  // A script that is not empty has to end in a newline, since the idle line is appended straight
  // after it. The last argument of setenv makes it overwrite, so the folder of an earlier test
  // does not stay in force.
  void start(const std::string& script) {
    platform::use_headless(script + "idle 1000\n");
    reset_video();
    setenv("ISOCHECK_CONFIG_DIR", config.path().c_str(), 1);
  }
  TempDir config;
};

// With only modes 25 and 19 on the adapter, asking for 'B' (27) ends at 'X' in 640x480; with 19
// alone, 'V' ends at 'S'. The return value and current_video_type both carry the letter reached,
// not the one asked for.
TEST_F(VideoStart, LetterChoosesModeWithFallbackTowardsTheEnd) {
  struct Case {
    const char* script;
    char asked;
    char got;
    int mode, width, height;
  } cases[] = {
      {"", 'B', 'B', 27, 1024, 768},
      {"", 'A', 'A', 26, 800, 600},
      {"", 'Y', 'Y', 24, 640, 400},
      {"", 'S', 'S', 19, 320, 200},
      {"adapter modes 25 19\n", 'B', 'X', 25, 640, 480},
      {"adapter modes 19\n", 'V', 'S', 19, 320, 200},
  };
  for (const Case& c : cases) {
    start(c.script);
    EXPECT_EQ(boot_video(c.asked), c.got) << c.asked;
    EXPECT_EQ(current_video_type, c.got);
    EXPECT_EQ(kit::get_mode(), c.mode);
    EXPECT_EQ(current_mode_number, c.mode);
    EXPECT_EQ(screen_width, c.width);
    EXPECT_EQ(screen_height, c.height);
    EXPECT_EQ(platform::screen().width, c.width);
  }
}

// Passing 0 as the letter makes givvideo.typ decide, and without that file the result is 'X'. The
// second character of the file lands in force_mode whatever it is, so "Y\n" leaves a newline
// there. In the "BF" case mode 27 is set although the adapter lists only 25, 24 and 26.
TEST_F(VideoStart, GivvideoFile) {
  struct Case {
    const char* content;  // nullptr: no file
    char got;
    int mode;
    char force;
  } cases[] = {
      {nullptr, 'X', 25, 0},
      {"A", 'A', 26, 0},
      {"BF", 'B', 27, 'F'},
      {"Y\n", 'Y', 24, '\n'},
  };
  for (const Case& c : cases) {
    start("adapter modes 25 24 26\n");
    // The nullptr case needs the file to be absent, and write is skipped for it, so any leftover
    // has to go first.
    std::remove(config.file("givvideo.typ").c_str());
    if (c.content) config.write("givvideo.typ", c.content);
    EXPECT_EQ(boot_video(0), c.got) << (c.content ? c.content : "(none)");
    EXPECT_EQ(kit::get_mode(), c.mode) << "BF sets 1024x768 without testing";
    EXPECT_EQ(force_mode, c.force);
  }
}

TEST_F(VideoStart, FatalMessagesReturnToTextModeAndFail) {
  struct Case {
    const char* script;
    const char* givvideo;
    char asked;
    const char* message;
  } cases[] = {
      {"adapter modes 25\n", nullptr, 'S', "Could not Boot for Video Type 'S'.\n\n"},
      {"", "b", 0, "Could not identify Video Type 'b'.\n\n"},
      {"", "", 0, "Could not identify Video Type '\\0'.\n\n"},
      {"adapter none\n", nullptr, 'X', "Could not Boot Video Board.\n\n"},
  };
  for (const Case& c : cases) {
    start(c.script);
    std::remove(config.file("givvideo.typ").c_str());
    if (c.givvideo) config.write("givvideo.typ", c.givvideo);
    std::string expected = c.message;
    // A real NUL would end the const char* message early, so the table spells it as a backslash
    // and a zero. It becomes a true NUL here, and the matcher below is given only the text in
    // front of it.
    if (const auto nul = expected.find("\\0"); nul != std::string::npos) {
      expected.replace(nul, 2, std::string(1, '\0'));
    }
    // The statement runs in a child process, so neither the redirected stdout nor the changed
    // video state reaches the next case.
    ASSERT_EXIT(
        {
          dup2(2, 1);  // the message goes to stdout; let the death test see it
          boot_video(c.asked);
        },
        ::testing::ExitedWithCode(1), ::testing::HasSubstr(expected.substr(0, expected.find('\0'))))
        << c.message;
  }
}

TEST_F(VideoStart, BootFilesAreReadOnlyAtTheFirstStart) {
  start("");
  config.write("boot.typ", "  vesa extra\n");
  config.write("projectr.typ", "20 5\n");
  boot_video('X');
  EXPECT_EQ(svga_method, 1);
  EXPECT_EQ(palette_floor, 20);
  EXPECT_EQ(palette_headroom, 5);
  config.write("boot.typ", "none");
  // Going to mode 3 first is what gives the later check for mode 25 its meaning: the second
  // boot_video has to set the mode again, and it takes the old one, not the 19 that 'S' would
  // choose.
  restore_text_mode();
  EXPECT_EQ(kit::get_mode(), 3);
  EXPECT_EQ(boot_video('S'), 'S') << "a restart returns the letter passed in";
  EXPECT_EQ(kit::get_mode(), 25) << "and sets the old mode again";
  EXPECT_EQ(screen_width, 640);
  EXPECT_EQ(svga_method, 1);
}

// Copied from a DOS disk the files are upper case: found as dataset files are.
TEST_F(VideoStart, ConfigurationFilesAreFoundInAnyCase) {
  start("adapter modes 25 24 26\n");
  config.write("BOOT.TYP", "VESA\n");
  config.write("Projectr.Typ", "20 5\n");
  config.write("GIVVIDEO.TYP", "A");
  EXPECT_EQ(boot_video(0), 'A');
  EXPECT_EQ(svga_method, 1);
  EXPECT_EQ(palette_floor, 20);
}

// A FIFO would hold the open for ever; a folder reads as nothing.
TEST_F(VideoStart, AConfigurationFileThatIsNoRegularFileEndsTheRun) {
  for (const bool fifo : {true, false}) {
    start("");
    const std::string path = config.file("givvideo.typ");
    // mkfifo fails when the name already exists, so the path is cleared before either kind of
    // entry is made.
    std::filesystem::remove(path);
    if (fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directory(path);
    }
    EXPECT_EXIT(
        {
          dup2(2, 1);
          boot_video(0);
        },
        ::testing::ExitedWithCode(1),
        ::testing::HasSubstr("Configuration file '" + path + "' is not a regular file.\n"));
    std::filesystem::remove(path);
  }
}

TEST_F(VideoStart, PointerSpeedFollowsTheMode) {
  start("");
  boot_video('B');
  EXPECT_EQ(platform::pointer_state().hspeed, 5);
  EXPECT_EQ(platform::pointer_state().vspeed, 10);
  // Without this second start, boot_video('X') would count as a restart and set the old mode
  // again, so the speed for 640x480 would not be seen.
  start("");
  boot_video('X');
  EXPECT_EQ(platform::pointer_state().hspeed, 16);
}

TEST_F(VideoStart, RestoreTextModeClearsTheTextScreen) {
  start("");
  // The marked cell differs from a default TextCell in both character and attribute, so equality
  // afterwards shows that the restore wiped it.
  platform::screen().text[3][3] = {'Z', 0x4F};
  restore_text_mode();
  EXPECT_EQ(kit::get_mode(), 3);
  EXPECT_EQ(platform::screen().text[3][3], platform::TextCell{});
}

}  // namespace
