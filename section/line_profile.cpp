#include "section/line_profile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>

#include "section/duplicates.h"

namespace {

struct Keyed {
  std::uint64_t key;  // position, then Z, in the order of the floats
  Crossing c;
};

// A float's bits as a number in the float's order (-0 as +0, as they compare equal); not
// for NaN: positions of no number are left out first, and a Z is a whole number's.
std::uint32_t in_order(float v) {
  const std::uint32_t b = v == 0 ? 0u : std::bit_cast<std::uint32_t>(v);
  return (b & 0x80000000u) != 0 ? ~b : b | 0x80000000u;
}

// The sort's room, kept by each thread from line to line.
std::vector<Keyed>& sort_room() {
  thread_local std::vector<Keyed> room;
  return room;
}

}  // namespace

LineProfile order_line(std::vector<Crossing> crossings) {
  LineProfile p;
  order_line(crossings, p);
  return p;
}

void order_line(std::vector<Crossing>& crossings, LineProfile& p) {
  // A crossing without a position has no place on the line.
  std::erase_if(crossings, [](const Crossing& c) { return std::isnan(c.pos); });
  // Ties in position are put in Z order by the duplicate rule whatever the sort left;
  // the segment index only decides which one a merged crossing names. The sort compares
  // position and Z as one number, each compare giving what the compare of the floats
  // gives, so the order is the very one a sort of the floats leaves.
  std::vector<Keyed>& keyed = sort_room();
  keyed.resize(crossings.size());
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    const Crossing& c = crossings[i];
    keyed[i] = {std::uint64_t{in_order(c.pos)} << 32 | in_order(c.z), c};
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.key < b.key || (a.key == b.key && a.c.segment < b.c.segment);
  });
  for (std::size_t i = 0; i < crossings.size(); ++i) crossings[i] = keyed[i].c;
  const std::size_t n = crossings.size();
  p.pos.resize(n);
  p.z.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    p.pos[i] = crossings[i].pos;
    p.z[i] = crossings[i].z;
  }
  // The duplicate rule counts in int16: a longer line is taken in pieces that end
  // between two positions, which the rule never joins.
  p.fit_pos.resize(n);
  p.fit_z.resize(n);
  std::size_t shown = 0, fitted = 0;
  for (std::size_t begin = 0; begin < n;) {
    std::size_t end = std::min(n, begin + std::numeric_limits<std::int16_t>::max());
    while (end < n && end > begin + 1 && crossings[end].pos == crossings[end - 1].pos) --end;
    std::copy(p.pos.begin() + begin, p.pos.begin() + end, p.pos.begin() + shown);
    std::copy(p.z.begin() + begin, p.z.begin() + end, p.z.begin() + shown);
    const ProfileNodes nodes = separate_duplicates(
        p.pos.data() + shown, p.z.data() + shown, static_cast<std::int16_t>(end - begin),
        p.fit_pos.data() + fitted, p.fit_z.data() + fitted);
    shown += nodes.shown;
    fitted += nodes.fitted;
    begin = end;
  }
  p.pos.resize(shown);
  p.z.resize(shown);
  p.fit_pos.resize(fitted);
  p.fit_z.resize(fitted);
  // The sorted crossings run in (position, Z) order, so each shown one meets the first
  // of its equals, the lowest segment, on the way.
  p.segment.resize(shown);
  std::size_t k = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    while (crossings[k].pos != p.pos[i] || crossings[k].z != p.z[i]) ++k;
    p.segment[i] = crossings[k].segment;
  }
}
