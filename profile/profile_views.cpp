#include "profile/profile_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dataset/dataset_files.h"
#include "input/readout.h"
#include "mapdraw/map_display.h"
#include "platform/status_strip.h"
#include "profile/crossings.h"
#include "profile/profile_arrays.h"
#include "profile/profile_editor.h"
#include "profile/profile_line.h"
#include "section/duplicates.h"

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

int show_profile(ProfileArrays& p, MapFrame frame, const std::string& base, bool latitude) {
  int picked = 0;
  {
    const platform::StatusView view([&](int x, int y) {
      platform::StatusText t;
      t.where = latitude ? "line at latitude " + latitude_readout(lat_line_at(frame, y))
                         : "line at longitude " + longitude_readout(lon_line_at(frame, x));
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
      latitude ? find_lat_crossings(base, value, p.pos.data(), p.z.data(), MAX_HITS)
               : find_lon_crossings(base, value, p.pos.data(), p.z.data(), MAX_HITS);
  if (found < 3) return -1;
  const std::int16_t n = keep_finite(p.pos.data(), p.z.data(), found);
  if (n < 3) return -1;
  for (std::int16_t i = 0; i < n; ++i) p.order[i] = i;
  std::sort(p.order.begin(), p.order.begin() + n,
            [&p](std::int16_t i, std::int16_t j) { return compare_pos(p, i, j) < 0; });
  apply_order(p, p.z.data(), p.order.data(), n);
  apply_order(p, p.pos.data(), p.order.data(), n);
  // A crossing seen twice (segments joined on the line) is one crossing: a line through
  // fewer than three distinct ones gives no profile.
  const ProfileNodes nodes =
      separate_duplicates(p.pos.data(), p.z.data(), n, p.fit_pos.data(), p.fit_z.data());
  if (nodes.shown < 3) return -1;
  char title[64];
  std::snprintf(
      title, sizeof title,
      latitude ? "Looking North -- Latitude = %10.6f" : "Looking West -- Longitude = %10.6f",
      static_cast<double>(value));
  // The line runs across the view: the strip measures along it from the view's west (south)
  // edge.
  const ProfileLine line{latitude, static_cast<double>(value),
                         static_cast<double>(latitude ? frame.minlon : frame.minlat)};
  profile_editor(p, nodes.shown, title, line);
  return draw_map(frame, base);
}

}  // namespace

int lat_profile(ProfileArrays& p, MapFrame frame, const std::string& base) {
  return show_profile(p, frame, base, true);
}

int lon_profile(ProfileArrays& p, MapFrame frame, const std::string& base) {
  return show_profile(p, frame, base, false);
}

int compare_pos(const ProfileArrays& p, int i, int j) {
  if (p.pos[i] > p.pos[j]) return 1;
  if (p.pos[i] < p.pos[j]) return -1;
  return 0;
}

void apply_order(ProfileArrays& p, float* values, const std::int16_t* order, int n) {
  for (int k = 0; k < n; ++k) p.order_scratch[k] = values[order[k]];
  for (int k = 0; k < n; ++k) values[k] = p.order_scratch[k];
}
