#include "report/segment_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "host/avx2_clones.h"
#include "host/saturating_cast.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double SPIKE_COS = -0.866;  // the edges' directions more than 150 degrees apart

double length(const PixelPoint& a, const PixelPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

double cross(double ax, double ay, double bx, double by) {
  return ax * by - ay * bx;
}

// Whether edges ab and cd may cross, from the signs and sizes of the quotients where
// they would (most pairs are neighbours along the line that do not): both numerators
// strictly between 0 and den. None is when den is 0 (parallel: a run along itself is
// left to the duplicates); a NaN fails here too, as it fails `meet`'s test.
[[gnu::always_inline]] inline bool may_meet(const PixelPoint& a, const PixelPoint& b,
                                            const PixelPoint& c, const PixelPoint& d) {
#if defined(__SSE2__)
  if constexpr (sizeof(PixelPoint) == 2 * sizeof(double)) {
    // The same products and differences, two at once: (den, tn), then un.
    const __m128d pa = _mm_loadu_pd(&a.x), pc = _mm_loadu_pd(&c.x);
    const __m128d r = _mm_sub_pd(_mm_loadu_pd(&b.x), pa), s = _mm_sub_pd(_mm_loadu_pd(&d.x), pc);
    const __m128d q = _mm_sub_pd(pc, pa);
    const __m128d s_yx = _mm_shuffle_pd(s, s, 1), r_yx = _mm_shuffle_pd(r, r, 1);
    const __m128d rs = _mm_mul_pd(r, s_yx), qs = _mm_mul_pd(q, s_yx), qr = _mm_mul_pd(q, r_yx);
    const __m128d den_tn = _mm_sub_pd(_mm_unpacklo_pd(rs, qs), _mm_unpackhi_pd(rs, qs));
    const __m128d un = _mm_sub_sd(qr, _mm_unpackhi_pd(qr, qr));
    const __m128d n = _mm_unpacklo_pd(_mm_unpackhi_pd(den_tn, den_tn), un);
    const __m128d den = _mm_unpacklo_pd(den_tn, den_tn), zero = _mm_setzero_pd();
    // min(0, den) and max(0, den) as std::min(den, 0.0) and std::max(den, 0.0) take them.
    return _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(n, _mm_min_pd(zero, den)),
                                      _mm_cmplt_pd(n, _mm_max_pd(zero, den)))) == 3;
  }
#endif
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double den = cross(rx, ry, sx, sy);
  const double tn = cross(c.x - a.x, c.y - a.y, sx, sy);
  const double un = cross(c.x - a.x, c.y - a.y, rx, ry);
  const double lo = std::min(den, 0.0), hi = std::max(den, 0.0);
  return (lo < tn) & (tn < hi) & (lo < un) & (un < hi);
}

// Where edges ab and cd cross, each inside the other: a contour that comes back to touch
// itself at a vertex (a spur that float rounding folded flat) is left alone.
bool meet(const PixelPoint& a, const PixelPoint& b, const PixelPoint& c, const PixelPoint& d,
          PixelPoint& at) {
  if (!may_meet(a, b, c, d)) [[likely]] return false;
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double den = cross(rx, ry, sx, sy);
  const double tn = cross(c.x - a.x, c.y - a.y, sx, sy);
  const double un = cross(c.x - a.x, c.y - a.y, rx, ry);
  const double t = tn / den;
  const double u = un / den;
  constexpr double INSIDE = 1e-9;
  if (!(t > INSIDE && t < 1 - INSIDE && u > INSIDE && u < 1 - INSIDE)) return false;
  at = {a.x + t * rx, a.y + t * ry};
  return true;
}

// The median of at most 65 edges spread evenly along the line: its own spacing.
double median_edge(std::span<const PixelPoint> line) {
  constexpr std::size_t SAMPLE = 65;
  std::array<double, SAMPLE> lengths{};
  const std::size_t edges = line.size() - 1, step = edges / SAMPLE + 1;
  std::size_t n = 0;
  for (std::size_t i = 0; i < edges && n < SAMPLE; i += step)
    lengths[n++] = length(line[i], line[i + 1]);
  if (n == 0) return 0;
  const auto end = lengths.begin() + static_cast<std::ptrdiff_t>(n);
  auto mid = lengths.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(lengths.begin(), mid, end);
  return *mid;
}

