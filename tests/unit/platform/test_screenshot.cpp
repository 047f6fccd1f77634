/*
 * The tests give each case a temporary home folder and then ask where pictures go, what they are
 * called and what is in them. The fixture points HOME there and clears XDG_CONFIG_HOME before a
 * test, so the folder lookup depends only on what the test sets up. The saving tests first start
 * the headless platform and set a graphics mode, since the picture is taken from that screen. They
 * read the written files back to check them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "graphics/kit.h"
#include "platform/headless.h"
#include "platform/screenshot.h"
#include "platform/snapshot.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// HOME and XDG_CONFIG_HOME for one test, put back afterwards.
class UserFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset variable is kept as nullopt, apart from one set to an empty string, so TearDown can
    // tell which to unset. The value is copied because a later setenv may invalidate the pointer
    // getenv returned.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
  }
  void user_dirs(const std::string& line) {
    std::filesystem::create_directories(home.file(".config"));
    home.write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n" + line + "\n");
  }
  TempDir home;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The steps build on each other: folders made earlier stay, so each expectation shows which of the
// existing candidates wins.
TEST_F(UserFolders, PicturesFolderAsXdgUserDirReadsIt) {
  EXPECT_EQ(pictures_folder(), ".") << "nothing set up: the current folder";
  std::filesystem::create_directories(home.file("Pictures"));
  EXPECT_EQ(pictures_folder(), home.file("Pictures"));
  user_dirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"");
  EXPECT_EQ(pictures_folder(), home.file("Pictures")) << "a folder that does not exist";
  std::filesystem::create_directories(home.file("Bilder"));
  EXPECT_EQ(pictures_folder(), home.file("Bilder"));
  TempDir elsewhere;
  user_dirs("XDG_PICTURES_DIR=\"" + elsewhere.path().string() + "\"");
  EXPECT_EQ(pictures_folder(), elsewhere.path().string()) << "an absolute path";
  user_dirs("XDG_PICTURES_DIR=\"relative/path\"");
  EXPECT_EQ(pictures_folder(), home.file("Pictures")) << "neither $HOME/ nor absolute";
  // The file under home still holds the relative path, which would give Pictures. Getting Bilder
  // shows that the other file was read, while $HOME in it still means the home folder.
  setenv("XDG_CONFIG_HOME", elsewhere.path().c_str(), 1);
  elsewhere.write("user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(pictures_folder(), home.file("Bilder")) << "XDG_CONFIG_HOME names the file's folder";
}

TEST_F(UserFolders, TheScreenGoesThereAsSnapWritesItAndNeverOverAnother) {
  std::filesystem::create_directories(home.file("Pictures"));
  use_headless("idle 1\n");
  kit::set_mode(19);
  kit::set_colour(9);
  kit::point(5, 6);
  // The name carries local time, so the zone is fixed: 1797757200 is 09:00:00 on 20 December 2026
  // in UTC. The data/ part of the dataset path is left out of the name.
  setenv("TZ", "UTC", 1);
  EXPECT_EQ(screenshot_name("data/SURVEY", 1797757200), "isocheck-SURVEY-20261220-090000.png");
  std::string error;
  const std::string a = save_screenshot("data/SURVEY", error);
  const std::string b = save_screenshot("data/SURVEY", error);
  ASSERT_FALSE(a.empty()) << error;
  ASSERT_FALSE(b.empty()) << error;
  EXPECT_EQ(a.rfind(home.file("Pictures/isocheck-SURVEY-"), 0), 0u) << a;
  EXPECT_NE(a, b);
  // Dropping the four characters of .png from a and adding -2.png gives the name expected within
  // one second. If the clock ticked between the two calls, b has its own time and no number.
  EXPECT_TRUE(b == a.substr(0, a.size() - 4) + "-2.png" || b.find("-2.png") == std::string::npos)
      << "the same second numbers the second picture: " << b;
  std::string why;
  ASSERT_TRUE(write_snapshot(home.file("snap.png"), why)) << why;
  EXPECT_TRUE(file_contents(a) == file_contents(home.file("snap.png")));
  EXPECT_TRUE(file_contents(b) == file_contents(home.file("snap.png")));
  for (const auto& e : std::filesystem::directory_iterator(home.file("Pictures"))) {
    EXPECT_NE(e.path().extension(), ".part") << "no partial file left";
  }
  unsetenv("TZ");
}

TEST_F(UserFolders, TheStripGoesBesideTheScreen) {
  std::filesystem::create_directories(home.file("Pictures"));
  use_headless("idle 1\n");
  kit::set_mode(19);
  // Six pixels as 0xAARRGGBB, row by row, three wide and two high.
  const std::vector<std::uint32_t> strip{0xFF202428, 0xFFF0F0F0, 0xFF202428,
                                         0xFF440154, 0xFF202428, 0xFFFDE725};
  std::string error;
  const std::string path = save_screenshot("SURVEY", error, {strip.data(), 3, 2});
  ASSERT_FALSE(path.empty()) << error;
  const IndexedImage shown = read_indexed_png(path.substr(0, path.size() - 4) + "-status.png");
  ASSERT_EQ(shown.width, 3);
  ASSERT_EQ(shown.height, 2);
  for (int i = 0; i < 6; ++i) {
    const std::uint32_t c = strip[i];
    // The casts keep the low eight bits of each shift, so 0xFF440154 becomes {0x44, 0x01, 0x54};
    // the top byte is not compared.
    EXPECT_EQ(shown.palette[shown.pixels[i]],
              (std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(c >> 16),
                                           static_cast<std::uint8_t>(c >> 8),
                                           static_cast<std::uint8_t>(c)}))
        << i;
  }
  EXPECT_EQ(read_indexed_png(path).width, 320) << "and the screen itself";
}

TEST_F(UserFolders, AFolderThatCannotBeWrittenSaysWhy) {
  user_dirs("XDG_PICTURES_DIR=\"/proc\"");  // a folder where nobody, root neither, makes files
  use_headless("idle 1\n");
  kit::set_mode(19);
  std::string error;
  EXPECT_EQ(save_screenshot("SURVEY", error), "");
  // Only the start is compared, because the rest of the name holds the current time.
  EXPECT_EQ(error.rfind("cannot write /proc/isocheck-SURVEY-", 0), 0u) << error;
}

}  // namespace
}  // namespace platform
