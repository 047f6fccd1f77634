// The pixels of the lines between the points of a record, as draw_line puts them pair
// by pair in the sequential walk, gathered in a mask of one bit per pixel. Points are
// projected a group at a time and each group settled in one pass: when every step of the
// group is at most one pixel on the screen its points are put (a point on the pixel
// before it adds nothing); when every step runs beyond one edge of the screen nothing is;
// any other group takes the walk point by point. Every path puts the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dataset/map_frame.h"
#include "dataset/point_blocks.h"

enum class PaintPath {
  walk,  // every point through the walk: the reference the others are held to
  sse2,  // groups of two points
  avx2,  // groups of four, on machines that have it
  best,  // the widest this machine has
};

class MaskPainter {
 public:
  // bits: mask_bytes(width, height) bytes; pixel (x, y) is bit (y * width + x) % 8 of
  // byte (y * width + x) / 8.
  MaskPainter(const MapFrame& frame, int width, int height, std::uint8_t* bits,
              PaintPath path = PaintPath::best);

  static std::size_t mask_bytes(int width, int height);

  // The lines of every run of the parsed block.
  void paint(const PointBlock& block) const;

 private:
  // The walk's state between points.
  struct Pen {
    bool have_prev = false;     // a previous point with a position
    bool prev_plotted = false;  // and its pixel is in the mask already
    std::int32_t x = 0, y = 0;
  };

  // Whole groups of the n points at p; returns how many points they held.
  std::size_t paint_sse2(const std::uint8_t* p, std::size_t n, Pen& pen) const;
  std::size_t paint_avx2(const std::uint8_t* p, std::size_t n, Pen& pen) const;
  // One point of the walk (its bytes at p) at pixel (x, y), or INT32_MIN in either when
  // the projection did not fit: the line from the previous point, if any.
  void step(Pen& pen, std::int32_t x, std::int32_t y, const std::uint8_t* p) const;
  void put(std::int32_t x, std::int32_t y) const;
  // put() for a pixel known to be on the screen.
  void put_on_screen(std::int32_t x, std::int32_t y) const {
    const std::size_t i = static_cast<std::size_t>(y) * w_ + static_cast<std::size_t>(x);
    bits_[i >> 3] = static_cast<std::uint8_t>(bits_[i >> 3] | (1u << (i & 7)));
  }
  void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const;

  const double B0_, B1_, A0_, A1_;
  const MapFrame frame_;
  const int w_, h_;
  std::uint8_t* const bits_;
  const PaintPath path_;
};
