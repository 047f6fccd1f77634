#include "report/lone_runs.h"

#include <algorithm>
#include <numeric>

namespace {

// Pairs of boxes held side by side, at most, before every run is taken to touch: a few a
// run, so that boxes that crowd cost no more than reading them.
constexpr std::size_t PAIRS_A_RUN = 32, PAIRS_OVER = 4096;

}  // namespace

void mark_touching(std::span<const BandRun> runs, std::vector<std::uint32_t>& order,
                   std::vector<std::uint8_t>& touches) {
  const std::size_t n = runs.size();
  touches.assign(n, 0);
  order.resize(n);
  std::iota(order.begin(), order.end(), 0u);
  // From the west: the boxes that reach along x the one in hand start before it ends.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return runs[a].box.x0 < runs[b].box.x0 || (runs[a].box.x0 == runs[b].box.x0 && a < b);
  });
  std::size_t budget = PAIRS_A_RUN * n + PAIRS_OVER;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = order[i];
    const RunBox& p = runs[a].box;
    for (std::size_t j = i + 1; j < n && runs[order[j]].box.x0 <= p.x1; ++j) {
      if (budget-- == 0) {
        touches.assign(n, 1);
        return;
      }
      const std::uint32_t b = order[j];
      if (runs[b].segment == runs[a].segment || (touches[a] && touches[b])) continue;
      const RunBox& q = runs[b].box;
      if (p.y1 >= q.y0 && q.y1 >= p.y0) touches[a] = touches[b] = 1;
    }
  }
}
