// The groups: both coordinates of each point are projected in double as frame_pixel
// does, truncated by the conversion, which gives INT32_MIN for anything that does not fit
// an int32 (and for not a number); such a point takes the walk, which works it out
// exactly. The difference of a point and the one before it wraps only when the point is
// off the screen, which no settled group has unless the difference is not looked at.
#include "mapdraw/mask_painter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dataset/dataset_layout.h"
#include "graphics/line_walk.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define ISOCHECK_X86 1
#else
#define ISOCHECK_X86 0
#endif

namespace {

#if ISOCHECK_X86
// AVX2 in the processor and its YMM registers saved by the system. Asked of cpuid here
// rather than through __builtin_cpu_supports: that links the compiler runtime's start-up
// survey of every feature, some twenty cpuid instructions, each a trap to the hypervisor
// on a virtual machine (80-115 us of every run of the program there).
bool has_avx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  constexpr unsigned OSXSAVE = 1u << 27, AVX = 1u << 28;
  if ((c & OSXSAVE) == 0 || (c & AVX) == 0) return false;
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6u) != 6u) return false;  // XMM and YMM state
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 5)) != 0;  // AVX2
}
#endif

PaintPath machine_path(PaintPath asked) {
#if ISOCHECK_X86
  if constexpr (std::endian::native == std::endian::little) {
    static const bool avx2 = has_avx2();
    if (asked == PaintPath::best) return avx2 ? PaintPath::avx2 : PaintPath::sse2;
    if (asked == PaintPath::avx2 && !avx2) return PaintPath::sse2;
    return asked;
  }
#endif
  return PaintPath::walk;
}

}  // namespace

MaskPainter::MaskPainter(const MapFrame& frame, int width, int height, std::uint8_t* bits,
                         PaintPath path)
    : B0_(frame.B0),
      B1_(frame.B1),
      A0_(frame.A0),
      A1_(frame.A1),
      frame_(frame),
      w_(width),
      h_(height),
      bits_(bits),
      path_(machine_path(path)) {}

std::size_t MaskPainter::mask_bytes(int width, int height) {
  return (static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) + 7) / 8;
}

void MaskPainter::paint(const PointBlock& block) const {
  for (const PointRun& run : block.runs) {
    Pen pen;
    pen.have_prev = run.joined && frame_pixel(frame_, run.prev_lat, run.prev_lon, pen.x, pen.y);
    const std::uint8_t* p = block.bytes.get() + run.offset;
    std::size_t done = 0;
    if (path_ == PaintPath::avx2) done = paint_avx2(p, run.count, pen);
    if (path_ == PaintPath::sse2) done = paint_sse2(p, run.count, pen);
    for (; done < run.count; ++done) step(pen, INT32_MIN, INT32_MIN, p + done * POINT_BYTES);
  }
}

#if ISOCHECK_X86

std::size_t MaskPainter::paint_sse2(const std::uint8_t* p, std::size_t n, Pen& pen) const {
  static_assert(POINT_LAT == 0 && POINT_LON == 4 && POINT_BYTES == 8);
  const __m128d mul = _mm_set_pd(B1_, A1_), add = _mm_set_pd(B0_, A0_);
  const __m128i limit = _mm_set_epi32(w_, h_, w_, h_), zero = _mm_setzero_si128(),
                below = _mm_set1_epi32(-2), above = _mm_set1_epi32(2),
                minus_one = _mm_set1_epi32(-1), least = _mm_set1_epi32(INT32_MIN),
                last = _mm_sub_epi32(limit, _mm_set1_epi32(1));
  std::size_t k = 0;
  for (; k + 2 <= n; k += 2) {
    const std::uint8_t* q = p + k * POINT_BYTES;
    const __m128 pts = _mm_loadu_ps(reinterpret_cast<const float*>(q));  // lat0 lon0 lat1 lon1
    const __m128d a = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(pts), mul), add);
    const __m128d b = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(pts, pts)), mul), add);
    const __m128i cur = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
    std::int32_t yx[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(yx), cur);
    if (pen.have_prev) {
      const __m128i before = _mm_unpacklo_epi64(_mm_set_epi32(0, 0, pen.x, pen.y), cur);
      const __m128i d = _mm_sub_epi32(cur, before);
      const __m128i near = _mm_and_si128(_mm_cmpgt_epi32(d, below), _mm_cmpgt_epi32(above, d));
      const __m128i on =
          _mm_and_si128(_mm_cmpgt_epi32(cur, minus_one), _mm_cmpgt_epi32(limit, cur));
      if (_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(near, on))) == 0xF) {
        if (!pen.prev_plotted) put(pen.x, pen.y);
        const int moved = ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(d, zero)));
        if (moved & 0x3) put_on_screen(yx[1], yx[0]);
        if (moved & 0xC) put_on_screen(yx[3], yx[2]);
        pen = Pen{true, true, yx[3], yx[2]};
        continue;
      }
      const __m128i beyond =
          _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi32(zero, cur), _mm_cmpgt_epi32(zero, before)),
                       _mm_and_si128(_mm_cmpgt_epi32(cur, last), _mm_cmpgt_epi32(before, last)));
      const int out = _mm_movemask_ps(_mm_castsi128_ps(beyond));
      if ((((out | out >> 1) & 0x5) == 0x5) &&
          _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(cur, least))) == 0) {
        pen = Pen{true, true, yx[3], yx[2]};
        continue;
      }
    }
    step(pen, yx[1], yx[0], q);
    step(pen, yx[3], yx[2], q + POINT_BYTES);
  }
  return k;
}