// A spike at vertex i, whose edges are both long enough.
void spike_at(std::span<const PixelPoint> line, std::size_t i, std::vector<ShapeFault>& out) {
  const PixelPoint &a = line[i - 1], &v = line[i], &b = line[i + 1];
  const double la = length(a, v), lb = length(v, b);
  const double c = ((v.x - a.x) * (b.x - v.x) + (v.y - a.y) * (b.y - v.y)) / (la * lb);
  if (c > SPIKE_COS) return;
  // Height of the tip over its neighbours' edge.
  const double base = length(a, b);
  const double h =
      base > 0 ? std::fabs(cross(b.x - a.x, b.y - a.y, v.x - a.x, v.y - a.y)) / base : la;
  out.push_back({true, v, std::max(h, std::min(la, lb) * 0.5)});
}

using Span = ShapeScratch::Span;
struct Cell {
  std::int32_t x, y;
};
constexpr Span UNLISTED{1, 1, 0, 0};  // x1 < x0, y1 < y0: overlaps nothing
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

bool overlap(const Span& a, const Span& b) {
#if defined(__SSE2__)
  if constexpr (sizeof(Span) == 4 * sizeof(std::int32_t)) {
    // Apart when a low side is above the other's high side: the four at once.
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&a));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b));
    return _mm_movemask_epi8(
               _mm_cmpgt_epi32(_mm_unpacklo_epi64(va, vb), _mm_unpackhi_epi64(vb, va))) == 0;
  }
#endif
  return (a.x0 <= b.x1) & (b.x0 <= a.x1) & (a.y0 <= b.y1) & (b.y0 <= a.y1);
}

// Edges j < i that may cross: not neighbours along the line (the first and last edges of
// a closed line are neighbours too).
struct PairTest {
  std::span<const PixelPoint> line;
  std::size_t edges;
  bool closed;
  Pairs& seen;
  void operator()(std::size_t j, std::size_t i) const {
    if (i - j <= 1 || (closed && j == 0 && i == edges - 1)) return;
    const PixelPoint &a = line[j], &b = line[j + 1], &c = line[i], &d = line[i + 1];
    PixelPoint where{};
    if (may_meet(a, b, c, d) && meet(a, b, c, d, where)) [[unlikely]]
      seen.emplace_back(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i));
  }
};

// Edges listed in square cells of about two median edges, in an open-addressed table of
// the cells, each cell's edges in a list; an edge is tested against those already in
// each of its cells as it goes in. The table's slots are marked with the call that
// filled them, so that it is not cleared for each segment.
void pairs_by_cells(std::size_t edges, ShapeScratch& scratch, const PairTest& test) {
  using Slot = ShapeScratch::Slot;
  std::vector<Slot>& table = scratch.table;
  std::uint32_t& stamp = scratch.stamp;
  std::vector<ShapeScratch::Node>& nodes = scratch.nodes;
  std::size_t listed = 0;  // cells of all listed spans
  for (const Span& sp : scratch.spans) {
    if (sp.x0 <= sp.x1)
      listed += static_cast<std::size_t>(sp.x1 - sp.x0 + 1) *
                static_cast<std::size_t>(sp.y1 - sp.y0 + 1);
  }
  // At most half full.
  std::size_t size = 64;
  while (size < 2 * listed) size *= 2;
  if (table.size() < size || ++stamp == 0) {
    table.assign(std::max(size, table.size()), Slot{0, -1, 0});
    stamp = 1;
  }
  nodes.clear();
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < edges; ++i) {
    const Span sp = scratch.spans[i];
    for (std::int64_t cy = sp.y0; cy <= sp.y1; ++cy) {
      for (std::int64_t cx = sp.x0; cx <= sp.x1; ++cx) {
        const std::uint64_t key =
            static_cast<std::uint64_t>(cx) << 32 ^ static_cast<std::uint32_t>(cy);
        std::size_t h = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (table[h].stamp == stamp && table[h].cell != key) h = (h + 1) & mask;
        Slot& at = table[h];
        if (at.stamp != stamp) at = {key, -1, stamp};
        for (std::int32_t k = at.first; k >= 0; k = nodes[static_cast<std::size_t>(k)].next)
          test(nodes[static_cast<std::size_t>(k)].edge, i);  // an earlier edge
        nodes.push_back({static_cast<std::uint32_t>(i), at.first});
        at.first = static_cast<std::int32_t>(nodes.size() - 1);
      }
    }
  }
}

