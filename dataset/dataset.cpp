/*
 * Loads a dataset's segment table into memory and checks it, while the points stay on disk. The
 * constructor chooses between a single dataset, read by one read_part call, and a tiled set, where
 * read_set calls read_part for each tile and then links the lines cut between tiles. Each segment
 * carries its part number, which DatasetPoints later uses to pick a point file. Disagreements
 * between the files are thrown as host::Failure, so a Dataset exists only once these checks have
 * passed.
 */
#include "dataset/dataset.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "dataset/dataset_name.h"
#include "dataset/dataset_open.h"
#include "dataset/tiled_set.h"
#include "host/failure.h"
#include "host/text_encoding.h"

namespace {

template <typename... Args>
[[noreturn]] void damaged(DatasetReader::Mode mode, const char* format, Args... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  throw host::Failure(text, failure_screen(mode));
}

}  // namespace

Dataset::Dataset(const std::string& name, DatasetReader::Mode mode) : mode_(mode) {
  const std::string index = tiled_set_index(name);
  if (index.empty()) {
    name_ = dataset_base_name(name);
    read_part(name_);
  } else {
    name_ = std::filesystem::path(index).parent_path().string();
    read_set(index);
  }
  std::vector<std::int32_t> z;
  z.reserve(segments_.size());
  for (const DatasetSegment& s : segments_) z.push_back(s.z);
  interval_ = contour_interval(z.data(), z.size());
}

std::int64_t Dataset::point_bytes() const {
  std::int64_t sum = 0;
  for (const std::int64_t b : bin_sizes_) sum += b;
  return sum;
}

void Dataset::open_points(PointFile& file, int part) const {
  open_or_fail(file, part_base(part), mode_);
}

// Appends one part: its number is the count of parts before it, and its segments follow those
// already in segments_.
void Dataset::read_part(const std::string& base) {
  const int part = static_cast<int>(bases_.size());
  bases_.push_back(base);
  HeaderFile hdr;
  AttributeFile atr;
  PointFile bin;
  open_or_fail(hdr, base, mode_);
  open_or_fail(atr, base, mode_);
  open_or_fail(bin, base, mode_);
  const std::int64_t bin_size = bin.reader().size();
  bin_sizes_.push_back(bin_size);
  const int count = hdr.count();
  const std::string hdr_name = host::terminal_safe(hdr.name());
  const std::string bin_name = host::terminal_safe(bin.name());
  // Must come before the reserve below, where a negative count would turn into a huge size_t.
  if (count < 0)
    damaged(mode_, "Header file '%s' is damaged: it counts %d segments.\n\n", hdr_name.c_str(),
            count);
  // The count alone, not the buffer's first megabyte: nothing else of the file is read here.
  std::uint8_t head[COUNT_BYTES];
  if (bin.reader().read_at(0, head, COUNT_BYTES) != COUNT_BYTES)
    damaged(mode_, "Point file '%s' is damaged: it holds no segment count.\n\n", bin_name.c_str());
  const int bin_count = load_i16le(head);
  if (bin_count != count) {
    damaged(mode_, "Point file '%s' is damaged: it counts %d segments, its header file %d.\n\n",
            bin_name.c_str(), bin_count, count);
  }
  segments_.reserve(segments_.size() + static_cast<std::size_t>(count));
  // A record starting exactly here still has room for its head; whether its points fit is checked
  // only when PointFile::read_record reads it.
  const std::int64_t last_start = bin_size - static_cast<std::int64_t>(RECORD_HEAD_BYTES);
  for (int i = 0; i < count; ++i) {
    DatasetSegment s;
    s.h = hdr.next();
    s.part = part;
    if (!atr.next(s.z)) {
      damaged(mode_, "Attribute file '%s' is damaged: it holds no Z value for segment %d.\n\n",
              host::terminal_safe(atr.name()).c_str(), i + 1);
    }
    if (s.h.offset < static_cast<std::int32_t>(COUNT_BYTES) || s.h.offset >= bin_size) {
      damaged(mode_,
              "Point file '%s' is damaged: segment %d starts at byte %" PRId32
              ", outside the file.\n\n",
              bin_name.c_str(), i + 1, s.h.offset);
    }
    if (s.h.offset > last_start) {
      damaged(mode_, "Point file '%s' is damaged: segment %d runs past the end of the file.\n\n",
              bin_name.c_str(), i + 1);
    }
    DatasetExtent& e = extent_;
    if (s.h.lon_lo < e.minlon) e.minlon = s.h.lon_lo;
    if (s.h.lon_hi > e.maxlon) e.maxlon = s.h.lon_hi;
    if (s.h.lat_lo < e.minlat) e.minlat = s.h.lat_lo;
    if (s.h.lat_hi > e.maxlat) e.maxlat = s.h.lat_hi;
    const auto zf = static_cast<float>(s.z);
    // minz and maxz start at 0, which may lie outside the real values, so the very first segment
    // sets both: Z values 50 and 70 give 50..70, not 0..70.
    if (segments_.empty() || zf < e.minz) e.minz = zf;
    if (segments_.empty() || zf > e.maxz) e.maxz = zf;
    segments_.push_back(s);
  }
}

