// The box reads the keyboard only; the mouse plays no part in it. Typed characters are
// drawn at half size on a 7-pixel pitch; the cell under the cursor is blanked before
// every key takes effect.
#include "filesel/text_entry.h"

#include <string>

#include "filesel/file_chooser.h"
#include "graphics/draw.h"
#include "graphics/palette.h"
#include "graphics/screen_save.h"
#include "graphics/video.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

constexpr int DIVISOR = 2;
constexpr int PITCH = 7;  // pixels per character at half size
constexpr int CELL_HEIGHT = 15;
constexpr int MAX_TYPED = TEXT_ENTRY_SIZE - 1;
constexpr int ALT_F = platform::letter_scan_code('f');

void start_graphics_again() {
  boot_video(current_video_type);
  load_system_palette();
}

// Text mode, the file chooser on the typed pattern, graphics again.
int choose_from_typed(const char* typed) {
  restore_text_mode();
  std::string chosen;  // only the position matters to the caller
  const int position = choose_file(typed, chosen);
  if (position >= 0) {
    start_graphics_again();
    return position;
  }
  platform::console_write("No file chosen.  HIT ANY KEY TO CONTINUE!\n\n");
  if (platform::read_key() == 0) platform::read_key();  // an extended key is one press
  start_graphics_again();
  return 0;
}

}  // namespace

int enter_text(char* text, std::uint8_t* save_area, const char* label1, const char* label2, int x,
               int y, int width, int height, int save, int restore, const GlyphSet& glyphs,
               int colour) {
  if (colour < 0 || colour > 255) colour = 191;
  if (save == 1) save_rect(0, save_area, x, y, width, height);
  draw_text(colour, x + 2, y + 1, label1, DIVISOR, glyphs);
  draw_text(colour, x + 2, y + 16, label2, DIVISOR, glyphs);

  int count = 0;
  int cursor = x;
  text[0] = '\0';
  for (;;) {
    int key = platform::read_key();
    if (key == platform::CHAR_ESC) {
      text[count] = '\0';
      if (restore == 1) restore_rect(save_area, x, y, width, height);
      return 0;
    }
    if (key == 0) {
      if (platform::read_key() == ALT_F) {
        text[count] = '\0';
        return choose_from_typed(text);
      }
      key = ' ';
    }
    fill_rect(0, cursor, y + 31, PITCH, CELL_HEIGHT);
    if (key >= 32 && key <= 125) {
      if (count < MAX_TYPED) {
        text[count] = static_cast<char>(key);
        const char one[2] = {static_cast<char>(key), '\0'};
        draw_text(colour, cursor, y + 32, one, DIVISOR, glyphs);
        ++count;
        cursor += PITCH;
      }
    } else if (key == platform::CHAR_BACKSPACE && count > 0) {
      --count;
      cursor -= PITCH;
      fill_rect(0, cursor, y + 31, PITCH, CELL_HEIGHT);
    } else if (key == platform::CHAR_ENTER) {
      text[count] = '\0';
      if (restore == 1) restore_rect(save_area, x, y, width, height);
      return count;
    }
  }
}
