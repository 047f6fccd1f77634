/*
 * Collects the offset field of each header entry in file order, giving back either the full list
 * or an empty one.
 */
#include "dataset/record_offsets.h"

#include "dataset/dataset_layout.h"
#include "dataset/dataset_reader.h"

bool read_record_offsets(const std::string& base, std::vector<std::int32_t>& offsets) {
  offsets.clear();
  DatasetReader in;
  if (!in.open(base + ".hdr", DatasetReader::Mode::text) || !in.want(COUNT_BYTES)) return false;
  const std::int16_t count = load_i16le(in.data());
  in.consume(COUNT_BYTES);
  offsets.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  // A negative count runs no round and gives an empty list with true.
  for (int i = 0; i < count; ++i) {
    if (!in.want(HEADER_ENTRY_BYTES)) {
      offsets.clear();
      return false;
    }
    offsets.push_back(load_i32le(in.data() + ENTRY_OFFSET));
    in.consume(HEADER_ENTRY_BYTES);
  }
  return true;
}
