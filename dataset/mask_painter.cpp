/*
 * Turns the point runs of a parsed block into marked pixels of a mask. Each run is cut into
 * batches, which are projected to (row, column) pairs, tested for two shortcuts and otherwise
 * walked point by point. A Pen carries the last position from batch to batch, so the line across a
 * batch boundary is not lost. The painter changes none of its members and writes nothing but ones
 * into the mask, so a pixel put twice or in another order makes no difference.
 */
#include "dataset/mask_painter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dataset/dataset_layout.h"
#include "graphics/line_walk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

MaskPainter::MaskPainter(const MapFrame& frame, int width, int height, std::uint8_t* mask)
    : B0_(frame.B0),
      B1_(frame.B1),
      A0_(frame.A0),
      A1_(frame.A1),
      frame_(frame),
      w_(width),
      h_(height),
      mask_(mask) {}

void MaskPainter::paint(const PointBlock& block) const {
  for (const PointRun& run : block.runs) {
    Pen pen;
    // A joined run projects the last point of the earlier block anew. prev_plotted stays false, so
    // that pixel may be put a second time, which changes nothing. If the point has no pixel, the
    // run begins like an unjoined one.
    pen.have_prev = run.joined && frame_pixel(frame_, run.prev_lat, run.prev_lon, pen.x, pen.y);
    const std::uint8_t* p = block.bytes.get() + run.offset;
    for (std::size_t done = 0; done < run.count;) {
      // A run of 600 points goes in batches of 256, 256 and 88, all sharing the one pen.
      const std::size_t n = std::min(BATCH, run.count - done);
      paint_batch(p, n, pen);
      p += n * POINT_BYTES;
      done += n;
    }
  }
}

void MaskPainter::project(const std::uint8_t* p, std::size_t n, std::int32_t* yx) const {
  std::size_t k = 0;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // Two points at a time, in double as frame_pixel computes them; the conversion
    // gives INT32_MIN for anything that does not fit.
    static_assert(POINT_LAT == 0 && POINT_LON == 4 && POINT_BYTES == 8);
    // _mm_set_pd takes the high lane first: the latitude in the low lane meets A1_ and A0_, the
    // longitude in the high lane B1_ and B0_. Each point therefore comes out as row, then column,
    // the order of the yx pairs.
    const __m128d mul = _mm_set_pd(B1_, A1_), add = _mm_set_pd(B0_, A0_);
    for (; k + 2 <= n; k += 2) {
      float f[4];
      std::memcpy(f, p + k * POINT_BYTES, sizeof f);
      const __m128 pts = _mm_loadu_ps(f);  // lat0 lon0 lat1 lon1
      const __m128d a = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(pts), mul), add);
      const __m128d b = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(pts, pts)), mul), add);
      const __m128i both = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
      // Point k goes to slot k + 1, as slot 0 is kept for the point before the batch.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(yx + 2 * (k + 1)), both);
    }
  }
#endif
  // Takes the odd last point, or every point where the SSE2 loop is not compiled in or did not
  // run.
  for (; k < n; ++k) {
    std::int32_t x = INT32_MIN, y = INT32_MIN;
    if (!frame_pixel(frame_, load_f32le(p + k * POINT_BYTES + POINT_LAT),
                     load_f32le(p + k * POINT_BYTES + POINT_LON), x, y)) {
      x = y = INT32_MIN;
    }
    yx[2 * (k + 1)] = y;
    yx[2 * (k + 1) + 1] = x;
  }
}

