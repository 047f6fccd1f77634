// The file chooser. The list box follows the pointer's row: moving onto a frame row
// scrolls the list one line (the pointer is put back onto the list), and the arrow keys
// move the pointer one row, so keys and mouse act alike. A redraw after a move rewrites
// two lines; a scroll moves the window's rows and writes one line.
#include "filesel/file_chooser.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "filesel/text_screen.h"
#include "graphics/pointer.h"
#include "platform/console.h"
#include "platform/dos_search.h"
#include "platform/keyboard.h"

std::array<FileEntry, MAX_FILES> file_table;
std::array<std::int16_t, MAX_FILES> file_order;
std::array<std::string, MAX_FILES> display_lines;
std::string last_pattern;
std::int16_t last_choice = 0;

namespace {

constexpr std::uint8_t TITLE_ATTR = 0x4F;
constexpr std::uint8_t FRAME_ATTR = 0x71;
constexpr std::uint8_t LIST_ATTR = 0x70;
constexpr std::uint8_t HIGHLIGHT_ATTR = 0x1F;
constexpr std::uint8_t FOOTER_ATTR = 0x47;
constexpr std::uint8_t FREED_ATTR = 0x03;

constexpr int BOX_LEFT = 40, BOX_TOP = 1, BOX_WIDTH = 40, BOX_HEIGHT = 21;  // cells
constexpr int LIST_POINTER_SCALE = 8;  // mouse driver units per text cell

constexpr const char* FOOTER = " 'Esc'=Quit  'Enter'=Choose file";

bool same_ignoring_case(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Everything up to and including the last separator; a leading one counts too, so a
// pattern in the root ("\*.ATR") gives a path that names the chosen file.
std::string directory_part(const std::string& pattern) {
  const std::size_t sep = pattern.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : pattern.substr(0, sep + 1);
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The lines the list box shows: `visible` of them from position `first`, the one at
// `selected` highlighted.
struct ListWindow {
  int first = 0, visible = 0, selected = 0;

  // Opens on `selected`, as near the middle as the ends of a list of `count` allow.
  static ListWindow opened_on(int selected, int visible, int count) {
    ListWindow w{std::max(selected - visible / 2, 0), visible, selected};
    if (w.last() > count - 1) w.first = count - visible;
    return w;
  }

  int last() const { return first + visible - 1; }

  // Brings position p into the window; returns the rows its lines moved up (negative:
  // down), 0 when p was shown already. The selection stays the caller's to move.
  int scroll_to(int p) {
    int moved = 0;
    if (p > last()) moved = p - last();
    if (p < first) moved = p - first;
    first += moved;
    return moved;
  }
};

void wait_for_any_key() {
  if (platform::read_key() == 0) platform::read_key();  // an extended key is one press
}

}  // namespace

std::string format_display_line(const FileEntry& entry) {
  const std::size_t dot = entry.name.find('.');
  const std::string stem = entry.name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : entry.name.substr(dot + 1);
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "%9ld %2d/%02d/%2d %02d%02d  ",
                static_cast<long>(entry.size), (entry.date >> 5) & 0x0F, entry.date & 0x1F,
                (entry.date >> 9) + 80, entry.time >> 11, (entry.time >> 5) & 0x3F);
  std::string line = padded(stem, 8) + ' ' + padded(extension, 3) + numbers;
  if (line.size() > DISPLAY_WIDTH) line.resize(DISPLAY_WIDTH);
  return line;
}

int search_files(const std::string& pattern) {
  std::string search = pattern.empty() ? "*.*" : pattern;
  if (search.find('.') == std::string::npos) search += ".*";

  int count = 0;
  platform::DosSearch dir;
  platform::DosFileInfo found;
  for (bool more = platform::dos_find_first(search, dir, found); more;
       more = platform::dos_find_next(dir, found)) {
    if (count == MAX_FILES) break;
    if (found.size < 0 || found.size > std::numeric_limits<std::int32_t>::max()) continue;
    file_table[count++] = {found.name, static_cast<std::int32_t>(found.size), found.date,
                           found.time};
  }

  if (count == MAX_FILES) {
    platform::console_printf("\nWarning -- There are more than %d files\n\n", MAX_FILES);
    platform::console_printf("HIT ANY KEY TO CONTINUE.\n");
    wait_for_any_key();
  }
  return count;
}

int select_from_list(int left, int top, int width, int height, int count, std::string& result) {
  result.clear();
  if (count <= 0) return -1;
  const int right = left + width - 1;
  int bottom = top + height - 1;
  int visible = height - 2;
  // A remembered choice beyond a list that has since shrunk opens on its last line.
  const int opened_on = std::clamp<int>(last_choice, 0, count - 1);

  const ScopedPointerScale list_scale(LIST_POINTER_SCALE);
  clear_releases();

  if (count < visible) {
    visible = count;
    bottom = top + count + 1;
  }
  ListWindow list = ListWindow::opened_on(opened_on, visible, count);

  clear_text_window(left, right, top + 1, bottom + 2, LIST_ATTR);
  draw_double_frame(left, right, top, bottom, FRAME_ATTR);
  put_text(left, bottom + 2, width, FOOTER_ATTR, FOOTER);

  pointer_xrange(left + 1, right - 1);
  pointer_yrange(top, bottom);

  int right_button = 0, left_button = 0, row = 0, column = 0;
  pointer_poll(right_button, left_button, row, column);

  auto show_line = [&](int position, std::uint8_t attribute) {
    put_text(left + 1, top + 1 + position - list.first, width - 2, attribute,
             display_lines[position]);
  };
  for (int k = 0; k < visible; ++k) {
    const int position = list.first + k;
    show_line(position, position == list.selected ? HIGHLIGHT_ATTR : LIST_ATTR);
  }
  int last_row = top + 1 + list.selected - list.first;
  pointer_place(last_row, column);

  for (;;) {
    const int key = pointer_poll(right_button, left_button, row, column);
    if (key != 0) {
      if (key == KEY_UP) --row;
      if (key == KEY_DOWN) ++row;
      row = std::clamp(row, top, bottom);  // where the driver keeps the pointer
      pointer_place(row, column);
    } else {
      if (left_button) wait_release(0);
      if (right_button) wait_release(1);
    }

    if (row != last_row || row == top || row == bottom) {
      last_row = row;
      const int p = std::clamp(row - top - 1 + list.first, 0, count - 1);
      if (p != list.selected) {
        show_line(list.selected, LIST_ATTR);
        const int scrolled = list.scroll_to(p);
        if (scrolled != 0) {
          // The lines move one row; the pointer goes back onto the list.
          scroll_text_window(scrolled > 0 ? ScrollDirection::up : ScrollDirection::down, 1,
                             left + 1, right - 1, top + 1, bottom - 1, FREED_ATTR);
          pointer_place(row - scrolled, column);
        }
        show_line(p, HIGHLIGHT_ATTR);
        list.selected = p;
      }
    }

    if (left_button || right_button) {
      clear_text_window(left, right, top - 1, bottom + 2, FREED_ATTR);
      if (right_button) return -1;
      result = display_lines[list.selected];
      return list.selected;
    }
  }
}

int choose_file(const std::string& pattern, std::string& result) {
  result.clear();
  if (!same_ignoring_case(pattern, last_pattern)) {
    last_pattern = pattern;
    last_choice = 0;
  }
  const std::string directory = directory_part(pattern);

  const int count = search_files(pattern);
  if (count == MAX_FILES || count == 0) {
    last_choice = 0;
    return -1;
  }

  for (int i = 0; i < count; ++i) file_order[i] = static_cast<std::int16_t>(i);
  std::stable_sort(file_order.begin(), file_order.begin() + count,
                   [](std::int16_t a, std::int16_t b) {
                     return file_table[a].name < file_table[b].name;  // unsigned bytes
                   });
  for (int i = 0; i < count; ++i) display_lines[i] = format_display_line(file_table[file_order[i]]);

  clear_text_window(BOX_LEFT, BOX_LEFT + BOX_WIDTH - 1, 0, 0, LIST_ATTR);
  put_text(BOX_LEFT, 0, DISPLAY_WIDTH, TITLE_ATTR, " " + pattern);

  const int position = select_from_list(BOX_LEFT, BOX_TOP, BOX_WIDTH, BOX_HEIGHT, count, result);
  if (position < 0) {
    last_choice = 0;
    result.clear();
    return -1;
  }
  result = directory + file_table[file_order[position]].name;
  last_choice = static_cast<std::int16_t>(position);
  return position;
}
