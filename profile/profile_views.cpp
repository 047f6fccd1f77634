#include "profile/profile_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dataset/dataset_files.h"
#include "mapdraw/map_display.h"
#include "platform/status_strip.h"
#include "profile/crossings.h"
#include "section/duplicates.h"
#include "profile/profile_arrays.h"
#include "profile/profile_editor.h"
#include "profile/profile_line.h"

namespace {

// A crossing whose position or Z is not a finite number (from a point without a
// position) has no place in the profile: it is left out before the sort, which needs
// an order among all of them.
std::int16_t keep_finite(float* pos, float* z, std::int16_t n) {
  std::int16_t kept = 0;
  for (std::int16_t i = 0; i < n; ++i) {
    if (!std::isfinite(pos[i]) || !std::isfinite(z[i])) continue;
    pos[kept] = pos[i];
    z[kept] = z[i];
    ++kept;
  }
  return kept;
}

int show_profile(MapFrame frame, const std::string& base, bool latitude) {
  int picked = 0;
  {
    const platform::StatusView view([&](int x, int y) {
      char where[96];
      std::snprintf(
          where, sizeof where, latitude ? "line at latitude %.5f %c" : "line at longitude %.5f %c",
          std::fabs(static_cast<double>(latitude ? lat_line_at(frame, y) : lon_line_at(frame, x))),
          latitude ? (lat_line_at(frame, y) < 0 ? 'S' : 'N')
                   : (lon_line_at(frame, x) < 0 ? 'W' : 'E'));
      platform::StatusText t;
      t.where = where;
      t.hint = latitude ? "left/Enter: pick this latitude" : "left/Enter: pick this longitude";
      t.help = {"move     the line follows the pointer",
                "left     (or Enter, or the middle button) picks the line"};
      return t;
    });
    picked = latitude ? pick_lat_row() : pick_lon_col();
  }
  const float value = latitude ? lat_line_at(frame, picked) : lon_line_at(frame, picked);
  DelZ = read_atr(base, frame);
  const std::int16_t found =
      latitude ? find_lat_crossings(base, value, profile_pos.data(), profile_z.data(), MAX_HITS)
               : find_lon_crossings(base, value, profile_pos.data(), profile_z.data(), MAX_HITS);
  if (found < 3) return -1;
  const std::int16_t n = keep_finite(profile_pos.data(), profile_z.data(), found);
  if (n < 3) return -1;
  for (std::int16_t i = 0; i < n; ++i) profile_order[i] = i;
  std::sort(profile_order.begin(), profile_order.begin() + n,
            [](std::int16_t i, std::int16_t j) { return compare_pos(i, j) < 0; });
  apply_order(profile_z.data(), profile_order.data(), n);
  apply_order(profile_pos.data(), profile_order.data(), n);
  // A crossing seen twice (segments joined on the line) is one crossing: a line through
  // fewer than three distinct ones gives no profile.
  const ProfileNodes nodes =
      separate_duplicates(profile_pos.data(), profile_z.data(), n, fit_pos.data(), fit_z.data());
  if (nodes.shown < 3) return -1;
  char title[64];
  std::snprintf(
      title, sizeof title,
      latitude ? "Looking North -- Latitude = %10.6f" : "Looking West -- Longitude = %10.6f",
      static_cast<double>(value));
  profile_editor(nodes.shown, profile_pos.data(), profile_z.data(), title);
  return draw_map(frame, base);
}

}  // namespace

int lat_profile(MapFrame frame, const std::string& base) {
  return show_profile(frame, base, true);
}

int lon_profile(MapFrame frame, const std::string& base) {
  return show_profile(frame, base, false);
}

int compare_pos(int i, int j) {
  if (profile_pos[i] > profile_pos[j]) return 1;
  if (profile_pos[i] < profile_pos[j]) return -1;
  return 0;
}

void apply_order(float* values, const std::int16_t* order, int n) {
  for (int k = 0; k < n; ++k) order_scratch[k] = values[order[k]];
  for (int k = 0; k < n; ++k) values[k] = order_scratch[k];
}