// The same pairs as the cells give (those whose spans of cells overlap), found through
// monotone chains: runs of listed edges along which no side of the spans turns back.
// The earlier edges of a chain that overlap an edge are then those just before it, and
// the edges of another chain that overlap it are one interval of that chain. Chains
// are paired by their boxes, which meet for few pairs but the chains that follow one
// another. False when the boxes meet too often (a line that scribbles over itself): the
// cells are cheaper then. The chains are those `trace` found with the spans. Also built
// for processors with AVX2, chosen at load: the same arithmetic (no fused products) in
// three-operand instructions.
ALSO_FOR_AVX2 bool pairs_by_chains(std::size_t edges, ShapeScratch& scratch,
                                   const PairTest& test) {
  const std::vector<Span>& spans = scratch.spans;
  const std::vector<ShapeScratch::Chain>& chains = scratch.chains;

  // Pairs of chains whose boxes meet, swept along x; given up past a budget.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& meeting = scratch.meeting;
  std::vector<std::uint32_t>& order = scratch.order;
  std::vector<std::uint32_t>& active = scratch.active;
  meeting.clear();
  order.resize(chains.size());
  for (std::size_t k = 0; k < chains.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
  std::sort(order.begin(), order.end(), [&](std::uint32_t p, std::uint32_t q) {
    return chains[p].box.x0 < chains[q].box.x0;
  });
  active.clear();
  // Each comparison of boxes costs one, each pair that meets the edges of its shorter
  // chain: at most about what listing every edge in its cells would cost.
  const auto edges_of = [](const ShapeScratch::Chain& c) { return std::int64_t{c.last} - c.first + 1; };
  std::int64_t budget = 2 * static_cast<std::int64_t>(edges) + 64;
  for (const std::uint32_t k : order) {
    const Span& box = chains[k].box;
    std::size_t kept = 0;
    for (const std::uint32_t o : active) {
      if (chains[o].box.x1 < box.x0) continue;  // left behind for good
      active[kept++] = o;
      --budget;
      if (overlap(chains[o].box, box)) {
        meeting.emplace_back(std::min(o, k), std::max(o, k));
        budget -= std::min(edges_of(chains[o]), edges_of(chains[k]));
      }
      if (budget < 0) return false;
    }
    active.resize(kept);
    active.push_back(k);
  }

  // Within a chain: the earlier edges back to the first whose span misses this one
  // (none a neighbour: the line's last edge and its first are the only ones that may be).
  const std::span<const PixelPoint> line = test.line;
  PixelPoint where{};
  for (const ShapeScratch::Chain& c : chains) {
    const bool round = test.closed && c.first == 0 && c.last == edges - 1;
    const auto found = [&](std::size_t j, std::size_t i) {
      const PixelPoint &p = line[j], &q = line[j + 1], &u = line[i], &v = line[i + 1];
      if (may_meet(p, q, u, v) && meet(p, q, u, v, where) && !(round && j == 0 && i == edges - 1))
          [[unlikely]]
        test.seen.emplace_back(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i));
    };
    for (std::size_t i = c.first + 2; i <= c.last; ++i) {
      const Span& si = spans[i];
      for (std::size_t j = i - 2;; --j) {
        if (!overlap(spans[j], si)) break;
        found(j, i);
        if (j == c.first) break;
      }
    }
  }

  // Across two chains: of each, the edges that overlap the other's box (one interval of
  // it, as the edges of a chain that overlap any span are). When those intervals make
  // few pairs, each pair is looked at; else, for each such edge of the shorter chain,
  // the interval of the longer whose spans overlap it, found by halving for its first
  // edge and walked on from the last interval's ends for the others (they move little
  // from one edge to the next).
  const Span* s = nullptr;  // the span the edges are held against
  // The first index of [from, to) where `holds` stops holding, for one that holds on a
  // prefix: by halving, or walked from j.
  const auto end_of = [](std::size_t from, std::size_t to, auto&& holds) {
    for (std::size_t n = to - from; n > 0;) {
      const std::size_t half = n / 2;
      const bool in = holds(from + half);
      from = in ? from + half + 1 : from;
      n = in ? n - half - 1 : half;
    }
    return from;
  };
  const auto walk = [](std::size_t j, std::size_t from, std::size_t to, auto&& holds) {
    while (j < to && holds(j)) ++j;
    while (j > from && !holds(j - 1)) --j;
    return j;
  };
  // Chain c's edges in [from, to) that overlap s. Off one side: an edge whose span lies
  // wholly below s's (`below`) or wholly above it (`above`). Along the chain the sides
  // move one way (`up`: not down), so one holds for a prefix and the other for a suffix;
  // so do "off the near side on either axis" and "off the far side on neither", which
  // leave the edges that overlap s between them.
  struct Sides {
    bool ux, uy;
    const std::vector<Span>& spans;
    const Span*& s;
    bool near(std::size_t j) const {
      const Span& e = spans[j];
      return (ux ? e.x1 < s->x0 : e.x0 > s->x1) | (uy ? e.y1 < s->y0 : e.y0 > s->y1);
    }
    bool before_far(std::size_t j) const {
      const Span& e = spans[j];
      return (ux ? e.x0 <= s->x1 : e.x1 >= s->x0) & (uy ? e.y0 <= s->y1 : e.y1 >= s->y0);
    }
  };
  const auto sides = [&](const ShapeScratch::Chain& c) {
    return Sides{c.dx >= 0, c.dy >= 0, spans, s};
  };
  const auto interval = [&](const Sides& c, std::size_t from, std::size_t to) {
    return std::pair{end_of(from, to, [&](std::size_t j) { return c.near(j); }),
                     end_of(from, to, [&](std::size_t j) { return c.before_far(j); })};
  };
  constexpr std::size_t FEW = 16;
  for (const auto& [p, q] : meeting) {
    const bool longer_first = edges_of(chains[p]) >= edges_of(chains[q]);
    const ShapeScratch::Chain& a = chains[longer_first ? p : q];
    const ShapeScratch::Chain& b = chains[longer_first ? q : p];
    const Sides sa = sides(a);
    std::size_t i0, i1, a0, a1;
    if (a.last + 1 == b.first || b.last + 1 == a.first) {
      // Chains that follow one another: the edges on either side of the point where
      // they join share its cell, so each interval holds the end at that point and is
      // found by going on from there while the edges overlap.
      const bool a_first = a.last + 1 == b.first;
      const auto from_end = [&](const ShapeScratch::Chain& c, bool at_last, const Span& box,
                                std::size_t& lo, std::size_t& hi) {
        if (at_last) {
          hi = std::size_t{c.last} + 1;
          for (lo = c.last; lo > c.first && overlap(spans[lo - 1], box);) --lo;
        } else {
          lo = c.first;
          for (hi = std::size_t{c.first} + 1; hi <= c.last && overlap(spans[hi], box);) ++hi;
        }
      };
      from_end(a, a_first, b.box, a0, a1);
      from_end(b, !a_first, a.box, i0, i1);
    } else {
      s = &a.box;
      std::tie(i0, i1) = interval(sides(b), b.first, std::size_t{b.last} + 1);
      if (i0 >= i1) continue;
      s = &b.box;
      std::tie(a0, a1) = interval(sa, a.first, std::size_t{a.last} + 1);
      if (a0 >= a1) continue;
    }
    if ((i1 - i0) * (a1 - a0) <= FEW) {
      for (std::size_t i = i0; i < i1; ++i) {
        for (std::size_t j = a0; j < a1; ++j)
          if (overlap(spans[i], spans[j])) test(std::min(i, j), std::max(i, j));
      }
      continue;
    }
    s = &spans[i0];
    auto [j0, j1] = interval(sa, a0, a1);
    for (std::size_t i = i0;;) {
      for (std::size_t j = j0; j < j1; ++j) test(std::min(i, j), std::max(i, j));
      if (++i == i1) break;
      s = &spans[i];
      j0 = walk(j0, a0, a1, [&](std::size_t j) { return sa.near(j); });
      j1 = walk(j1, a0, a1, [&](std::size_t j) { return sa.before_far(j); });
    }
  }
  return true;
}

