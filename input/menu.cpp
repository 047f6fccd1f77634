// The button menu. The bar saves the screen rows it covers into bar_save and an open list
// the rows under it into drop_save, one byte per pixel, and writes them back when it
// closes, so the picture underneath comes back exactly. Only the labels, frames and marks
// that change are redrawn when the highlight moves, with the pointer hidden meanwhile.
//
// The arrow keys steer from the menu's own position (where the menu last put the
// pointer), not from where the mouse has taken it since. A mouse click acts on release;
// pushing the pointer against the bar's lower limit over a button with items opens its
// list, and pushing it against the list's upper limit closes the list again.
#include "input/menu.h"

#include <algorithm>
#include <cstdlib>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/kit.h"
#include "graphics/pointer.h"
#include "graphics/screen_save.h"
#include "graphics/video.h"
#include "platform/mouse_driver.h"

void* (*menu_row_allocate)(std::size_t bytes) = std::malloc;

namespace {

constexpr int DROP_ROWS = MENU_MAX_ITEMS * 16;  // rows under the longest list
constexpr int BAR_ROWS = 16;
constexpr int MENU_POINTER_SCALE = 2;

// The colours of one call (palette indices).
struct MenuColours {
  int background, normal, highlight, disabled;
};
constexpr char CANCEL = KEY_ESC;
// The bar row a closed list leaves the pointer on: inside the bar, clear of its lower
// limit, so that the list does not open again at once.
constexpr int BAR_RETURN_ROW = 7;

struct Outcome {
  bool chosen;  // false: cancelled
  char key;
  bool shortcut = false;  // a key or the wheel of MenuShortcuts
};

std::array<std::array<std::uint8_t, 1024>, BAR_ROWS> bar_save;

// The drop_save rows of one call: taken at the start, freed on every way out.
class DropSave {
 public:
  explicit DropSave(int bytes) {
    for (int i = 0; i < DROP_ROWS; ++i) {
      rows_[i] = static_cast<std::uint8_t*>(menu_row_allocate(static_cast<std::size_t>(bytes)));
      if (rows_[i] == nullptr) fail_in_text_mode("i = %d   malloc failed\n\n", i);
    }
  }
  ~DropSave() {
    for (std::uint8_t* row : rows_) std::free(row);
  }
  DropSave(const DropSave&) = delete;
  DropSave& operator=(const DropSave&) = delete;

  std::uint8_t* row(int i) { return rows_[i]; }

 private:
  std::array<std::uint8_t*, DROP_ROWS> rows_{};
};

int count_entries(MenuTable table) {
  const int limit = std::min<int>(MENU_MAX_ENTRIES, static_cast<int>(table.size()));
  int m = 0;
  while (m < limit && table[m].label != nullptr) {
    const auto first = static_cast<unsigned char>(table[m].label[0]);
    if (first == '*' || first == 0 || first > 127) break;
    ++m;
  }
  return m;
}

int item_count(const MenuEntry& entry) {
  return std::clamp<int>(entry.count, 0, MENU_MAX_ITEMS);
}

enum class ListEnd { chosen, cancel, bar };

// One call of run_menu: the geometry of the screen at the call and the drawing colours.
class Menu {
 public:
  Menu(MenuTable table, int m, MenuColours colours, std::int16_t& menu_row, std::int16_t& menu_col,
       const MenuShortcuts& shortcuts)
      : table_(table),
        shortcuts_(shortcuts),
        m_(m),
        bw_((screen_width - 1) / 8),
        bh_(current_video_type == 'S' ? 10 : 16),
        d_(current_video_type == 'S' ? 4 : 2),
        colours_(colours),
        menu_row_(menu_row),
        menu_col_(menu_col) {}

  int bw() const { return bw_; }

  void confine_to_bar() const { kit::mouse_limits(0, m_ * bw_ - 1, 0, bh_ - 1); }

  void save_bar() const {
    for (int r = 0; r < bh_; ++r) read_row(0, screen_width - 1, r, bar_save[r].data());
  }

  void restore_bar() const {
    for (int r = 0; r < bh_; ++r) write_row(0, screen_width - 1, r, bar_save[r].data());
  }

  void draw_bar() const {
    fill_rect(colours_.background, 0, 0, m_ * bw_, bh_);
    for (int i = 0; i < m_; ++i) {
      draw_frame(i, colours_.normal);
      draw_label(i, plain_colour(table_[i].enabled));
    }
  }

