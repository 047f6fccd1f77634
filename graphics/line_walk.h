// The integer midpoint line, clipped without walking the part off the screen.
//
// The walk from (x1, y1) to (x2, y2) puts both end points; the major axis is x when
// |dy| < |dx|, else y (so also for diagonals and single points); the end points are
// swapped so that the major coordinate grows, and the tie e = 0 steps the minor axis.
// After k major steps it has taken m(k) = floor((2 d k + D) / (2 D)) minor steps, where
// D is the major and d the minor distance, and its error term is
// e(k) = 2 d (k + 1) - D - 2 D m(k). That closed form gives the first and the last step
// whose pixel lies on the screen, so a line between far points costs only the pixels it
// puts; the pixels are exactly those of the unclipped walk that lie on the screen.
#pragma once

#include <algorithm>
#include <cstdint>

namespace line_walk_detail {

__extension__ typedef __int128 Wide;

// Smallest integer >= n / d, for d > 0.
inline Wide ceil_div(Wide n, Wide d) {
  return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

// Walks one line in major/minor coordinates: major u from u1 (k = 0) for k = 0..D,
// minor v = v1 + sv * m(k). Clipped to 0 <= u < ulimit and 0 <= v < vlimit; emit(u, v)
// for each pixel.
template <typename Emit>
inline void walk(std::int64_t u1, std::int64_t v1, std::int64_t D, std::int64_t d, int sv,
                 std::int64_t ulimit, std::int64_t vlimit, Emit&& emit) {
  std::int64_t klo = std::max<std::int64_t>(0, -u1);
  std::int64_t khi = std::min<std::int64_t>(D, ulimit - 1 - u1);
  if (klo > khi) return;
  // Minor steps that keep v on the screen.
  const std::int64_t mlo = sv > 0 ? -v1 : v1 - (vlimit - 1);
  const std::int64_t mhi = sv > 0 ? vlimit - 1 - v1 : v1;
  if (mhi < 0 || mlo > d || mlo > mhi) return;
  if (d == 0) {
    if (mlo > 0) return;
  } else {
    const Wide twoD = Wide{2} * D, twod = Wide{2} * d;
    if (mlo > 0) {
      // m(k) >= mlo  <=>  2 d k + D >= 2 D mlo
      klo = std::max<std::int64_t>(klo, static_cast<std::int64_t>(ceil_div(twoD * mlo - D, twod)));
    }
    if (mhi < d) {
      // m(k) <= mhi  <=>  2 d k + D < 2 D (mhi + 1)
      khi = std::min<std::int64_t>(
          khi, static_cast<std::int64_t>(ceil_div(twoD * (mhi + 1) - D, twod) - 1));
    }
    if (klo > khi) return;
  }
  const std::int64_t m =
      D == 0 ? 0 : static_cast<std::int64_t>((Wide{2} * d * klo + D) / (Wide{2} * D));
  std::int64_t e = static_cast<std::int64_t>(Wide{2} * d * (klo + 1) - D - Wide{2} * D * m);
  std::int64_t u = u1 + klo;
  std::int64_t v = v1 + sv * m;
  const std::int64_t step_flat = 2 * d, step_diag = 2 * (d - D);
  emit(u, v);
  for (std::int64_t k = klo + 1; k <= khi; ++k) {
    if (e < 0) {
      e += step_flat;
    } else {
      v += sv;
      e += step_diag;
    }
    ++u;
    emit(u, v);
  }
}

}  // namespace line_walk_detail

// plot(x, y) for every pixel of the line from (x1, y1) to (x2, y2) inside
// 0 <= x < width, 0 <= y < height, in the walk's order.
template <typename Plot>
inline void walk_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int width,
                      int height, Plot&& plot) {
  std::int64_t ax = x1, ay = y1, bx = x2, by = y2;
  const std::int64_t adx = bx > ax ? bx - ax : ax - bx;
  const std::int64_t ady = by > ay ? by - ay : ay - by;
  if (adx <= 1 && ady <= 1) {
    // A step of at most one pixel puts just its two ends.
    if (ady < adx ? bx < ax : by < ay) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    if (ax >= 0 && ay >= 0 && ax < width && ay < height)
      plot(static_cast<int>(ax), static_cast<int>(ay));
    if ((adx | ady) != 0 && bx >= 0 && by >= 0 && bx < width && by < height) {
      plot(static_cast<int>(bx), static_cast<int>(by));
    }
    return;
  }
  if (ady < adx) {
    if (bx < ax) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    line_walk_detail::walk(
        ax, ay, adx, ady, by > ay ? 1 : -1, width, height,
        [&](std::int64_t u, std::int64_t v) { plot(static_cast<int>(u), static_cast<int>(v)); });
  } else {
    if (by < ay) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    line_walk_detail::walk(
        ay, ax, ady, adx, bx > ax ? 1 : -1, height, width,
        [&](std::int64_t u, std::int64_t v) { plot(static_cast<int>(v), static_cast<int>(u)); });
  }
}