// Follows continues_ back until -1: if 7 continues 3 and 3 continues nothing, the result for 7 is
// 3. It ends because read_set rejects rings.
std::int32_t Dataset::line_start(std::size_t s) const {
  auto at = static_cast<std::int32_t>(s);
  if (continues_.empty()) return at;
  while (continues_[static_cast<std::size_t>(at)] >= 0) at = continues_[static_cast<std::size_t>(at)];
  return at;
}

void Dataset::read_set(const std::string& index) {
  TiledSetIndex set;
  try {
    set = read_tiled_set(index);
  } catch (const std::runtime_error& e) {
    throw host::Failure(host::terminal_safe(e.what()), host::FailureScreen::as_is);
  }
  const std::filesystem::path folder = std::filesystem::path(index).parent_path();
  const std::string safe_index = host::terminal_safe(index);
  // first[i] is where tile i's segments begin, with the total as last entry: tiles of 3 and 2
  // segments give 0, 3, 5, so segment 1 of tile 1 is number 4.
  std::vector<std::size_t> first;
  for (const TileEntry& t : set.tiles) {
    first.push_back(segments_.size());
    read_part((folder / t.path).string());
    if (static_cast<std::int64_t>(segments_.size() - first.back()) != t.segments) {
      damaged(mode_, "Tiled set index '%s' is damaged: it counts %lld segments in tile '%s', "
              "the tile %lld.\n\n", safe_index.c_str(), static_cast<long long>(t.segments),
              host::terminal_safe(t.path).c_str(),
              static_cast<long long>(segments_.size() - first.back()));
    }
  }
  first.push_back(segments_.size());
  continues_.assign(segments_.size(), -1);
  continued_by_.assign(segments_.size(), -1);
  for (std::size_t tile = 0; tile < set.tiles.size(); ++tile) {
    const std::vector<std::int32_t>& c = set.tiles[tile].continues;
    // Entries come in threes: a segment of this tile, the tile it continues from, and the segment
    // there.
    for (std::size_t k = 0; k + 2 < c.size(); k += 3) {
      const auto s = static_cast<std::size_t>(c[k]), t = static_cast<std::size_t>(c[k + 1]),
                 p = static_cast<std::size_t>(c[k + 2]);
      // Negative numbers became huge in the cast and fail here too; t is tested first because
      // first[t + 1] needs a valid tile.
      if (t >= set.tiles.size() || s >= first[tile + 1] - first[tile] ||
          p >= first[t + 1] - first[t]) {
        damaged(mode_, "Tiled set index '%s' is damaged: a continuation in tile '%s' names a "
                "segment the set does not hold.\n\n", safe_index.c_str(),
                host::terminal_safe(set.tiles[tile].path).c_str());
      }
      const std::size_t at = first[tile] + s, before = first[t] + p;
      // At most one link in each direction leaves only open chains and rings, which the walk below
      // relies on.
      if (at == before || continues_[at] >= 0 || continued_by_[before] >= 0) {
        damaged(mode_, "Tiled set index '%s' is damaged: segment %zu of the set continues "
                "more than one line.\n\n", safe_index.c_str(), at + 1);
      }
      continues_[at] = static_cast<std::int32_t>(before);
      continued_by_[before] = static_cast<std::int32_t>(at);
    }
  }
  // Every line is walked from its start: a ring of continuations has none.
  std::size_t walked = 0;
  for (std::size_t s = 0; s < segments_.size(); ++s) {
    if (continues_[s] >= 0) continue;
    for (std::int32_t at = static_cast<std::int32_t>(s); at >= 0;
         at = continued_by_[static_cast<std::size_t>(at)])
      ++walked;
  }
  // Segments of a ring all have a predecessor, so none starts a walk and the total falls short.
  if (walked != segments_.size()) {
    damaged(mode_, "Tiled set index '%s' is damaged: its continuations close on "
            "themselves.\n\n", safe_index.c_str());
  }
}

// Keeps open_ in order of use: a hit moves part to the back, a miss at the limit closes the front
// one. With MAX_OPEN at 16, a seventeenth part closes the one unused longest.
PointFile& DatasetPoints::part(int part) {
  const auto at = static_cast<std::size_t>(part);
  if (files_[at]) {
    if (open_.back() != part) {
      open_.erase(std::find(open_.begin(), open_.end(), part));
      open_.push_back(part);
    }
    return *files_[at];
  }
  if (open_.size() >= MAX_OPEN) {
    files_[static_cast<std::size_t>(open_.front())].reset();
    open_.erase(open_.begin());
  }
  auto file = std::make_unique<PointFile>();
  data_.open_points(*file, part);
  // Stored only after opening succeeded, so a throw leaves no unopened reader behind in files_.
  files_[at] = std::move(file);
  open_.push_back(part);
  return *files_[at];
}