  // The bar loop, leaving y, x at the pointer's current position.
  Outcome run_bar(DropSave& drop, int& y, int& x) {
    int right = 0;
    int left = 0;
    for (;;) {
      const int key = pointer_poll(right, left, y, x);
      const bool by_key = key != 0;
      if (key > 0 && key < 256 &&
          std::find(shortcuts_.keys.begin(), shortcuts_.keys.end(), static_cast<char>(key)) !=
              shortcuts_.keys.end()) {
        return {true, static_cast<char>(key), true};
      }
      if (shortcuts_.wheel && platform::pointer_state().wheel != 0) return {true, MENU_WHEEL, true};
      if (key > 255) {
        // The position an arrow sets counts in this pass, so keys typed ahead choose
        // what they point at.
        steer_bar(key);
        y = menu_row_;
        x = menu_col_;
      }
      if (left != 0 && !by_key) wait_release(0);
      if (right != 0 && !by_key) wait_release(1);

      const int e = std::clamp(x / bw_, 0, m_ - 1);
      if (e != highlighted_) move_bar_highlight(e);

      const MenuEntry& entry = table_[e];
      if (left != 0 || (entry.count > 0 && y == bh_ - 1)) {
        if (entry.count <= 0 && entry.enabled > 0) return {true, entry.key};
        if (entry.count > 0) {
          char key_chosen = 0;
          switch (run_list(drop, e, y, x, key_chosen)) {
            case ListEnd::chosen:
              return {true, key_chosen};
            case ListEnd::cancel:
              return {false, CANCEL};
            case ListEnd::bar:
              continue;
          }
        }
      }
      if (right != 0) return {false, CANCEL};
    }
  }

 private:
  // Label colours of an entry or item, drawn plain or lit.
  int plain_colour(std::int8_t enabled) const {
    return enabled > 0 ? colours_.normal : colours_.disabled;
  }
  int lit_colour(std::int8_t enabled) const {
    return enabled > 0 ? colours_.highlight : colours_.normal;
  }

  void draw_frame(int e, int colour) const {
    draw_box(e * bw_, 0, colour, bw_, bh_ - 1);
    if (table_[e].count > 0) draw_line(e * bw_, bh_ - 2, (e + 1) * bw_ - 1, bh_ - 2, colour);
  }

  void draw_label(int e, int colour) const {
    draw_text(colour, e * bw_ + 2, 2, table_[e].label, d_, GlyphTable);
  }

  void draw_item(int e, int k, int colour) const {
    draw_text(colour, e * bw_ + 2, (k + 1) * bh_ + 2, table_[e].items[k].label, d_, GlyphTable);
  }

  void steer_bar(int key) {
    int row = menu_row_;
    int col = menu_col_;
    if (key == KEY_UP) row -= bh_;
    if (key == KEY_DOWN) row += bh_;
    if (key == KEY_LEFT) col -= bw_;
    if (key == KEY_RIGHT) col += bw_;
    menu_row_ = static_cast<std::int16_t>(std::clamp(row, 0, bh_ - 1));
    menu_col_ = static_cast<std::int16_t>(std::clamp(col, 0, m_ * bw_ - 1));
    pointer_place(menu_row_, menu_col_);
  }

  void move_bar_highlight(int e) {
    const HiddenPointer hidden;
    if (highlighted_ >= 0) {
      draw_label(highlighted_, plain_colour(table_[highlighted_].enabled));
      draw_frame(highlighted_, colours_.normal);
    }
    draw_label(e, lit_colour(table_[e].enabled));
    draw_frame(e, colours_.highlight);
    highlighted_ = e;
  }

