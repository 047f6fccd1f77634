// The plot's ranges are fixed when the editor starts and include the spline's values at
// the curve's sample positions, so the first curve stays inside the frame; every command
// only adds to the picture, and the message strip is the only area cleared.
#include "profile/profile_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "dataset/dataset_files.h"
#include "filesel/text_entry.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/pointer.h"
#include "graphics/video.h"
#include "host/saturating_cast.h"
#include "input/menu.h"
#include "input/menu_tables.h"
#include "input/pick_point.h"
#include "platform/status_strip.h"
#include "profile/profile_arrays.h"
#include "section/curve_span.h"
#include "section/duplicates.h"
#include "section/spline.h"

namespace {

constexpr int DIVISOR = 2;                    // half-size text: 7-pixel pitch
constexpr int PITCH = 7;

// Colours.
constexpr int BACKGROUND = 15;
constexpr int SHADOW = 0;
constexpr int FRAME = 0;
constexpr int TITLE = 4;
constexpr int MARKER = 4;
constexpr int LABEL = 4;
constexpr int VERTICAL_GUIDE = 3;
constexpr int HORIZONTAL_GUIDE = 2;
constexpr int STRAIGHT = 5;
constexpr int CURVE_INSIDE = 8;
constexpr int CURVE_OVERSHOOT = 4;
constexpr int STRIP = 1;
constexpr int READOUT = 3;
constexpr int TIGHT_INSIDE = 7;
constexpr int TIGHT_OVERSHOOT = 11;
constexpr int WARN_NEAR = 7;
constexpr int WARN_NONE = 5;

// The frame one pixel outside the plot, its shadow below and to the left.
constexpr int FRAME_X = PLOT_X0 - 1;
constexpr int FRAME_Y = PLOT_Y0 - 1;
constexpr int FRAME_W = PLOT_W + 2;
constexpr int FRAME_H = PLOT_H + 2;
constexpr int SHADOW_DEPTH = 8;

// The Tighten box.
constexpr int BOX_W = 100;
constexpr int BOX_H = 47;
constexpr int BOX_COLOUR = 4;

std::array<std::uint8_t, BOX_W * BOX_H> tighten_save;

struct Plot {
  std::int16_t n = 0;  // crossings shown
  const float* pos = nullptr;
  const float* z = nullptr;
  ProfileArrays* arrays = nullptr;  // the fit's nodes and the spline's derivatives
  std::int16_t fitted = 0;          // nodes in arrays->fit_pos, fit_z
  float posmin = 0, posrange = 0;
  float zmin = 1.0e30f, zmax = -1.0e30f;
  float zrange = 0;
  float tol = 0;