bool MaskPainter::all_short_steps(const std::int32_t* yx, std::size_t k, std::size_t n) const {
#if defined(__SSE2__)
  // The lanes from low to high are h_, w_, h_, w_, matching the row, column order of two slots.
  const __m128i limit = _mm_set_epi32(w_, h_, w_, h_), one = _mm_set1_epi32(1),
                minus_one = _mm_set1_epi32(-1), zero = _mm_setzero_si128();
  // Faults of all pairs gather in bad and are tested once after the loop, which keeps branches out
  // of it.
  __m128i bad = zero;
  for (; k + 2 <= n; k += 2) {
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yx + 2 * (k + 1)));
    // Loaded one slot back, so each of the two points in cur is set against its own predecessor.
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yx + 2 * k));
    // With cur on the screen the wrapped difference is the true one.
    const __m128i d = _mm_sub_epi32(cur, prev);
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi32(d, one), _mm_cmplt_epi32(d, minus_one)));
    bad = _mm_or_si128(
        bad, _mm_or_si128(_mm_cmplt_epi32(cur, zero),
                          _mm_andnot_si128(_mm_cmpgt_epi32(limit, cur), _mm_set1_epi32(-1))));
  }
  if (_mm_movemask_epi8(bad) != 0) return false;
#endif
  for (; k < n; ++k) {
    // 64 bits, because the point before may be off the screen at INT32_MIN, and subtracting that
    // would overflow an int32.
    const std::int64_t y = yx[2 * (k + 1)], x = yx[2 * (k + 1) + 1];
    const std::int64_t dy = y - yx[2 * k], dx = x - yx[2 * k + 1];
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || x < 0 || y < 0 || x >= w_ || y >= h_)
      return false;
  }
  return true;
}

bool MaskPainter::all_beyond_one_edge(const std::int32_t* yx, std::size_t first,
                                      std::size_t last) const {
  std::size_t j = first;
  std::uint32_t in_x = 0, in_y = 0;  // bit 0: a point not beyond the low edge, bit 1: the high
  bool exact = true;
#if defined(__SSE2__)
  const __m128i limit = _mm_set_epi32(w_, h_, w_, h_), least = _mm_set1_epi32(INT32_MIN),
                minus_one = _mm_set1_epi32(-1);
  __m128i not_low = _mm_setzero_si128(), not_high = _mm_setzero_si128(), special = not_low;
  for (; j + 1 <= last; j += 2) {
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yx + 2 * j));
    not_low = _mm_or_si128(not_low, _mm_cmpgt_epi32(cur, minus_one));
    not_high = _mm_or_si128(not_high, _mm_cmpgt_epi32(limit, cur));
    special = _mm_or_si128(special, _mm_cmpeq_epi32(cur, least));
  }
  const int low = _mm_movemask_ps(_mm_castsi128_ps(not_low));  // lanes y, x, y, x
  const int high = _mm_movemask_ps(_mm_castsi128_ps(not_high));
  // Mask 0xA picks the two column lanes and 0x5 the two row lanes.
  in_x = ((low & 0xA) != 0 ? 1u : 0u) | ((high & 0xA) != 0 ? 2u : 0u);
  in_y = ((low & 0x5) != 0 ? 1u : 0u) | ((high & 0x5) != 0 ? 2u : 0u);
  exact = _mm_movemask_epi8(special) == 0;
#endif
  for (; j <= last; ++j) {
    const std::int32_t y = yx[2 * j], x = yx[2 * j + 1];
    in_x |= (x >= 0 ? 1u : 0u) | (x < w_ ? 2u : 0u);
    in_y |= (y >= 0 ? 1u : 0u) | (y < h_ ? 2u : 0u);
    exact = exact && x != INT32_MIN && y != INT32_MIN;
  }
  // A value of 3 means that no single edge has all points beyond it. With a width of 640, columns
  // -5 and 700 set bit 1 and bit 0: both are off the screen, but the line between them may cross
  // it, so the batch is not dismissed. Columns -5 and -9 leave in_x at 2, which settles it.
  return exact && (in_x != 3 || in_y != 3);
}