  ListEnd run_list(DropSave& drop, int e, int& y, int& x, char& key_chosen) {
    const MenuEntry& entry = table_[e];
    const int n = item_count(entry);
    const int left_col = e * bw_;
    const int right_col = (e + 1) * bw_ - 1;
    const int last_row = (n + 1) * bh_ - 1;

    {
      const HiddenPointer hidden;
      for (int r = bh_; r <= last_row; ++r) read_row(left_col, right_col, r, drop.row(r - bh_));
      draw_label(e, colours_.highlight);
      draw_frame(e, colours_.normal);
      fill_rect(colours_.background, left_col, bh_, bw_, n * bh_);
      draw_box(left_col, bh_, colours_.normal, bw_ - 1, n * bh_ - 1);
      for (int k = 0; k < n; ++k) draw_item(e, k, plain_colour(entry.items[k].enabled));

      y = bh_ + bh_ / 2;
      menu_row_ = static_cast<std::int16_t>(y);
      menu_col_ = static_cast<std::int16_t>(x);
      kit::mouse_limits(left_col, right_col, bh_, last_row);
    }
    pointer_place(y, x);

    int right = 0;
    int left = 0;
    int lit = -1;
    bool chosen = false;
    bool by_key = false;
    for (;;) {
      const int key = pointer_poll(right, left, y, x);
      by_key = key != 0;
      if (by_key) {
        int row = menu_row_;
        if (key == KEY_UP) row -= bh_;
        if (key == KEY_DOWN) row += bh_;
        menu_row_ = static_cast<std::int16_t>(std::clamp(row, bh_, last_row));
        pointer_place(menu_row_, menu_col_);
        y = menu_row_;
        x = menu_col_;
      }
      // The item under the pointer is lit before a button is judged, so that Enter
      // typed right after the list opens, or a click on a new item, takes that item.
      const int k = std::clamp(y / bh_ - 1, 0, n - 1);
      if (k != lit) {
        const HiddenPointer hidden;
        if (lit >= 0) draw_item(e, lit, plain_colour(entry.items[lit].enabled));
        draw_item(e, k, lit_colour(entry.items[k].enabled));
        lit = k;
      }
      if (left != 0 && entry.items[lit].enabled > 0) {
        chosen = true;
        key_chosen = entry.items[lit].key;
        break;
      }
      if (left != 0 && !by_key) wait_release(0);
      if (y == bh_) break;
    }

    {
      // A choice hides the pointer before its click's release is awaited.
      const HiddenPointer hidden;
      if (chosen && !by_key) wait_release(0);
      confine_to_bar();
      y = BAR_RETURN_ROW;
      menu_row_ = BAR_RETURN_ROW;
      pointer_place(y, x);
      for (int r = bh_; r <= last_row; ++r) write_row(left_col, right_col, r, drop.row(r - bh_));
    }
    if (chosen) return ListEnd::chosen;
    if (right != 0) return ListEnd::cancel;
    return ListEnd::bar;
  }

  MenuTable table_;
  const MenuShortcuts& shortcuts_;
  int m_;   // entries
  int bw_;  // button width, pixels
  int bh_;  // button height, pixels
  int d_;   // text divisor
  MenuColours colours_;
  std::int16_t& menu_row_;  // the menu's own position, pixels
  std::int16_t& menu_col_;
  int highlighted_ = -1;  // entry drawn highlighted, -1 for none
};

}  // namespace

char run_menu(MenuTable table, int background, int normal, int highlight, int disabled, int xmin,
              int xmax, int ymin, int ymax, int return_row, int return_col, std::int16_t& menu_row,
              std::int16_t& menu_col) {
  return run_menu(table, background, normal, highlight, disabled, xmin, xmax, ymin, ymax,
                  return_row, return_col, menu_row, menu_col, MenuShortcuts{});
}

char run_menu(MenuTable table, int background, int normal, int highlight, int disabled, int xmin,
              int xmax, int ymin, int ymax, int return_row, int return_col, std::int16_t& menu_row,
              std::int16_t& menu_col, const MenuShortcuts& shortcuts) {
  if (has_mouse != 0) clear_releases();
  const int m = count_entries(table);
  Menu menu(table, m, {background, normal, highlight, disabled}, menu_row, menu_col, shortcuts);
  DropSave drop(menu.bw() + 1);
  const ScopedPointerScale menu_scale(MENU_POINTER_SCALE);
  if (m == 0) return CANCEL;
  if (has_mouse != 0) {
    menu.confine_to_bar();
    pointer_place(menu_row, menu_col);
  }
  menu.save_bar();
  menu.draw_bar();

  int y = menu_row;
  int x = menu_col;
  Outcome outcome{};
  {
    const ShownPointer shown;
    pointer_place(menu_row, menu_col);
    outcome = menu.run_bar(drop, y, x);
  }
  menu.restore_bar();
  if (has_mouse != 0) kit::mouse_limits(xmin, xmax, ymin, ymax);
  menu_row = static_cast<std::int16_t>(y);
  menu_col = static_cast<std::int16_t>(x);
  if (!outcome.chosen) kit::mouse_limits(0, screen_width, 0, screen_height);
  // A shortcut leaves the pointer where the user has it: the menu comes straight back.
  if (has_mouse != 0 && !outcome.shortcut) pointer_place(return_row, return_col);
  return outcome.chosen ? outcome.key : CANCEL;
}
