// The mask of every segment of a point file drawn through a frame (see MaskPainter), made
// by several threads, each painting into a mask of its own, a bit per pixel. As every map
// line has the one colour, the union of the masks is the picture whatever the order.
// Given the header's record offsets, each thread claims blocks of the file for itself
// and finds their records through them (ClaimedBlocks). Without them, or when the file
// disagrees with them, each reads a block into a buffer of the raster's, at the block's
// own offset of the one open file, and parses it when every earlier block has been
// (BlockParser): the sequential parse, which also gives a damaged file its message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dataset/dataset_reader.h"
#include "dataset/map_frame.h"
#include "dataset/point_blocks.h"
#include "mapdraw/mask_painter.h"

struct MapRasterOptions {
  std::size_t block_size = 0;  // bytes read at a time; 0: from the threads and a budget
  int workers = -1;  // threads beside the caller's; -1: from the machine and the file's size
  PaintPath path = PaintPath::best;
};

// The block buffers and the workers' masks, kept from one drawing to the next: the same
// few megabytes every time, and no fresh pages to fault in on every redraw. One drawing
// at a time per object.
class MapRaster {
 public:
  // Reads the point file (opened; read at offsets, its position left alone) to its last
  // record; offsets: where the header says its records start, or none.
  // mask becomes width * height bytes, row after row, 1 where a line puts a pixel. A
  // damaged file ends the program through the reader.
  void draw(const DatasetReader& in, const MapFrame& frame, int width, int height,
            std::vector<std::uint8_t>& mask, const MapRasterOptions& options = {},
            std::span<const std::int32_t> offsets = {});
  // The same picture as the masks' union, a bit per pixel as MaskPainter lays it out;
  // valid until the next drawing.
  std::span<const std::uint8_t> draw_bits(const DatasetReader& in, const MapFrame& frame, int width,
                                          int height, const MapRasterOptions& options = {},
                                          std::span<const std::int32_t> offsets = {});

 private:
  bool draw_claimed(const DatasetReader& in, const MapFrame& frame, int width, int height,
                    const MapRasterOptions& options, std::span<const std::int32_t> offsets);
  void draw_in_order(const DatasetReader& in, const MapFrame& frame, int width, int height,
                     const MapRasterOptions& options);
  void fit(int threads, std::size_t block_size, std::size_t mask_bytes);
  void fit_claimed(int threads, std::size_t block_size, std::size_t mask_bytes);
  // Each thread's mask, cleared by the thread that paints it: the first touch of its pages
  // is then shared out too.
  void fit_masks(int threads, std::size_t mask_bytes);
  std::uint8_t* clear_mask(int t);
  std::span<const std::uint8_t> merge_bits();

  std::size_t block_size_ = 0;
  std::vector<PointBlock> blocks_;
  std::size_t claimed_size_ = 0;
  std::vector<PointBlock> claimed_;  // a block a thread, for the claimed blocks
  std::size_t mask_bytes_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> masks_;  // each thread's bits
  std::vector<std::uint8_t> painted_;                   // 1 for a mask whose share ran this drawing
};