// One pass over a line's points: the spikes, whose edges are looked at as the points go
// by, and each edge's span of cells and the monotone chains, as if every point were
// finite. Each point's cell is found once, saturated at the int32 limits: the cell of
// the lesser end is the lesser cell (the cell is monotone, even where it saturates). A
// chain is a run of listed edges along which no side of the spans turns back; its box
// is that of its first and last spans. Also built for AVX2, as pairs_by_chains is.
ALSO_FOR_AVX2 bool trace(std::span<const PixelPoint> line, double per, double shortest,
                         std::vector<ShapeFault>& out, ShapeScratch& scratch) {
  const double shortest2 = shortest * shortest;
  bool far = false;
  // Inside the range, floor from the truncation.
  const auto cell_of = [per, &far](double v) {
    const double f = v * per;
    if (f > -2147483648.0 && f < 2147483647.0) [[likely]] {
      const auto t = static_cast<std::int32_t>(f);
      return t - (static_cast<double>(t) > f ? 1 : 0);
    }
    far = true;
    return saturating_cast<std::int32_t>(std::floor(f));
  };
  // A vertex is looked at once both its edges are known long enough (or NaN).
  bool long_before = false;
  const auto edge_to = [&](std::size_t k, double square) {
    const bool long_edge = !(square < shortest2);
    if (long_before & long_edge) [[unlikely]]
      spike_at(line, k - 1, out);
    long_before = long_edge;
  };

  scratch.spans.resize(line.size() - 1);
  Span* const spans = scratch.spans.data();
  std::vector<ShapeScratch::Chain>& chains = scratch.chains;
  chains.clear();
  ShapeScratch::Chain grown{};
  // The sides of grown's spans that went up and down from one span to the next (bit 0
  // x, bit 1 y): a side both ways ends it.
  unsigned up = 0, down = 0;
  bool open = false;  // grown holds the edge before this one
  const auto close = [&] {
    const Span &f = spans[grown.first], &l = spans[grown.last];
    grown.box = {std::min(f.x0, l.x0), std::min(f.y0, l.y0), std::max(f.x1, l.x1),
                 std::max(f.y1, l.y1)};
    grown.dx = static_cast<std::int8_t>(static_cast<int>(up & 1) - static_cast<int>(down & 1));
    grown.dy = static_cast<std::int8_t>(static_cast<int>(up >> 1) - static_cast<int>(down >> 1));
    chains.push_back(grown);
  };
  // Over 64 cells (saturated sides are 2^32 - 1 apart: the product is taken only below
  // 64): an edge across much of the map, not listed, and tested with none.
  const auto listed = [](const Span& sp) {
    const std::uint32_t w = static_cast<std::uint32_t>(sp.x1) - static_cast<std::uint32_t>(sp.x0);
    const std::uint32_t h = static_cast<std::uint32_t>(sp.y1) - static_cast<std::uint32_t>(sp.y0);
    return (w | h) < 64 && (w + 1) * (h + 1) <= 64;
  };
  // Edge i's span sp, its sides that went up and down from the span before.
  const auto grow = [&](std::size_t i, const Span& sp, bool is_listed, unsigned went_up,
                        unsigned went_down) {
    if (!is_listed) [[unlikely]] {
      spans[i] = UNLISTED;
      if (open) close();
      open = false;
      return;
    }
    spans[i] = sp;
    const unsigned u = up | went_up, d = down | went_down;
    if (open & ((u & d) == 0)) [[likely]] {
      grown.last = static_cast<std::uint32_t>(i);
      up = u;
      down = d;
      return;
    }
    if (open) close();
    grown = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), 0, 0, {}};
    up = down = 0;
    open = true;
  };

  std::size_t k = 1;
  Cell at{cell_of(line[0].x), cell_of(line[0].y)};
