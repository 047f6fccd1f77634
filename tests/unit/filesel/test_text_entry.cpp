/*
 * Scripted key presses drive enter_text on a headless 640 x 480 screen, and the result, the text
 * and the whole framebuffer are compared with what they should be. A test first calls start, which
 * loads the script and paints a picture, then run_box, which opens the box and returns once it
 * closes. The expected screen is the same picture, redrawn by open_box with the box on top where
 * it should still show. These steps share platform::screen(), so their order matters. The Alt+F
 * tests do the same in a child process and get their findings back through a printed RESULT line.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "filesel/text_entry.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/kit.h"
#include "graphics/palette.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/screen_state.h"
#include "tests/support/png_read.h"
#include "tests/support/run_child.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int BX = 20, BY = 30, BW = 100, BH = 47;  // the box in these tests

using Screen = std::vector<std::uint8_t>;

Screen framebuffer() {
  const auto& fb = platform::screen().fb;
  return {fb.begin(), fb.begin() + screen_width * screen_height};
}

void put_screen(const Screen& s) {
  std::copy(s.begin(), s.end(), platform::screen().fb.begin());
}

// 640 x 480 graphics of varied colours, the keyboard driven by the script.
Screen start(const std::string& script) {
  // The idle line is appended directly, so a script must end in a newline or its last command
  // would run into it.
  platform::use_headless(script + "idle 1000\n");
  // start is called many times in one process, so this flag is cleared before each boot_video.
  adapter_started = 0;
  boot_video('X');
  has_mouse = 4;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      // The values run from 16 to 215, so colours 0 and 4, which the box and its text use, never
      // occur in the picture. At x = 639, y = 479 the sum is 1597, the remainder 197 and the
      // colour 213.
      platform::screen().row(y)[x] = static_cast<std::uint8_t>(16 + (x + 2 * y) % 200);
    }
  }
  return framebuffer();
}

struct Entry {
  int result;
  std::string text;
};

Entry run_box(int save, int restore, int colour, int x = BX) {
  // One byte for each pixel of the box, 100 * 47 = 4700, so a box of another size needs another
  // area.
  std::array<std::uint8_t, BW * BH> save_area{};
  char text[TEXT_ENTRY_SIZE];
  // The buffer starts with no terminator. The string built from it below ends at the first zero
  // byte, so enter_text has to write one even when nothing was typed.
  std::fill(std::begin(text), std::end(text), '#');
  const int result = enter_text(text, save_area.data(), "Scale", "0 to 1", x, BY, BW, BH, save,
                                restore, GlyphTable, colour);
  return {result, text};
}

// What the open box shows over the picture: the rectangle in colour 0 (when saved), the
// labels, the typed line and the blanked cell at the cursor.
Screen open_box(const Screen& picture, const std::string& typed, int colour, bool saved = true) {
  // This overwrites the live screen, so a caller must copy the result of run_box with
  // framebuffer() before it calls open_box.
  put_screen(picture);
  if (saved) fill_rect(0, BX, BY, BW, BH);
  draw_text(colour, BX + 2, BY + 1, "Scale", 2, GlyphTable);
  draw_text(colour, BX + 2, BY + 16, "0 to 1", 2, GlyphTable);
  // The strip is one cell longer than the text, for the cursor: "0.5" gives 7 * 4 = 28 pixels.
  fill_rect(0, BX, BY + 31, 7 * static_cast<int>(typed.size() + 1), 15);
  draw_text(colour, BX, BY + 32, typed.c_str(), 2, GlyphTable);
  return framebuffer();
}

TEST(TextEntry, EnterFirstReturnsNothingAndPutsTheScreenBack) {
  const Screen picture = start("key Enter\n");
  const Entry e = run_box(1, 1, 4);
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.text, "");
  EXPECT_EQ(framebuffer(), picture);
}

TEST(TextEntry, ShowsLabelsAndTypedLineThenRestores) {
  TempDir dir;
  const std::string shot = dir.file("open.png");
  // The snap comes before Enter because the box has to be open in the image; Enter then restores
  // the picture.
  const Screen picture = start("key 0\nkey .\nkey 5\nsnap " + shot + "\nkey Enter\n");
  const Entry e = run_box(1, 1, 4);
  EXPECT_EQ(e.result, 3);
  EXPECT_EQ(e.text, "0.5");
  EXPECT_EQ(framebuffer(), picture);

  const IndexedImage img = read_indexed_png(shot);
  ASSERT_EQ(img.width, 640);
  EXPECT_EQ(img.pixels, open_box(picture, "0.5", 4));
}

TEST(TextEntry, KeysAndWhatTheyType) {
  struct Case {
    const char* script;
    const char* text;
  } cases[] = {
      {"key Backspace\ntype x\n", "x"},  // nothing to take back
      {"type abc\nkey Backspace\nkey Backspace\ntype d\n", "ad"},
      {"type a~b\n", "ab"},                                    // '~' types nothing
      {"type a\nkey \x7f\ntype b\n", "ab"},                    // nor does 127
      {"type a\nkey Tab\ntype b\n", "ab"},                     // other control codes neither
      {"type a\nkey Up\nkey F1\nkey Del\ntype b\n", "a   b"},  // extended keys: a space
      {"type {|}\n", "{|}"},
  };
  for (const auto& c : cases) {
    const Screen picture = start(std::string(c.script) + "key Enter\n");
    const Entry e = run_box(1, 1, 4);
    EXPECT_EQ(e.text, c.text) << c.script;
    // The result counts the characters kept. "a   b" gives 5, since Up, F1 and Del add one space
    // each.
    EXPECT_EQ(e.result, static_cast<int>(std::string(c.text).size())) << c.script;
    EXPECT_EQ(framebuffer(), picture) << c.script;
  }
}

TEST(TextEntry, BackspaceBlanksTheCell) {
  TempDir dir;
  const std::string shot = dir.file("open.png");
  const Screen picture =
      start("key x\nkey y\nkey z\nkey Backspace\nsnap " + shot + "\nkey Enter\n");
  run_box(1, 1, 4);
  // For "xy" the strip is 7 * 3 = 21 pixels wide and takes in the third cell, where z was drawn
  // and taken back.
  EXPECT_EQ(read_indexed_png(shot).pixels, open_box(picture, "xy", 4));
}

TEST(TextEntry, KeepsAtMost99Characters) {
  std::string typed;
  for (int i = 0; i < 105; ++i) typed += static_cast<char>('a' + i % 26);
  start("type " + typed + "\nkey Enter\n");
  const Entry e = run_box(1, 1, 4);
  // Of the 105 letters the last six are dropped, so the text ends in 'u', the letter for i = 98.
  EXPECT_EQ(e.result, 99);
  EXPECT_EQ(e.text, typed.substr(0, 99));
}

TEST(TextEntry, EscKeepsTheTypedTextAndReturnsNothing) {
  const Screen picture = start("type 12\nkey Esc\n");
  const Entry e = run_box(1, 1, 4);
  // An empty line ended with Enter gives 0 as well, so the result alone does not show that Esc was
  // pressed.
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.text, "12");
  EXPECT_EQ(framebuffer(), picture);
}

TEST(TextEntry, WithoutRestoreTheBoxStays) {
  for (const char* end : {"Enter", "Esc"}) {
    const Screen picture = start(std::string("type 7\nkey ") + end + "\n");
    run_box(1, 0, 4);
    // The copy is taken in a statement of its own because open_box repaints the screen and the
    // order in which macro arguments are evaluated is not fixed.
    const Screen got = framebuffer();
    EXPECT_EQ(got, open_box(picture, "7", 4)) << end;
  }
}

TEST(TextEntry, WithoutSaveTheBoxIsDrawnOverThePicture) {
  const Screen picture = start("type 7\nkey Enter\n");
  run_box(0, 0, 4);
  const Screen got = framebuffer();
  // With save at 0 the rectangle is not cleared first, so the picture shows between the letters;
  // the last argument leaves out that fill.
  EXPECT_EQ(got, open_box(picture, "7", 4, false));
}

TEST(TextEntry, ColourOutsideThePaletteDrawsIn191) {
  // -1 and 256 lie just outside 0..255 on either side.
  for (int colour : {-1, 256, 300}) {
    const Screen picture = start("type 5\nkey Enter\n");
    run_box(1, 0, colour);
    const Screen got = framebuffer();
    EXPECT_EQ(got, open_box(picture, "5", 191)) << colour;
  }
}

TEST(TextEntry, TextBeyondTheBoxStaysAfterItCloses) {
  const std::string typed = "0123456789abcdef";  // the 15th character starts past the box
  const Screen picture = start("type " + typed + "\nkey Enter\n");
  EXPECT_EQ(run_box(1, 1, 4).result, 16);
  const Screen got = framebuffer();
  Screen want = open_box(picture, typed, 4);
  // Closing puts back just the 100 x 47 rectangle. Sixteen characters take 112 pixels and the
  // strip 119, so what lies right of the box stays as it was drawn.
  for (int y = BY; y < BY + BH; ++y) {
    for (int x = BX; x < BX + BW; ++x) want[y * 640 + x] = picture[y * 640 + x];
  }
  EXPECT_EQ(got, want);
  bool drawn_outside = false;
  // This guards the comparison above: some pixel of colour 4 must lie between x = 120 and 131, or
  // no text would have reached past the box. The picture has no colour 4 of its own.
  for (int x = BX + BW; x < BX + 7 * 16; ++x) drawn_outside |= want[(BY + 33) * 640 + x] == 4;
  EXPECT_TRUE(drawn_outside);
}

// Alt+F leaves graphics, so it runs in a child; the child reports what it saw.
struct AltF {
  int result;
  int mode;
  bool palette_loaded;
  bool key_left;
  std::string printed;
};

AltF run_alt_f(const std::string& script, const std::vector<std::string>& files) {
  TempDir dir;
  for (const std::string& f : files) dir.write(f, "x");
  const ChildResult child = run_child([&] {
    ScopedCwd cwd(dir.path());
    start(script);
    // The palette is filled with a marker colour. After the box closes, the palette is copied and
    // load_system_palette is called; the two match only if the system palette was already in
    // place.
    for (auto& rgb : platform::screen().dac) rgb = {1, 2, 3};
    const Entry e = run_box(1, 1, 4);
    const auto dac = platform::screen().dac;
    load_system_palette();
    const bool loaded = dac == platform::screen().dac;
    std::printf("\nRESULT %d %d %d %d\n", e.result, kit::get_mode(), loaded ? 1 : 0,
                platform::keys_queued() ? 1 : 0);
  });
  // If the child prints no RESULT line, result and mode stay at -1 and the tests fail, with the
  // child's whole output kept in printed.
  AltF out{-1, -1, false, false, child.out};
  const std::size_t at = child.out.rfind("RESULT ");
  if (at != std::string::npos) {
    int loaded = 0, left = 0;
    std::sscanf(child.out.c_str() + at, "RESULT %d %d %d %d", &out.result, &out.mode, &loaded,
                &left);
    out.palette_loaded = loaded == 1;
    out.key_left = left == 1;
    out.printed = child.out.substr(0, at);
  }
  return out;
}

constexpr const char* NO_FILE = "No file chosen.  HIT ANY KEY TO CONTINUE!\n\n";

TEST(TextEntry, AltFChoosingTheFirstFileReturnsZeroWithoutMessage) {
  const AltF r = run_alt_f("key Alt+F\nidle 20\nkey Enter\n", {"a.atr", "b.atr"});
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.mode, 25);
  EXPECT_TRUE(r.palette_loaded);
  // Result 0 is the first file's position and also means that nothing was chosen; the message
  // tells the two apart.
  EXPECT_EQ(r.printed.find(NO_FILE), std::string::npos);
}

TEST(TextEntry, AltFUsesTheTypedPatternAndReturnsThePosition) {
  // Only the two .dat names match "*.dat"; the second of them is chosen.
  const AltF r = run_alt_f("type *.dat\nkey Alt+F\nidle 20\nkey Down\nidle 5\nkey Enter\n",
                           {"a.atr", "b.dat", "c.dat", "d.atr"});
  // The position counts matching names: b.dat is 0 and c.dat is 1. Counted among all four files,
  // c.dat would be 2.
  EXPECT_EQ(r.result, 1) << r.printed;
  EXPECT_EQ(r.mode, 25);
  EXPECT_TRUE(r.palette_loaded);
}

TEST(TextEntry, AltFWithNothingChosenWaitsForAKey) {
  const AltF r = run_alt_f("type *.zzz\nkey Alt+F\nidle 5\nkey Up\n", {"a.atr"});
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.mode, 25);
  EXPECT_TRUE(r.palette_loaded);
  EXPECT_NE(r.printed.find(NO_FILE), std::string::npos) << r.printed;
  EXPECT_FALSE(r.key_left) << "both codes of the extended key are taken";
}

}  // namespace
