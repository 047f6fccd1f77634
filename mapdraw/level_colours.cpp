/*
 * Maps Z values to a colour ramp in the palette and draws the contour map with it. One shared
 * state holds the Z range, the saved palette entries and whether the ramp is in. Starting fills
 * that state, and colours, legend and drawing all take their range from it, so start must come
 * before them. Stopping puts the saved entries back but leaves the range as it was.
 */
#include "mapdraw/level_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/failure.h"
#include "dataset/dataset_files.h"
#include "graphics/kit.h"
#include "graphics/line_walk.h"
#include "graphics/video.h"

namespace {

constexpr int MAP_BACKGROUND = 15;

// Anchors of the ramp (8-bit R, G, B), evenly spaced; the entries between are linear.
constexpr std::uint8_t ANCHORS[][3] = {
    {68, 1, 84},    {72, 40, 120},  {62, 74, 137},  {49, 104, 142}, {38, 130, 142},
    {31, 158, 137}, {53, 183, 121}, {109, 205, 89}, {180, 222, 44}, {253, 231, 37},
};

// The saved entries are meaningful only while on is true; they are 6-bit DAC values, three to a
// colour.
struct LevelState {
  bool on = false;
  float minz = 0, maxz = 0;
  std::array<std::uint8_t, 3 * LEVEL_COLOURS> saved{};
};

LevelState& state() {
  static LevelState s;
  return s;
}

// A colour count of 0 is not taken as a 16-colour mode.
bool mode_of_16_colours() {
  const int colours = video_type_colours(current_video_type);
  return colours != 0 && colours <= 16;
}

}  // namespace

bool level_colours_on() {
  return state().on;
}

// A second start while the ramp is in returns true but keeps the first range; to change it, stop
// first. Reading the palette again at that point would save the ramp itself, and the original
// colours would be lost.
bool level_colours_start(float minz, float maxz) {
  LevelState& s = state();
  if (mode_of_16_colours()) return false;
  if (s.on) return true;
  kit::read_dac(LEVEL_FIRST_COLOUR, LEVEL_COLOURS, s.saved.data());
  std::array<std::uint8_t, 3 * LEVEL_COLOURS> ramp{};
  constexpr int last_anchor = static_cast<int>(std::size(ANCHORS)) - 1;
  for (int i = 0; i < LEVEL_COLOURS; ++i) {
    const double t = static_cast<double>(i) * last_anchor / (LEVEL_COLOURS - 1);
    // The last entry falls exactly on the last anchor, t = 9; holding a at 8 keeps a + 1 inside
    // the table and gives f = 1. Entry 10 has t = 2.90, so its red lies between 62 and 49 at 50,
    // stored as 12.
    const int a = std::min(static_cast<int>(t), last_anchor - 1);
    const double f = t - a;
    for (int c = 0; c < 3; ++c) {
      const double v = ANCHORS[a][c] + (ANCHORS[a + 1][c] - ANCHORS[a][c]) * f;
      ramp[3 * i + c] = static_cast<std::uint8_t>(std::lround(v) / 4);  // to the DAC's 6 bits
    }
  }
  kit::load_dac(LEVEL_FIRST_COLOUR, LEVEL_COLOURS, ramp.data());
  s.on = true;
  s.minz = minz;
  s.maxz = maxz;
  return true;
}

void level_colours_stop() {
  LevelState& s = state();
  // Without this, a stop before any start would load the zeros of saved into the palette.
  if (!s.on) return;
  kit::load_dac(LEVEL_FIRST_COLOUR, LEVEL_COLOURS, s.saved.data());
  s.on = false;
}

std::uint8_t level_colour(float z) {
  const LevelState& s = state();
  // A range of one level, or none, would divide by zero, so every z then takes the lowest colour.
  double t = s.maxz > s.minz ? (static_cast<double>(z) - s.minz) / (s.maxz - s.minz) : 0.0;
  if (!(t > 0)) t = 0;  // also for z not a number
  t = std::min(t, 1.0);
  // For a range of 0 to 100, z = 50 gives 15.5, rounded to 16, and so index 240.
  return static_cast<std::uint8_t>(LEVEL_FIRST_COLOUR + std::lround(t * (LEVEL_COLOURS - 1)));
}

std::vector<LevelMark> level_legend(std::int32_t interval, int max_marks) {
  const LevelState& s = state();
  std::vector<LevelMark> marks;
  if (interval <= 0 || max_marks <= 0) return marks;
  // Levels from 0 to 1000 by 20 are 51; with at most 10 marks the step is ceil(5.1) = 6 intervals,
  // which gives 9 marks, 0 to 960 by 120.
  const double levels = std::floor((static_cast<double>(s.maxz) - s.minz) / interval) + 1;
  const double step = std::max(1.0, std::ceil(levels / max_marks));
  const double lowest = std::ceil(static_cast<double>(s.minz));
  for (int k = 0; k * step < levels && k < max_marks; ++k) {
    const double z = lowest + k * step * interval;
    marks.push_back({level_colour(static_cast<float>(z)), static_cast<std::int32_t>(z)});
  }
  return marks;
}

// Composes the whole picture in memory and copies it to the screen row by row at the end, so where
// lines cross, the later segment's colour stays.
void draw_map_by_level(const MapFrame& frame, const std::string& base) {
  PointFile points;
  AttributeFile levels;
  if (!points.open(base))
    throw host::Failure("Could no open '" + base + ".bin' to read.\n\n");
  const bool have_levels = levels.open(base, DatasetReader::Mode::graphics);
  const int w = screen_width, h = screen_height;
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(w) * h, MAP_BACKGROUND);
  const std::int16_t segments = points.count();
  for (int i = 0; i < segments; ++i) {
    std::int32_t z = 0;
    // One level is read per segment, in step with the point records. Without a level file, or when
    // no level can be read, NAN selects the lowest colour and the segment is still drawn.
    const std::uint8_t colour =
        have_levels && levels.next(z) ? level_colour(static_cast<float>(z)) : level_colour(NAN);
    const auto plot = [&](int x, int y) { picture[static_cast<std::size_t>(y) * w + x] = colour; };
    const std::int16_t n = points.next_record();
    bool have_prev = false;
    std::int32_t px = 0, py = 0;
    for (int j = 0; j < n; ++j) {
      float lat = 0, lon = 0;
      // Read even for points that will not be drawn, since the next point and record follow on in
      // the file.
      points.next_point(lat, lon);
      std::int32_t x = 0, y = 0;
      // A point without a pixel breaks the line: the next one with a pixel starts afresh instead
      // of being joined across the gap.
      if (!frame_pixel(frame, lat, lon, x, y)) {
        have_prev = false;
        continue;
      }
      if (have_prev) walk_line(x, y, px, py, w, h, plot);
      have_prev = true;
      px = x;
      py = y;
    }
  }
  for (int y = 0; y < h; ++y) {
    kit::put_block(picture.data() + static_cast<std::size_t>(y) * w, 0, w - 1, y, y);
  }
}