#if defined(__SSE2__)
  if constexpr (sizeof(PixelPoint) == 2 * sizeof(double) &&
                sizeof(Span) == 4 * sizeof(std::int32_t)) {
    // A point's x and y in one register: the same products, truncations and squares; a
    // span's four sides in another, compared at once with the span before's.
    const __m128d scale = _mm_set1_pd(per);
    const __m128d low = _mm_set1_pd(-2147483648.0), high = _mm_set1_pd(2147483647.0);
    const __m128i few = _mm_set1_epi32(~7);  // fewer than 8 cells across: surely listed
    __m128d point = _mm_loadu_pd(&line[0].x);
    __m128i cell = _mm_set_epi32(0, 0, at.y, at.x), before = _mm_setzero_si128();
    for (; k < line.size(); ++k) {
      const __m128d p = _mm_loadu_pd(&line[k].x);
      const __m128d f = _mm_mul_pd(p, scale);
      __m128i c;
      if (_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(f, low), _mm_cmplt_pd(f, high))) == 3)
          [[likely]] {
        const __m128i t = _mm_cvttpd_epi32(f);
        // All ones (-1) in a lane whose truncation is above its value.
        const __m128i above = _mm_shuffle_epi32(
            _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(t), f)), _MM_SHUFFLE(2, 0, 2, 0));
        c = _mm_add_epi32(t, above);
      } else {
        c = _mm_set_epi32(0, 0, cell_of(line[k].y), cell_of(line[k].x));
      }
      const __m128d d = _mm_sub_pd(p, point);
      const __m128d dd = _mm_mul_pd(d, d);
      edge_to(k, _mm_cvtsd_f64(_mm_add_sd(dd, _mm_unpackhi_pd(dd, dd))));
      point = p;

      // The lesser and greater of each, as one instruction where the processor has it.
      using Lanes = std::int32_t __attribute__((vector_size(16)));
      const Lanes a = reinterpret_cast<Lanes>(cell), b = reinterpret_cast<Lanes>(c);
      const __m128i lo = reinterpret_cast<__m128i>(a > b ? b : a);
      const __m128i hi = reinterpret_cast<__m128i>(a > b ? a : b);
      const __m128i sp = _mm_unpacklo_epi64(lo, hi);
      const bool small = (_mm_movemask_epi8(_mm_cmpeq_epi32(
                              _mm_and_si128(_mm_sub_epi32(hi, lo), few), _mm_setzero_si128())) &
                          0xff) == 0xff;
      const auto up_bits = static_cast<unsigned>(
          _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(sp, before))));
      const auto down_bits = static_cast<unsigned>(
          _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(sp, before))));
      Span span;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&span), sp);
      grow(k - 1, span, small || listed(span), (up_bits | up_bits >> 2) & 3,
           (down_bits | down_bits >> 2) & 3);
      before = sp;
      cell = c;
    }
  } else