  int column(float p) const {
    return saturating_cast<std::int16_t>((p - posmin) / posrange * double{PLOT_W} + PLOT_X0);
  }
  int row(float v) const {
    return saturating_cast<std::int16_t>((zmax - v) / zrange * double{PLOT_H} + PLOT_Y0);
  }
  float sample(int j) const { return CurveSpan{posmin, posrange}.sample(j); }
};

Plot start_plot(ProfileArrays& arrays, const ProfileNodes& nodes, const float* pos,
                const float* z) {
  const int n = nodes.shown;
  Plot plot;
  plot.arrays = &arrays;
  plot.n = nodes.shown;
  plot.fitted = nodes.fitted;
  plot.pos = pos;
  plot.z = z;
  plot.tol = static_cast<float>(DelZ);
  for (int i = 0; i < n; ++i) {
    plot.zmin = std::min(plot.zmin, z[i]);
    plot.zmax = std::max(plot.zmax, z[i]);
  }
  const bool flat_z = plot.zmax <= plot.zmin;
  spline(plot.arrays->fit_pos.data(), plot.arrays->fit_z.data(), plot.fitted,
         plot.arrays->y2.data(), plot.arrays->spline_work.data(), NATURAL_FLEX);
  const CurveSpan span = curve_span(pos, nodes.shown);
  plot.posmin = span.posmin;
  plot.posrange = span.posrange;
  if (plot.fitted >= 2) {
    // Beyond the fit nodes the curve is not drawn, so it does not widen the range there;
    // where the nodes reach the ends every sample counts.
    const auto& fit_pos = arrays.fit_pos;
    const float lo = fit_pos[0] > pos[0] ? fit_pos[0] : -std::numeric_limits<float>::infinity();
    const float hi = fit_pos[plot.fitted - 1] < pos[n - 1] ? fit_pos[plot.fitted - 1]
                                                           : std::numeric_limits<float>::infinity();
    for (int j = 0; j < CURVE_SAMPLES; ++j) {
      const float x = plot.sample(j);
      if (x < lo || x > hi) continue;
      float value = 0;
      splint(plot.arrays->fit_pos.data(), plot.arrays->fit_z.data(), plot.arrays->y2.data(),
             plot.fitted, x, value);
      plot.zmin = std::min(plot.zmin, value);
      plot.zmax = std::max(plot.zmax, value);
    }
  }
  if (flat_z) {
    // Rounding can leave the flat curve a hair off its value; the fixed range holds it.
    float lo = z[0], hi = z[0];
    widen_flat(lo, hi);
    plot.zmin = std::min(plot.zmin, lo);
    plot.zmax = std::max(plot.zmax, hi);
  }
  plot.zrange = plot.zmax - plot.zmin;
  return plot;
}

// The curve at every sample position, as splint_bracket gives it.
std::array<CurveSample, CURVE_SAMPLES> curve_samples(const Plot& plot) {
  std::array<float, CURVE_SAMPLES> xs;
  for (int j = 0; j < CURVE_SAMPLES; ++j) xs[j] = plot.sample(j);
  std::array<CurveSample, CURVE_SAMPLES> samples;
  splint_bracket_all(plot.arrays->fit_pos.data(), plot.arrays->fit_z.data(),
                     plot.arrays->y2.data(), plot.fitted, xs.data(), CURVE_SAMPLES, samples.data(),
                     plot.tol);
  return samples;
}

// The curve at the sample positions, a line from each sample to the next in the inside
// colour where the value stays within its bracket, else the overshoot colour. A sample
// the spline cannot evaluate (outside the fit nodes) joins no line.
void draw_curve(const Plot& plot, int inside, int overshoot) {
  const std::array<CurveSample, CURVE_SAMPLES> samples = curve_samples(plot);
  int px = 0, py = 0;
  bool have_prev = false;
  for (int j = 0; j < CURVE_SAMPLES; ++j) {
    const float x = plot.sample(j);
    const float value = samples[j].value;
    const int r = samples[j].verdict;
    if (r == 0) {
      have_prev = false;
      continue;
    }
    const int cx = plot.column(x);
    const int cy = plot.row(value);
    if (have_prev) draw_line(px, py, cx, cy, r > 0 ? inside : overshoot);
    px = cx;
    py = cy;
    have_prev = true;
  }
}

// Stretches of the curve drawn in the overshoot colour: runs of consecutive lines from
// one sample to the next whose end overshoots its bracket.
int count_overshoots(const Plot& plot) {
  const std::array<CurveSample, CURVE_SAMPLES> samples = curve_samples(plot);
  int count = 0;
  bool have_prev = false, in_run = false;
  for (int j = 0; j < CURVE_SAMPLES; ++j) {
    const int r = samples[j].verdict;
    if (r < 0 && have_prev && !in_run) ++count;
    in_run = r < 0 && have_prev;
    have_prev = r != 0;
  }
  return count;
}

// The strip over the profile: position and Z under the pointer, the line, and the fit.
platform::StatusText describe_profile(const Plot& plot, const char* title, const ProfileLine& line,
                                      float flex, int overshoots, int x, int y) {
  const double pos = plot.posmin + static_cast<double>(x - PLOT_X0) / PLOT_W * plot.posrange;
  const double z = plot.zmax - static_cast<double>(y - PLOT_Y0) / PLOT_H * plot.zrange;
  char where[200], hint[160];
  std::snprintf(where, sizeof where, "%s  Z %.1f   %s", position_readout(line, pos).c_str(), z,
                title);
  std::snprintf(hint, sizeof hint,
                "%d crossings  flexibility %.2f  %d overshoot stretch%s   menu: left/Enter "
                "choose  right/Esc cancel",
                plot.n, static_cast<double>(flex), overshoots, overshoots == 1 ? "" : "es");
  platform::StatusText t;
  t.where = where;
  t.hint = hint;
  t.help = {"menu bar     left click or Enter chooses, right click or Esc cancels",
            "Mark Z       label the crossings with their Z",
            "Check X      left click near a crossing reads it; right/Esc ends",
            "Check Point  left click reads the curve there; right/Esc ends",
            "Tighten      type a flexibility from 0 to 1, then Enter",
            "Return       back to the map"};
  return t;
}

void draw_plot(const Plot& plot, const char* title) {
  fill_rect(BACKGROUND, 0, 0, screen_width, screen_height);
  fill_rect(SHADOW, PLOT_X0 - SHADOW_DEPTH, PLOT_Y0 + SHADOW_DEPTH, SHADOW_DEPTH, FRAME_H);
  fill_rect(SHADOW, PLOT_X0, FRAME_Y + FRAME_H + 1, FRAME_W - SHADOW_DEPTH, SHADOW_DEPTH);
  const int length = static_cast<int>(std::strlen(title));
  draw_text(TITLE, screen_width / 2 - (PITCH * length) / 2, screen_height - 15, title, DIVISOR,
            GlyphTable);
  draw_box(FRAME_X, FRAME_Y, FRAME, FRAME_W, FRAME_H);
  for (int i = 0; i < plot.n; ++i) {
    const int cx = plot.column(plot.pos[i]);
    const int cy = plot.row(plot.z[i]);
    draw_line(cx, PLOT_Y0, cx, PLOT_Y0 + PLOT_H, VERTICAL_GUIDE);
    draw_line(PLOT_X0, cy, FRAME_X + FRAME_W + 1, cy, HORIZONTAL_GUIDE);
  }
  int px = 0, py = 0;
  for (int i = 0; i < plot.n; ++i) {
    const int cx = plot.column(plot.pos[i]);
    const int cy = plot.row(plot.z[i]);
    draw_box(cx - 2, cy - 2, MARKER, 5, 5);
    if (i > 0) draw_line(px, py, cx, cy, STRAIGHT);
    px = cx;
    py = cy;
  }
  draw_curve(plot, CURVE_INSIDE, CURVE_OVERSHOOT);
}

void mark_z(const Plot& plot) {
  for (int i = 0; i < plot.n; ++i) {
    char label[32];
    std::snprintf(label, sizeof label, "%0.6g", static_cast<double>(plot.z[i]));
    const int x = std::max(PLOT_X0 - PITCH * static_cast<int>(std::strlen(label)) - 2, 0);
    const int y = saturating_cast<std::int16_t>(
        (plot.zmax - plot.z[i]) / plot.zrange * double{PLOT_H} + PLOT_Y0 - 6.0);
    draw_text(LABEL, x, y, label, DIVISOR, GlyphTable);
  }
}

void show_message(const char* text, int colour) {
  fill_rect(STRIP, 0, screen_height - 16, screen_width, 15);
  draw_text(colour, 5, screen_height - 15, text, DIVISOR, GlyphTable);
}

void report_crossing(const Plot& plot, const ProfileLine& line, int column) {
  int nearest = 0;
  int best = std::numeric_limits<int>::max();
  for (int i = 0; i < plot.n; ++i) {
    const int d = std::abs(plot.column(plot.pos[i]) - column);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  char text[96];
  std::snprintf(text, sizeof text, "X[%d] = %0.10g  Y[%d] = %0.10g", nearest + 1,
                static_cast<double>(plot.pos[nearest]), nearest + 1,
                static_cast<double>(plot.z[nearest]));
  show_message(text, READOUT);
  char z[32];
  std::snprintf(z, sizeof z, "  Z %g", static_cast<double>(plot.z[nearest]));
  platform::status_message("X[" + std::to_string(nearest + 1) +
                           "]: " + position_readout(line, plot.pos[nearest]) + z);
}

// What Check Point's dist is, in the strip: the distance to the nearer of the crossings
// around x, in degrees of the line's positions, 100 times it between crossings of equal Z.
std::string dist_note(const Plot& plot, const ProfileLine& line, float x, int result, float dist) {
  if (result == 0) return "outside the crossings: no value (Y = -9999, dist = -1)";
  const float* first = plot.arrays->fit_pos.data();
  const std::ptrdiff_t k = std::clamp<std::ptrdiff_t>(
      std::upper_bound(first, first + plot.fitted, x) - first - 1, 0, plot.fitted - 2);
  const auto& fit_z = plot.arrays->fit_z;
  const bool flat = fit_z[static_cast<std::size_t>(k)] == fit_z[static_cast<std::size_t>(k + 1)];
  const std::string unit = line.latitude ? "lon" : "lat";
  const double degrees = flat ? dist / 100.0 : dist;
  return (flat ? "dist: 100 x the distance to the nearer crossing (equal Z on both sides), in "
                 "degrees of " +
                     unit + "; that distance is "
               : "dist: the distance to the nearer crossing, in degrees of " + unit + ": ") +
         metres_readout(metres_along(line, degrees));
}

void report_point(const Plot& plot, const ProfileLine& line, int column) {
  const auto x = static_cast<float>(
      static_cast<float>(column - PLOT_X0) * plot.posrange * (1.0 / PLOT_W) + plot.posmin);
  float value = 0, dist = 0;
  const int r = splint_bracket(plot.arrays->fit_pos.data(), plot.arrays->fit_z.data(),
                               plot.arrays->y2.data(), plot.fitted, x, value, dist, plot.tol);
  char text[96];
  std::snprintf(text, sizeof text, "X = %0.10g  Y = %0.10g  dist = %010g", static_cast<double>(x),
                static_cast<double>(value), static_cast<double>(dist));
  const int colour = (r > 0 && dist >= 0) ? READOUT : dist > 0 ? WARN_NEAR : WARN_NONE;
  show_message(text, colour);
  platform::status_message(dist_note(plot, line, x, r, dist));
}

// Picks until the right flag ends it; each left pick is reported. The last picked point
// becomes the pointer position the menu restores.
template <typename Report>
void pick_loop(int& last_row, int& last_col, Report&& report) {
  int right = 0, left = 0;
  do {
    int y = 0, x = 0;
    pick_point(right, left, y, x, 1);
    last_row = y;
    last_col = x;
    if (left) report(x);
  } while (!right);
}

// Returns the flexibility of the new fit.
float tighten(const Plot& plot) {
  char text[TEXT_ENTRY_SIZE] = {};
  const int typed = enter_text(text, tighten_save.data(), "Scale", "0 to 1", 0, 0, BOX_W, BOX_H, 1,
                               1, GlyphTable, BOX_COLOUR);
  float typed_flex = 0, used = NATURAL_FLEX;
  if (typed != 0 && std::sscanf(text, "%f", &typed_flex) == 1) used = typed_flex;
  spline(plot.arrays->fit_pos.data(), plot.arrays->fit_z.data(), plot.fitted,
         plot.arrays->y2.data(), plot.arrays->spline_work.data(), used);
  draw_curve(plot, TIGHT_INSIDE, TIGHT_OVERSHOOT);
  return used;
}

}  // namespace

void profile_editor(ProfileArrays& arrays, std::int16_t n, const char* title,
                    const ProfileLine& line) {
  pointer_place(screen_height / 2, screen_width / 2);
  float* pos = arrays.pos.data();
  float* z = arrays.z.data();
  const ProfileNodes nodes =
      separate_duplicates(pos, z, n, arrays.fit_pos.data(), arrays.fit_z.data());
  const Plot plot = start_plot(arrays, nodes, pos, z);
  draw_plot(plot, title);

  std::int16_t menu_row = 5, menu_col = 0;
  int last_row = screen_height / 2;
  int last_col = screen_width / 2;
  float flex = NATURAL_FLEX;
  int overshoots = count_overshoots(plot);
  const platform::StatusView view(
      [&](int x, int y) { return describe_profile(plot, title, line, flex, overshoots, x, y); });
  for (;;) {
    const char key =
        run_menu(ProfileMenu, MENU_BACKGROUND, MENU_NORMAL, MENU_HIGHLIGHT, MENU_DISABLED, 0,
                 screen_width - 1, 0, screen_height - 1, last_row, last_col, menu_row, menu_col);
    switch (key) {
      case PROFILE_KEY_MARK_Z:
        mark_z(plot);
        break;
      case PROFILE_KEY_CHECK_X:
        pick_loop(last_row, last_col, [&](int column) { report_crossing(plot, line, column); });
        break;
      case PROFILE_KEY_CHECK_POINT:
        pick_loop(last_row, last_col, [&](int column) { report_point(plot, line, column); });
        break;
      case PROFILE_KEY_TIGHTEN:
        flex = tighten(plot);
        overshoots = count_overshoots(plot);
        break;
      case PROFILE_KEY_RETURN:
        return;
      default:
        break;
    }
  }
}
