// The pixels of every segment of a point file drawn through a frame, as draw_line puts
// them pair by pair in the sequential walk, gathered in a mask of one byte per pixel.
// The file is read block after block through a small pool of buffers while worker
// threads draw the blocks already read, each into a mask of its own; as every map line
// has the one colour, the union of the masks is the picture whatever the order.
#pragma once

#include <cstdint>
#include <vector>

#include "dataset/dataset_reader.h"
#include "dataset/map_frame.h"

struct MapRasterOptions {
  std::size_t block_size = 1 << 20;  // bytes read at a time
  int workers = -1;                  // threads beside the reader; -1: from the machine
};

// Reads the point file (opened, at its start) to its last record. mask becomes
// width * height bytes, row after row, 1 where a line puts a pixel. A damaged file ends
// the program through the reader.
void raster_point_file(DatasetReader& in, const MapFrame& frame, int width, int height,
                       std::vector<std::uint8_t>& mask, const MapRasterOptions& options = {});