#endif
  for (Span before{}; k < line.size(); ++k) {
    const PixelPoint &a = line[k - 1], &b = line[k];
    const Cell c{cell_of(b.x), cell_of(b.y)};
    const double dx = b.x - a.x, dy = b.y - a.y;
    edge_to(k, dx * dx + dy * dy);
    const Span sp{std::min(at.x, c.x), std::min(at.y, c.y), std::max(at.x, c.x),
                  std::max(at.y, c.y)};
    const unsigned went_up = (sp.x0 > before.x0) | (sp.x1 > before.x1) |
                             ((sp.y0 > before.y0) | (sp.y1 > before.y1)) << 1;
    const unsigned went_down = (sp.x0 < before.x0) | (sp.x1 < before.x1) |
                               ((sp.y0 < before.y0) | (sp.y1 < before.y1)) << 1;
    grow(k - 1, sp, listed(sp), went_up, went_down);
    before = sp;
    at = c;
  }
  if (open) close();
  return far;
}

void find_crossings(std::span<const PixelPoint> line, double per, bool far,
                    std::vector<ShapeFault>& out, ShapeScratch& scratch) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& seen = scratch.seen;
  std::vector<Span>& spans = scratch.spans;
  const std::size_t edges = line.size() - 1;
  const bool closed = line.front().x == line.back().x && line.front().y == line.back().y;
  const bool finite = !far || std::all_of(line.begin(), line.end(), [](const PixelPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
  });
  if (!finite) {
    // A NaN orders the ends its own way: each side's cell from the end it picks.
    const auto cell_of = [per](double v) {
      return std::int64_t{saturating_cast<std::int32_t>(std::floor(v * per))};
    };
    for (std::size_t i = 0; i < edges; ++i) {
      const PixelPoint &a = line[i], &b = line[i + 1];
      const std::int64_t x0 = cell_of(std::min(a.x, b.x)), x1 = cell_of(std::max(a.x, b.x));
      const std::int64_t y0 = cell_of(std::min(a.y, b.y)), y1 = cell_of(std::max(a.y, b.y));
      // Each side first: saturated cells span up to 2^32, whose square overflows; a NaN
      // end can order a side backwards, which would count negative cells and leave the
      // table too small for the rest (its probe would never end).
      const bool odd = x1 < x0 || y1 < y0 || x1 - x0 >= 64 || y1 - y0 >= 64;
      const std::int64_t n = odd ? 65 : (x1 - x0 + 1) * (y1 - y0 + 1);
      if (n > 64) {
        spans[i] = UNLISTED;
        continue;
      }
      spans[i] = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                  static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1)};
    }
  }
  seen.clear();
  const PairTest test{line, edges, closed, seen};
  // The chains lean on the order of finite points.
  if (!finite || !pairs_by_chains(edges, scratch, test)) {
    seen.clear();
    pairs_by_cells(edges, scratch, test);
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  for (const auto& [i, j] : seen) {
    PixelPoint at{};
    meet(line[i], line[i + 1], line[j], line[j + 1], at);
    out.push_back({false, at, 0});
  }
}

}  // namespace