void MaskPainter::paint_batch(const std::uint8_t* p, std::size_t n, Pen& pen) const {
  std::int32_t yx[2 * (BATCH + 1)];
  project(p, n, yx);
  std::size_t k = 0;
  if (!pen.have_prev) {
    // Without a previous point the first one, in slot 1, is stepped alone and then serves as the
    // predecessor of the rest. If it has no position, the pen stays empty and the batch falls
    // through to the walk.
    step(pen, yx[3], yx[2], p);
    k = 1;
  }
  if (pen.have_prev && k < n) {
    // Slot k is the one before the first point still to draw: slot 0, or slot 1 after the lone
    // step above. The tests below need the pen's exact position there.
    yx[2 * k] = pen.y;
    yx[2 * k + 1] = pen.x;
    // Deep in a zoom: the whole batch off the screen on one side draws nothing.
    if (all_beyond_one_edge(yx, k, n)) {
      // Nothing was put, so prev_plotted is false. The last slot is a true position, since the
      // test refuses batches holding INT32_MIN.
      pen = Pen{true, false, yx[2 * n + 1], yx[2 * n]};
      return;
    }
    // The whole view: every step at most one pixel, on the screen. The walk then just
    // puts every point (and the previous one, unless it is in already).
    if (all_short_steps(yx, k, n)) {
      // Locals: the mask's byte stores could alias the members and force reloads.
      std::uint8_t* const mask = mask_;
      const auto w = static_cast<std::size_t>(w_);
      // The previous point may lie off the screen, so it goes through put with its bounds check.
      // The points after it were all found on the screen and are stored directly.
      if (!pen.prev_plotted) put(pen.x, pen.y);
      for (std::size_t j = k + 1; j <= n; ++j) {
        mask[static_cast<std::size_t>(yx[2 * j]) * w + static_cast<std::size_t>(yx[2 * j + 1])] = 1;
      }
      pen = Pen{true, true, yx[2 * n + 1], yx[2 * n]};
      return;
    }
  }
  for (; k < n; ++k) step(pen, yx[2 * (k + 1) + 1], yx[2 * (k + 1)], p + k * POINT_BYTES);
}

void MaskPainter::step(Pen& pen, std::int32_t x, std::int32_t y, const std::uint8_t* p) const {
  // INT32_MIN is either the marker or a true pixel value, and frame_pixel decides which. A point
  // without a position breaks the line, and the next one starts afresh.
  if ((x == INT32_MIN || y == INT32_MIN) &&
      !frame_pixel(frame_, load_f32le(p + POINT_LAT), load_f32le(p + POINT_LON), x, y)) {
    pen.have_prev = false;
    return;
  }
  if (pen.have_prev) {
    const std::int64_t dx = std::int64_t{x} - pen.x, dy = std::int64_t{y} - pen.y;
    // One unsigned comparison covers both sides: -1, 0 and 1 become 0, 1 and 2, while -2 becomes
    // -1 and wraps to a huge value.
    if (static_cast<std::uint64_t>(dx + 1) <= 2 && static_cast<std::uint64_t>(dy + 1) <= 2) {
      // A step of at most one pixel puts its two ends.
      if (!pen.prev_plotted) put(pen.x, pen.y);
      put(x, y);
    } else {
      // The new point goes first and the previous one second, the order in which mark_segments
      // hands them to draw_line.
      line(x, y, pen.x, pen.y);
    }
  }
  // The pixel counts as plotted only if a line ended here. A first point waits for a second, so a
  // lone point draws nothing. If line() dismissed the step, the point is off the screen and has no
  // pixel to miss.
  pen = Pen{true, pen.have_prev, x, y};
}

void MaskPainter::put(std::int32_t x, std::int32_t y) const {
  // As unsigned, a negative coordinate becomes larger than any width or height, so one comparison
  // per axis is enough.
  if (static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(w_) &&
      static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(h_)) {
    mask_[static_cast<std::size_t>(y) * static_cast<std::uint32_t>(w_) +
          static_cast<std::uint32_t>(x)] = 1;
  }
}

void MaskPainter::line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const {
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= w_ && x2 >= w_) ||
      (y1 >= h_ && y2 >= h_)) {
    return;
  }
  std::uint8_t* mask = mask_;
  const int w = w_;
  // The lambda checks no bounds: it relies on walk_line, which is given w_ and h_, to call it only
  // for pixels on the screen.
  walk_line(x1, y1, x2, y2, w_, h_,
            [mask, w](int x, int y) { mask[static_cast<std::size_t>(y) * w + x] = 1; });
}