namespace {

// A pixel (x, y) as the lanes (y, x) repeated: prev's lanes 6 and 7 hold the pen.
__attribute__((target("avx2"))) inline __m256i pen_lanes(std::int32_t x, std::int32_t y) {
  return _mm256_set1_epi64x(
      static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                                static_cast<std::uint32_t>(y)));
}

}  // namespace

__attribute__((target("avx2"))) std::size_t MaskPainter::paint_avx2(const std::uint8_t* p,
                                                                    std::size_t n, Pen& pen) const {
  const __m256d mul = _mm256_set_pd(B1_, A1_, B1_, A1_), add = _mm256_set_pd(B0_, A0_, B0_, A0_);
  const __m256i limit = _mm256_set_epi32(w_, h_, w_, h_, w_, h_, w_, h_),
                zero = _mm256_setzero_si256(), below = _mm256_set1_epi32(-2),
                above = _mm256_set1_epi32(2), minus_one = _mm256_set1_epi32(-1),
                least = _mm256_set1_epi32(INT32_MIN),
                last = _mm256_sub_epi32(limit, _mm256_set1_epi32(1));
  // The pen between groups in prev's lanes 6 and 7 and two flags, so that the points
  // before a group's come out of registers.
  __m256i prev = pen_lanes(pen.x, pen.y);
  bool have_prev = pen.have_prev, plotted = pen.prev_plotted;
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const std::uint8_t* q = p + k * POINT_BYTES;
    // lat0 lon0 .. lat3 lon3; the intrinsic's load may alias anything
    const __m256 pts = _mm256_loadu_ps(reinterpret_cast<const float*>(q));
    const __m256d a =
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(pts)), mul), add);
    const __m256d b =
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(pts, 1)), mul), add);
    const __m256i cur = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(a)),
                                                _mm256_cvttpd_epi32(b), 1);
    if (have_prev) {
      // prev's lanes 6, 7, then cur's 0 to 5.
      const __m256i before = _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 8);
      const __m256i d = _mm256_sub_epi32(cur, before);
      const __m256i near =
          _mm256_and_si256(_mm256_cmpgt_epi32(d, below), _mm256_cmpgt_epi32(above, d));
      const __m256i on =
          _mm256_and_si256(_mm256_cmpgt_epi32(cur, minus_one), _mm256_cmpgt_epi32(limit, cur));
      if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(near, on))) == 0xFF) {
        if (!plotted) put(_mm256_extract_epi32(prev, 7), _mm256_extract_epi32(prev, 6));
        const int moved = ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d, zero)));
        if (moved & 0xFF) {
          alignas(32) std::int32_t yx[8];
          _mm256_store_si256(reinterpret_cast<__m256i*>(yx), cur);
          for (int j = 0; j < 4; ++j) {
            if (moved & (3 << (2 * j))) put_on_screen(yx[2 * j + 1], yx[2 * j]);
          }
        }
        prev = cur;
        plotted = true;
        continue;
      }
      const __m256i beyond = _mm256_or_si256(
          _mm256_and_si256(_mm256_cmpgt_epi32(zero, cur), _mm256_cmpgt_epi32(zero, before)),
          _mm256_and_si256(_mm256_cmpgt_epi32(cur, last), _mm256_cmpgt_epi32(before, last)));
      const int out = _mm256_movemask_ps(_mm256_castsi256_ps(beyond));
      if ((((out | out >> 1) & 0x55) == 0x55) &&
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(cur, least))) == 0) {
        prev = cur;
        plotted = true;
        continue;
      }
    }
    Pen walk{have_prev, plotted, _mm256_extract_epi32(prev, 7), _mm256_extract_epi32(prev, 6)};
    alignas(32) std::int32_t yx[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(yx), cur);
    for (int j = 0; j < 4; ++j) step(walk, yx[2 * j + 1], yx[2 * j], q + j * POINT_BYTES);
    prev = pen_lanes(walk.x, walk.y);
    have_prev = walk.have_prev;
    plotted = walk.prev_plotted;
  }
  pen = Pen{have_prev, plotted, _mm256_extract_epi32(prev, 7), _mm256_extract_epi32(prev, 6)};
  return k;
}

#else

std::size_t MaskPainter::paint_sse2(const std::uint8_t*, std::size_t, Pen&) const {
  return 0;
}
std::size_t MaskPainter::paint_avx2(const std::uint8_t*, std::size_t, Pen&) const {
  return 0;
}

#endif

void MaskPainter::step(Pen& pen, std::int32_t x, std::int32_t y, const std::uint8_t* p) const {
  if ((x == INT32_MIN || y == INT32_MIN) &&
      !frame_pixel(frame_, load_f32le(p + POINT_LAT), load_f32le(p + POINT_LON), x, y)) {
    pen.have_prev = false;
    return;
  }
  if (pen.have_prev) {
    const std::int64_t dx = std::int64_t{x} - pen.x, dy = std::int64_t{y} - pen.y;
    if (static_cast<std::uint64_t>(dx + 1) <= 2 && static_cast<std::uint64_t>(dy + 1) <= 2) {
      // A step of at most one pixel puts its two ends.
      if (!pen.prev_plotted) put(pen.x, pen.y);
      put(x, y);
    } else {
      line(x, y, pen.x, pen.y);
    }
  }
  pen = Pen{true, pen.have_prev, x, y};
}

void MaskPainter::put(std::int32_t x, std::int32_t y) const {
  if (static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(w_) &&
      static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(h_)) {
    put_on_screen(x, y);
  }
}

void MaskPainter::line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const {
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= w_ && x2 >= w_) ||
      (y1 >= h_ && y2 >= h_)) {
    return;
  }
  walk_line(x1, y1, x2, y2, w_, h_, [this](int x, int y) { put_on_screen(x, y); });
}
