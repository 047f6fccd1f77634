// The pixels of every segment of a point file drawn through a frame, as draw_line puts
// them pair by pair in the sequential walk, gathered in a mask of one byte per pixel.
// Several threads share the work: each reads a block of the file through a buffer and a
// handle of its own, parses it when every earlier block has been (the parse only steps
// from record head to record head, so it is cheap), and draws it into a mask of its own.
// As every map line has the one colour, the union of the masks is the picture whatever
// the order. One call at a time: the buffers are kept for the next call.
#pragma once

#include <cstdint>
#include <vector>

#include "dataset/dataset_reader.h"
#include "dataset/map_frame.h"

struct MapRasterOptions {
  std::size_t block_size = 256 << 10;  // bytes read at a time
  int workers = -1;  // threads beside the caller's; -1: from the machine and the file's size
};

// Reads the point file (opened; only its name and size are used) to its last record. mask becomes
// width * height bytes, row after row, 1 where a line puts a pixel. A damaged file ends
// the program through the reader.
void raster_point_file(const DatasetReader& in, const MapFrame& frame, int width, int height,
                       std::vector<std::uint8_t>& mask, const MapRasterOptions& options = {});
