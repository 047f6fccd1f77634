/*
 * Draws the map on the emulated screen, lays a mark over it for each finding near the screen, adds
 * a legend and saves the screen as a PNG in the staged output. The screen is shared state, so the
 * order matters: mode, palette and map first, then the marks, then the legend, which covers what
 * lies under it. The legend draws its symbols with the same function as the map, so the two cannot
 * differ.
 */
#include "report/report_png.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/kit.h"
#include "graphics/palette.h"
#include "host/staged_output.h"
#include "mapdraw/map_display.h"
#include "platform/snapshot.h"

namespace {

constexpr int LEGEND_BACKGROUND = 0;
constexpr int DIVISOR = 2;  // half-size text, 12 rows high
// Text 12 rows high leaves 3 free rows between one legend line and the next.
constexpr int LEGEND_ROW = 15;

// Marks about 11 pixels across, two pixels thick, so they show over the contours; each
// kind its own shape as well as its colour.
void mark(FindingKind kind, int x, int y) {
  // The table is indexed by the kind's number, so its colours must stay in the order of
  // FindingKind.
  const int c = MARK_COLOURS[static_cast<int>(kind)];
  switch (kind) {
    // Two nested outlines, 11 and 9 pixels wide around the same centre, make one frame two pixels
    // thick.
    case FindingKind::overshoot:
      draw_box(x - 5, y - 5, c, 11, 11);
      draw_box(x - 4, y - 4, c, 9, 9);
      break;
    case FindingKind::level_jump:
      fill_rect(c, x - 5, y - 1, 11, 2);
      fill_rect(c, x - 1, y - 5, 2, 11);
      break;
    case FindingKind::wrong_level:
      fill_rect(c, x - 5, y - 1, 11, 3);
      break;
    case FindingKind::open_end:
      fill_rect(c, x - 3, y - 3, 7, 7);
      break;
    case FindingKind::crossing:
    case FindingKind::self_intersection:
      // The second pass, one pixel to the right, thickens the strokes. Both kinds get this X, and
      // their colour tells them apart.
      for (int d = 0; d < 2; ++d) {
        draw_line(x - 5 + d, y - 5, x + 5 + d, y + 5, c);
        draw_line(x - 5 + d, y + 5, x + 5 + d, y - 5, c);
      }
      break;
    case FindingKind::duplicate:
      draw_box(x - 3, y - 3, c, 7, 7);
      draw_box(x - 2, y - 2, c, 5, 5);
      break;
    case FindingKind::spike:
      draw_line(x - 5, y + 4, x, y - 5, c);
      draw_line(x, y - 5, x + 5, y + 4, c);
      draw_line(x - 5, y + 4, x + 5, y + 4, c);
      break;
  }
}

void legend(const FindingList& found, unsigned shown) {
  int rows = 0;
  // Counts the kinds asked for, including those without findings, which get a line with a count of
  // 0.
  for (int k = 0; k < FINDING_KINDS; ++k) rows += (shown >> k & 1u) != 0;
  if (rows == 0) return;
  // The height follows the rows: three kinds give 6 + 45 = 51 pixels from y = 2, and the third
  // line's text takes rows 35 to 46.
  fill_rect(LEGEND_BACKGROUND, 2, 2, 196, 6 + LEGEND_ROW * rows);
  int row = 0;
  for (int k = 0; k < FINDING_KINDS; ++k) {
    if ((shown >> k & 1u) == 0) continue;
    const auto kind = static_cast<FindingKind>(k);
    // The row advances only for kinds that are shown, so a kind left out leaves no gap.
    const int y = 5 + LEGEND_ROW * row++;
    mark(kind, 12, y + 6);
    std::string name(kind_name(kind));
    for (char& ch : name) ch = ch == '_' ? ' ' : ch;
    char text[48];
    std::snprintf(text, sizeof text, "%-17s %d", name.c_str(), found.count(kind));
    draw_text(MARK_COLOURS[k], 26, y, text, DIVISOR, GlyphTable);
  }
}

}  // namespace

void check_report_png(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes of a non-ASCII name can be. Lowering the case lets .PNG pass as well.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".png") {
    throw std::runtime_error("cannot write '" + path + "': the map is written as a .png");
  }
}

void stage_report_png(host::StagedOutput& staged, const std::string& base, const ReportView& view,
                      const FindingList& found, unsigned shown) {
  kit::set_mode(view.mode);
  load_system_palette();
  draw_map(view.frame, base);
  // The list is walked twice, and each finding is drawn in exactly one of the passes.
  for (const bool many : {true, false}) {
    for (const Finding& f : found.items) {
      if ((f.kind == FindingKind::overshoot) != many) continue;
      // The margin of 16 pixels is wider than a mark's reach of at most 6, so a mark centred just
      // off the screen still shows the part that falls inside.
      std::int32_t x = 0, y = 0;
      // Marks near the screen only: a far one's corners would not fit in an int.
      if (frame_pixel(view.frame, static_cast<float>(f.lat), static_cast<float>(f.lon), x, y) &&
          x > -16 && y > -16 && x < view.width + 16 && y < view.height + 16)
        mark(f.kind, x, y);
    }
  }
  legend(found, shown);
  const std::filesystem::path file = staged.path(staged.target().filename().string());
  std::string error;
  if (!platform::write_snapshot(file.string(), error)) {
    throw std::runtime_error("cannot write '" + staged.target().string() + "'");
  }
}
