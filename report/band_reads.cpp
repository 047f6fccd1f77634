#include "report/band_reads.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/cpu_cores.h"
#include "host/worker_threads.h"

namespace {

constexpr std::size_t SEGMENTS_A_SHARE = 256;  // at least, for a thread of its own

}  // namespace

template <typename Add, typename Grow>
void BandReads::reads_of(std::size_t s, int first, int last, Add&& add, Grow&& grow) const {
  const SegmentHeader& h = segments_[s].h;
  const auto segment = static_cast<std::int32_t>(s);
  // Every edge of a segment whose box lies in the band reaches it: read it whole.
  const bool x_inside = h.lon_lo >= x0_ && h.lon_hi <= x1_;
  const auto inside = [&](int b) {
    return x_inside && h.lat_lo >= cuts_[static_cast<std::size_t>(b)] &&
           h.lat_hi <= cuts_[static_cast<std::size_t>(b) + 1];
  };
  const int runs = blocks_.has(s) ? blocks_.runs(s) : 0;
  bool by_runs = false;
  for (int b = first; b <= last; ++b) {
    if (runs == 0 || inside(b))
      add(b, BandRead{segment, -1, 0});
    else
      by_runs = true;
  }
  if (!by_runs) return;
  // A run that reaches a band the run before it reached goes on with that band's read.
  int before_first = 0, before_last = -1;
  // Of first .. last, the bands ka .. kb that run k reaches: ka the first b with
  // cuts[b + 1] >= lo, kb the last with cuts[b] <= hi (each true from there on, in
  // order), found from where the run before lay, most often near.
  int ka = first, kb = first - 1;
  for (int k = 0; k < runs; ++k) {
    const float lo = blocks_.lo(s, k), hi = blocks_.hi(s, k);
    const auto cut = [this](int b) { return cuts_[static_cast<std::size_t>(b)]; };
    while (ka > first && cut(ka) >= lo) --ka;
    while (ka <= last && !(cut(ka + 1) >= lo)) ++ka;
    while (kb < last && cut(kb + 1) <= hi) ++kb;
    while (kb >= first && !(cut(kb) <= hi)) --kb;
    for (int b = ka; b <= kb; ++b) {
      if (inside(b)) continue;
      if (b >= before_first && b <= before_last)
        grow(b, k + 1);
      else
        add(b, BandRead{segment, static_cast<std::int16_t>(k), static_cast<std::int16_t>(k + 1)});
    }
    before_first = ka;
    before_last = kb;
  }
}

BandReads::BandReads(const Dataset& data, const RecordBlocks& blocks,
                     const std::vector<double>& cuts, double x0, double x1, std::size_t most)
    : segments_(data.segments()), blocks_(blocks), cuts_(cuts), x0_(x0), x1_(x1) {
  const int bands = static_cast<int>(cuts.size()) - 1;
  // Bands found by bisection need their limits in order.
  if (bands < 1 || !std::all_of(cuts.begin(), cuts.end(), [](double c) { return std::isfinite(c); }) ||
      !std::is_sorted(cuts.begin(), cuts.end()))
    return;
  // The bands lo .. hi reaches: b with cuts[b + 1] >= lo and cuts[b] <= hi.
  const auto bands_of = [&cuts](float lo, float hi) {
    const auto first = std::lower_bound(cuts.begin() + 1, cuts.end(), lo) - (cuts.begin() + 1);
    const auto last = std::upper_bound(cuts.begin(), cuts.end() - 1, hi) - cuts.begin() - 1;
    return std::pair{static_cast<int>(first), static_cast<int>(last)};
  };
  // Threads take the segments in shares one after another, each share's reads of a band
  // after those of the shares before: the reads of a band in the order of the segments.
  const std::size_t count = segments_.size();
  const auto shares = static_cast<std::size_t>(std::clamp<std::size_t>(
      count / SEGMENTS_A_SHARE, 1, static_cast<std::size_t>(host::usable_cores())));
  const auto each_segment = [&](std::size_t share, auto&& add, auto&& grow) {
    for (std::size_t s = count * share / shares; s < count * (share + 1) / shares; ++s) {
      const SegmentHeader& h = segments_[s].h;
      if (!(h.lat_hi >= cuts.front() && h.lat_lo <= cuts.back() && h.lon_hi >= x0 &&
            h.lon_lo <= x1))
        continue;
      const auto [first, last] = bands_of(h.lat_lo, h.lat_hi);
      reads_of(s, first, last, add, grow);
    }
  };
  const auto width = static_cast<std::size_t>(bands);
  // Of share t, band b: its reads counted, then where its next read goes.
  std::vector<std::size_t> at(shares * width, 0);
  host::run_on_threads(static_cast<int>(shares), [&](int t) {
    std::size_t* const mine = at.data() + static_cast<std::size_t>(t) * width;
    each_segment(static_cast<std::size_t>(t), [&](int b, BandRead) { ++mine[b]; }, [](int, int) {});
  });
  std::vector<std::size_t> start(width + 1, 0);
  for (std::size_t b = 0; b < width; ++b) {
    std::size_t place = start[b];
    for (std::size_t t = 0; t < shares; ++t) {
      const std::size_t n = at[t * width + b];
      at[t * width + b] = place;
      place += n;
    }
    start[b + 1] = place;
  }
  if (start.back() > most) return;
  reads_.resize(start.back());
  host::run_on_threads(static_cast<int>(shares), [&](int t) {
    std::size_t* const mine = at.data() + static_cast<std::size_t>(t) * width;
    each_segment(
        static_cast<std::size_t>(t), [&](int b, BandRead r) { reads_[mine[b]++] = r; },
        [&](int b, int k1) { reads_[mine[b] - 1].k1 = static_cast<std::int16_t>(k1); });
  });
  start_ = std::move(start);
}

std::span<const BandRead> BandReads::of(int b, std::vector<BandRead>& own) const {
  const auto at = static_cast<std::size_t>(b);
  if (indexed()) return {reads_.data() + start_[at], start_[at + 1] - start_[at]};
  own.clear();
  const double y0 = cuts_[at], y1 = cuts_[at + 1];
  for (std::size_t s = 0; s < segments_.size(); ++s) {
    const SegmentHeader& h = segments_[s].h;
    if (!(h.lat_hi >= y0 && h.lat_lo <= y1 && h.lon_hi >= x0_ && h.lon_lo <= x1_)) continue;
    reads_of(s, b, b, [&](int, BandRead r) { own.push_back(r); },
             [&](int, int k1) { own.back().k1 = static_cast<std::int16_t>(k1); });
  }
  return own;
}