void find_shape_faults(const std::vector<PixelPoint>& points, double min_edge,
                       std::vector<ShapeFault>& out, ShapeScratch& scratch) {
  // A point given twice in a row is no edge: the edges on either side would meet there.
  // Most lines have none, and are taken as they are.
  const auto same = [](const PixelPoint& p, const PixelPoint& q) { return p.x == q.x && p.y == q.y; };
  const bool twice = std::adjacent_find(points.begin(), points.end(), same) != points.end();
  std::vector<PixelPoint>& copy = scratch.line;
  if (twice) {
    copy.clear();
    for (const PixelPoint& p : points) {
      if (copy.empty() || !same(p, copy.back())) copy.push_back(p);
    }
  }
  find_distinct_shape_faults(twice ? copy : points, min_edge, out, scratch);
}

void find_distinct_shape_faults(std::span<const PixelPoint> line, double min_edge,
                                std::vector<ShapeFault>& out, ShapeScratch& scratch) {
  if (line.size() < 3) return;
  const double typical = median_edge(line);
  const double per = 1.0 / std::max(2.0 * typical, 1e-6);  // cells of about two edges
  const bool far = trace(line, per, std::max(SPIKE_EDGES * typical, min_edge), out, scratch);
  if (line.size() >= 4) find_crossings(line, per, far, out, scratch);
}
