// The pixels of the lines between the points of a record, as draw_line puts them pair
// by pair in the sequential walk, gathered in a mask of one byte per pixel (1 where a
// line puts a pixel). Points are projected a batch at a time; a batch that lies wholly
// beyond one edge of the screen, or whose every step is at most one pixel on the screen,
// is settled without the walk, which every other batch takes point by point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dataset/map_frame.h"
#include "dataset/point_blocks.h"

class MaskPainter {
 public:
  // mask: width * height bytes, row after row.
  MaskPainter(const MapFrame& frame, int width, int height, std::uint8_t* mask);

  // The lines of every run of the parsed block.
  void paint(const PointBlock& block) const;

 private:
  static constexpr std::size_t BATCH = 256;  // points projected at a time

  // The walk's state between points.
  struct Pen {
    bool have_prev = false;     // a previous point with a position
    bool prev_plotted = false;  // and its pixel is in the mask already
    std::int32_t x = 0, y = 0;
  };

  // Pixels of n points, (row, column) pairs from slot 1 of yx on: truncated toward zero
  // when they fit an int32, else INT32_MIN (also for not a number), which step() then
  // works out exactly.
  void project(const std::uint8_t* p, std::size_t n, std::int32_t* yx) const;
  // True when every point from k on lies on the screen at most one pixel from the one
  // before it (slot 0 holds the point before the first).
  bool all_short_steps(const std::int32_t* yx, std::size_t k, std::size_t n) const;
  // True when the points in slots first..last all lie beyond one edge of the screen
  // (left, right, above or below) and none needs step()'s exact look: no line between
  // them can reach the screen.
  bool all_beyond_one_edge(const std::int32_t* yx, std::size_t first, std::size_t last) const;
  void paint_batch(const std::uint8_t* p, std::size_t n, Pen& pen) const;
  // One point of the walk (its bytes at p): the line from the previous point, if any.
  void step(Pen& pen, std::int32_t x, std::int32_t y, const std::uint8_t* p) const;
  void put(std::int32_t x, std::int32_t y) const;
  void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const;

  const double B0_, B1_, A0_, A1_;
  const MapFrame frame_;
  const int w_, h_;
  std::uint8_t* const mask_;
};
