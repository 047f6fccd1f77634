// The mask of every segment of a point file drawn through a frame (see MaskPainter), made
// by several threads: each reads a block of the file into a buffer of the raster's, at
// the block's own offset of the one open file, parses it when every earlier block has
// been (BlockParser), and paints it into a mask of its own, a bit per pixel. As every map
// line has the one colour, the union of the masks is the picture whatever the order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dataset/dataset_reader.h"
#include "dataset/map_frame.h"
#include "mapdraw/mask_painter.h"
#include "dataset/point_blocks.h"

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
  // record.
  // mask becomes width * height bytes, row after row, 1 where a line puts a pixel. A
  // damaged file ends the program through the reader.
  void draw(const DatasetReader& in, const MapFrame& frame, int width, int height,
            std::vector<std::uint8_t>& mask, const MapRasterOptions& options = {});

 private:
  void fit(int threads, std::size_t block_size, std::size_t mask_bytes);

  std::size_t block_size_ = 0;
  std::vector<PointBlock> blocks_;
  std::vector<std::vector<std::uint8_t>> masks_;  // each thread's bits
};
