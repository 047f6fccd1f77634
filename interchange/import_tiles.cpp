/*
 * Builds a tiled set from a line source too large for one dataset. The source is read once into a
 * spool file, and cutting, choosing the overview and writing the tiles then work from a map of
 * that file, so the source need not be read again. Cutting records only offsets and counts per
 * grid cell; worker threads later fetch those points and write one dataset per cell that holds
 * pieces, plus a thinned overview of the whole. Everything is built in a staging folder, then the
 * index and a polygon layer of the tiles are added, and the finished tree is renamed into place.
 * The spool must be finished before it is read, and tile numbers must be settled before the
 * threads start.
 */
#include "interchange/import_tiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "cli/batch_run.h"
#include "cli/progress_line.h"
#include "cli/summary.h"
#include "dataset/dataset_files.h"
#include "dataset/dataset_name.h"
#include "dataset/dataset_writer.h"
#include "dataset/site_sidecar.h"
#include "dataset/tiled_set.h"
#include "gis/feature_writer.h"
#include "gis/line_source.h"
#include "host/cpu_cores.h"
#include "interchange/import_text.h"
#include "host/mapped_file.h"
#include "host/staged_output.h"
#include "host/worker_threads.h"
#include "tiling/overview.h"
#include "tiling/tile_grid.h"

namespace {

namespace fs = std::filesystem;

constexpr double PI = 3.14159265358979323846;
// About 111,195 m, the length of a degree of latitude on a sphere; longitudes also need the factor
// lon_scale.
constexpr double METRES_PER_DEGREE = 6371008.8 * PI / 180;
// The fullest tile keeps half the format's room, so a tile can still be edited and grown.
constexpr std::int64_t ROOM_SEGMENTS = DatasetWriter::MAX_SEGMENTS / 2;
constexpr std::int64_t ROOM_BYTES = DatasetWriter::MAX_POINT_FILE / 2;
// The overview's thinning is chosen against nine tenths of the segment limit; writer.fits still
// checks each piece when it is written.
constexpr std::int64_t OVERVIEW_SEGMENTS = DatasetWriter::MAX_SEGMENTS * 9 / 10;

// The source's lines as they are stored (Z, then the float points), in a file beside the
// output, read back through a map of it: the tiles take their pieces from anywhere in it.
class LineSpool {
 public:
  // Opens the file for writing only. Lines go in through add, and each and points work only once
  // finish has mapped the file.
  explicit LineSpool(const fs::path& path) : path_(path) {
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) throw std::runtime_error("cannot write '" + path.string() + "': " + std::strerror(errno));
    std::setvbuf(f_, nullptr, _IOFBF, 4 << 20);
  }
  // Closes the stream when an exception ends the import before finish; after finish f_ is null.
  ~LineSpool() {
    if (f_) std::fclose(f_);
  }
  // The object owns an open stream, and a copy would close it a second time.
  LineSpool(const LineSpool&) = delete;
  LineSpool& operator=(const LineSpool&) = delete;

  // Each record is an 8-byte head, Z and point count, followed directly by the points in memory
  // layout. Z keeps its bits through the unsigned cast: -5 is written as 4294967291 and each turns
  // it back into -5.
  void add(std::int32_t z, std::span<const DatasetPoint> points) {
    const std::uint32_t head[2] = {static_cast<std::uint32_t>(z),
                                   static_cast<std::uint32_t>(points.size())};
    if (std::fwrite(head, sizeof head, 1, f_) != 1 ||
        (!points.empty() &&
         std::fwrite(points.data(), sizeof(DatasetPoint), points.size(), f_) != points.size()))
      fail();
  }

  // Closing comes before mapping because buffered points reach the file only then, and a full disk
  // may show up only in the result of fclose.
  void finish() {
    if (std::fclose(f_) != 0) {
      // fclose ends the stream even when it fails, so the pointer is cleared before fail throws,
      // or the destructor would close it again.
      f_ = nullptr;
      fail();
    }
    f_ = nullptr;
    map_.emplace(path_);
    data_ = map_->data();
    size_ = map_->size();
  }

  // f(offset of the first point, z, points) for every line in order.
  template <typename F>
  void each(const F& f) const {
    for (std::size_t at = 0; at + 8 <= size_;) {
      std::uint32_t head[2];
      // Copied out rather than read through a cast pointer, so the head needs no particular
      // alignment in the file.
      std::memcpy(head, data_ + at, sizeof head);
      at += sizeof head;
      // The offset passed on is that of the points, past the head, which is what Piece stores and
      // points() expects.
      f(at, static_cast<std::int32_t>(head[0]), points(at, head[1]));
      at += sizeof(DatasetPoint) * head[1];
    }
  }

  // The span looks straight into the map, so it is valid only while the spool lives. Offset and
  // count are not checked here; they must come from each or from a Piece.
  std::span<const DatasetPoint> points(std::size_t offset, std::size_t count) const {
    return {reinterpret_cast<const DatasetPoint*>(data_ + offset), count};
  }

 private:
  [[noreturn]] void fail() const {
    throw std::runtime_error("cannot write '" + path_.string() + "': " + std::strerror(errno));
  }
  fs::path path_;
  std::FILE* f_ = nullptr;
  std::optional<host::MappedFile> map_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A run of consecutive points of one source line that falls in one grid cell. It refers to the
// spool instead of holding points, so trying several tile sizes copies no coordinates. Both prev
// fields stay -1 for the piece that starts a line.
struct Piece {
  std::int64_t offset;          // of its first point in the spool
  std::int32_t count, z;
  std::int32_t prev_cell = -1;  // the piece it continues: its cell and place there
  std::int32_t prev_local = -1;
};

// What one pass over the source learns. The bounds start inverted, so the first finite point sets
// them, and bounds still inverted at the end mean that no point had a position. zmin, zmax and
// first_z mean something only once lines is above 0.
struct SourceTally {
  std::int64_t lines = 0, points = 0, rounded = 0;
  std::array<bool, SUGGESTED_SCALES.size()> whole_at{true, true, true};
  double south = 90, north = -90, west = 180, east = -180;
  std::int32_t zmin = 0, zmax = 0, first_z = 0;
  std::set<std::int32_t> levels;
};

// Adds the set's name to the common entries, so that each tile and the overview tell which set
// they belong to.
SiteSidecar sidecar_of(const ImportOptions& o, const gis::LineSource& source,
                       const std::string& site) {
  SiteSidecar s = source_sidecar(o, source);
  s.set_text("tiled_set", site);
  return s;
}

// The source read once into the spool.
void read_source(const ImportOptions& o, gis::LineSource& source, LineSpool& spool,
                 SourceTally& t) {
  cli::ProgressLine progress(o.quiet);
  // The count is asked for only when progress is shown; -1 otherwise, and the test for features >
  // 0 below also avoids a division by zero.
  const std::int64_t features = progress.shown() ? source.feature_count() : -1;
  gis::SourceLine line;
  std::vector<DatasetPoint> points;
  while (source.next(line)) {
    cli::stop_if_interrupted();
    const std::int32_t zi = stored_level(line, o.z_scale, t.rounded, t.whole_at);
    if (t.lines == 0) t.first_z = zi;
    if (t.lines == 0 || zi < t.zmin) t.zmin = zi;
    if (t.lines == 0 || zi > t.zmax) t.zmax = zi;
    // Bounds the memory a source with a different Z on every line can take. Beyond 100,000 levels
    // new ones are ignored here, while zmin and zmax still cover every line.
    if (t.levels.size() < 100000) t.levels.insert(zi);
    points.resize(line.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      // x is longitude and y latitude, so they swap places. The bounds below are taken from the
      // floats, not the source's doubles, so that the grid covers the points as they are stored.
      points[i] = {static_cast<float>(line.points[i].y), static_cast<float>(line.points[i].x)};
      const double lat = points[i].lat, lon = points[i].lon;
      // A point that is not finite is still spooled with its line but must not stretch the bounds,
      // from which the grid is laid.
      if (std::isfinite(lat) && std::isfinite(lon)) {
        t.south = std::min(t.south, lat);
        t.north = std::max(t.north, lat);
        t.west = std::min(t.west, lon);
        t.east = std::max(t.east, lon);
      }
    }
    spool.add(zi, points);
    ++t.lines;
    t.points += static_cast<std::int64_t>(points.size());
    if (features > 0)
      progress.update(static_cast<double>(source.features_read()) / static_cast<double>(features));
  }
  progress.done();
}

// One trial of a grid: the pieces per cell, indexed by cell number, and the largest segment count
// and point file size found. The two maxima may come from different cells.
struct Cut {
  TileGrid grid;
  std::vector<std::vector<Piece>> cells;
  std::int64_t fullest_segments = 0, fullest_bytes = 0;
};

// Walks the whole spool once and sorts every line's pieces into their cells, adding up the point
// file size each cell would need. Pieces are appended in spool order, and their place in the list
// is later their segment's place in the tile.
Cut cut_lines(const LineSpool& spool, const TileGrid& grid) {
  Cut cut{grid, std::vector<std::vector<Piece>>(static_cast<std::size_t>(grid.cells())), 0, 0};
  // Each cell starts at COUNT_BYTES, which its point file needs before any record.
  std::vector<std::int64_t> bytes(cut.cells.size(), COUNT_BYTES);
  spool.each([&](std::size_t offset, std::int32_t z, std::span<const DatasetPoint> points) {
    // Reset for every line, so a link never joins pieces of two different lines.
    int prev_cell = -1, prev_local = -1;
    cut_line(grid, points, DatasetWriter::MAX_POINTS,
             [&](std::size_t first, std::size_t count, int cell) {
               auto& list = cut.cells[static_cast<std::size_t>(cell)];
               // A piece that starts at the line's point 100 lies 100 * sizeof(DatasetPoint) bytes
               // after the line's first point.
               list.push_back({static_cast<std::int64_t>(offset + first * sizeof(DatasetPoint)),
                               static_cast<std::int32_t>(count), z, prev_cell, prev_local});
               bytes[static_cast<std::size_t>(cell)] += record_size(static_cast<std::int64_t>(count));
               prev_cell = cell;
               // The place is taken after the push, so it is this piece's own index, ready for the
               // line's next piece to name.
               prev_local = static_cast<std::int32_t>(list.size() - 1);
             });
  });
  for (std::size_t c = 0; c < cut.cells.size(); ++c) {
    cut.fullest_segments =
        std::max(cut.fullest_segments, static_cast<std::int64_t>(cut.cells[c].size()));
    cut.fullest_bytes = std::max(cut.fullest_bytes, bytes[c]);
  }
  return cut;
}

// Both limits must hold: many short lines use up the segments, while a few long ones use up the
// point file.
bool fits(const Cut& cut) {
  return cut.fullest_segments <= ROOM_SEGMENTS && cut.fullest_bytes <= ROOM_BYTES;
}

// The tiles: given a size, that one (refused when its fullest tile has no room to spare);
// else square tiles, first of the size that would hold a quarter of the format's limits
// on average, smaller until the fullest has room.
Cut choose_tiles(const ImportOptions& o, const LineSpool& spool, const SourceTally& t,
                 double lon_scale) {
  const double height = (t.north - t.south) * METRES_PER_DEGREE;
  const double width = (t.east - t.west) * METRES_PER_DEGREE * lon_scale;
  // Takes a side in metres and widens it in longitude so that tiles are about square on the
  // ground. At latitude 60, where lon_scale is 0.5, 1000 m becomes about 0.00899 degrees of
  // latitude and 0.01799 of longitude.
  auto grid_of = [&](double side) {
    const double dlat = side / METRES_PER_DEGREE;
    return TileGrid::over(t.south, t.west, t.north, t.east, dlat, dlat / lon_scale);
  };
  if (o.tile_size > 0) {
    Cut cut = cut_lines(spool, grid_of(o.tile_size));
    if (!fits(cut)) {
      throw std::runtime_error(
          "tiles of " + number_text(o.tile_size) + " m leave the fullest with " +
          thousands(cut.fullest_segments) + " segments and a point file of " +
          thousands(cut.fullest_bytes) + " bytes, more than half of what a dataset holds (" +
          thousands(DatasetWriter::MAX_SEGMENTS) + " segments): give a smaller --tile-size");
    }
    return cut;
  }
  // The number of tiles wanted is the larger of two demands, segments and bytes, and at least 1.
  // Lines that would fill exactly the segment limit ask for 4 tiles. The points divided by
  // MAX_POINTS allow for long lines that must be split.
  const double tiles = std::max(
      {1.0, static_cast<double>(t.lines + t.points / DatasetWriter::MAX_POINTS) /
                (DatasetWriter::MAX_SEGMENTS / 4.0),
       static_cast<double>(t.points) * POINT_BYTES / (DatasetWriter::MAX_POINT_FILE / 4.0)});
  // Shares the area out evenly: 8 km by 8 km in 4 tiles gives a side of 4000 m. The floors of 1
  // keep the side above zero when all lines lie on one meridian, on one parallel or in one point.
  double side = std::max({std::sqrt(std::max(height * width, 1.0) / tiles), 1.0});
  // Keeps the first grid to about 1000 tiles along its longer side: an extent 2000 km long starts
  // with tiles of at least 2 km, however narrow it is.
  side = std::max(side, std::max(height, width) / 1000.0);
  // Lines are rarely spread evenly, so the average says little about the fullest tile. Each step
  // cuts a tile's area to about half (4000 m, 2800 m, 1960 m), and the limit of 40 ends the search
  // when lines are piled up in one spot.
  for (int attempt = 0; attempt < 40; ++attempt) {
    Cut cut = cut_lines(spool, grid_of(side));
    if (fits(cut)) return cut;
    side *= 0.7;
  }
  throw std::runtime_error("the lines are too dense to be cut into tiles that hold them");
}

std::string tile_text(double metres) { return thousands(std::llround(metres)) + " m"; }

}  // namespace

void import_tiled_set(const ImportOptions& o) {
  // Trailing slashes are dropped because the path "out/set/" has an empty file name, and the set's
  // name is taken from it.
  std::string base = o.outbase;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const fs::path target(base);
  const std::string site = target.filename().string();
  // The 7 is the length of "_R00C00", which must fit in the name limit together with the set's
  // name.
  if (site.empty() || site.find('.') != std::string::npos || site.size() + 7 > MAX_BASE_NAME) {
    throw std::runtime_error("'" + site + "' cannot name a tiled set: its tiles are named " +
                             site + "_R00C00 and isocheck opens a dataset by its name up to the "
                             "first dot, of 1 to " + std::to_string(MAX_BASE_NAME) + " characters");
  }
  std::error_code ec;
  if (fs::exists(target, ec)) {
    if (!o.overwrite)
      throw std::runtime_error("'" + base + "' already exists: give --overwrite to replace it");
    // Even with --overwrite only a folder with a tiled set's index is replaced, so a mistyped name
    // does not cost the user some other folder. These checks come before the source is opened, and
    // so before the long work.
    if (tiled_set_index(base).empty())
      throw std::runtime_error("'" + base + "' exists and is not a tiled set: it is not replaced");
  }

  if (!o.outline.empty()) {
    // The report reads an outline for the whole of what it checks; a set has no sidecar of
    // its own yet, and a tile's would speak for the tile alone.
    std::fprintf(stderr,
                 "isocheck-import: warning: --outline is not kept in a tiled set: its report "
                 "judges ends without it\n");
  }
  gis::LineSource source(o.source, o.lines);
  if (!o.quiet && o.lines.layer.empty() && source.layer_count() > 1) {
    std::printf("Layer '%s' taken, of %d (name another after SOURCE to take it).\n",
                source.layer_name().c_str(), source.layer_count());
  }
  // Held under a name of its own (the set is a folder, moved in by the renames below):
  // a second import into the same set waits for none and is refused.
  host::StagedOutput staged(target.parent_path() / (site + ".set"), false);
  // Declared after staged, so it is destroyed first: the file is closed and unmapped before the
  // staging folder is dealt with.
  LineSpool spool(staged.folder() / "lines.spool");
  SourceTally t;
  read_source(o, source, spool, t);
  spool.finish();
  if (t.lines == 0) {
    throw std::runtime_error("layer '" + source.layer_name() + "' of '" + o.source +
                             "' holds no lines (" + skipped_text(source) + ")");
  }
  // Lines without a single finite point leave the bounds inverted, and no grid can be laid over
  // those.
  if (!(t.south <= t.north && t.west <= t.east))
    throw std::runtime_error("the lines of '" + o.source + "' hold no point with a position");
  // The length of a degree of longitude relative to one of latitude, taken at the middle of the
  // extent. The floor of 0.01 keeps divisions by it finite at the poles.
  const double lon_scale = std::max(std::cos((t.south + t.north) / 2 * PI / 180), 0.01);
  const Cut cut = choose_tiles(o, spool, t, lon_scale);
  const TileGrid& grid = cut.grid;

  // The tiles that hold pieces, in tile order, and where each goes.
  std::vector<int> cell_tile(cut.cells.size(), -1);
  // tile_cells leads from tile to cell and cell_tile back. With pieces only in cells 0 and 2 of 4,
  // they are {0, 2} and {0, -1, 1, -1}. A cell named by a piece's prev_cell holds that earlier
  // piece, so its entry is never -1.
  std::vector<int> tile_cells;
  for (std::size_t c = 0; c < cut.cells.size(); ++c) {
    if (cut.cells[c].empty()) continue;
    cell_tile[c] = static_cast<int>(tile_cells.size());
    tile_cells.push_back(static_cast<int>(c));
  }
  const fs::path tree = staged.folder() / site;
  fs::create_directory(tree);
  const bool folders = tiles_need_folders(tile_cells.size());
  TiledSetIndex index;
  index.site = site;
  index.rows = grid.rows;
  index.cols = grid.cols;
  index.north = grid.north;
  index.west = grid.west;
  index.tile_lat = grid.tile_lat;
  index.tile_lon = grid.tile_lon;
  std::string folder;
  for (std::size_t k = 0; k < tile_cells.size(); ++k) {
    TileEntry e;
    // Cells are numbered row by row: with 3 columns, cell 7 is row 2, column 1. Row 0 is the
    // northernmost.
    e.row = tile_cells[k] / grid.cols;
    e.col = tile_cells[k] % grid.cols;
    e.name = tile_name(site, grid, e.row, e.col);
    // A new folder is opened every TILES_PER_FOLDER tiles and named after the first tile in it;
    // the tiles that follow reuse the name held in folder.
    if (folders && k % TILES_PER_FOLDER == 0) {
      folder = folder_name(grid, e.row, e.col);
      fs::create_directory(tree / folder);
    }
    e.path = folders ? folder + "/" + e.name : e.name;
    index.tiles.push_back(std::move(e));
  }

  // Every tile, and the overview, by whichever thread is free.
  const SiteSidecar sidecar = sidecar_of(o, source, site);
  // The interval is worked out from first_z followed by the distinct levels in ascending order, so
  // first_z occurs twice. A result of NO_INTERVAL is handed on as 0.
  OverviewTally tally(t.first_z, [&] {
    const std::vector<std::int32_t> z(t.levels.begin(), t.levels.end());
    std::vector<std::int32_t> ordered{t.first_z};
    ordered.insert(ordered.end(), z.begin(), z.end());
    const std::int32_t i = contour_interval(ordered.data(), ordered.size());
    return i == NO_INTERVAL ? std::int64_t{0} : std::int64_t{i};
  }());
  // The longer side of a line's bounding box in metres. A line with no points keeps the inverted
  // start values and gets a negative size.
  auto size_of = [&](std::span<const DatasetPoint> points) {
    float lo_lat = 90, hi_lat = -90, lo_lon = 180, hi_lon = -180;
    for (const DatasetPoint& p : points) {
      lo_lat = std::min(lo_lat, p.lat);
      hi_lat = std::max(hi_lat, p.lat);
      lo_lon = std::min(lo_lon, p.lon);
      hi_lon = std::max(hi_lon, p.lon);
    }
    return std::max(static_cast<double>(hi_lat - lo_lat),
                    static_cast<double>(hi_lon - lo_lon) * lon_scale) *
           METRES_PER_DEGREE;
  };
  // The tally has to see every line before choose can weigh what to leave out.
  spool.each([&](std::size_t, std::int32_t z, std::span<const DatasetPoint> points) {
    tally.add(size_of(points), z, static_cast<std::int64_t>(points.size()));
  });
  // A length, not a surface: the longer side of the whole extent in metres.
  const double area = std::max(t.north - t.south, (t.east - t.west) * lon_scale) * METRES_PER_DEGREE;
  const OverviewChoice choice = tally.choose(OVERVIEW_SEGMENTS, area);
  // Only the thread that takes the overview job writes these two, and they are read after
  // run_on_threads has returned, so they need no lock.
  std::int64_t overview_segments = 0, overview_points = 0;

  // One job per tile, and the last number for the overview.
  const int jobs = static_cast<int>(tile_cells.size()) + 1;
  std::atomic<int> next{0};
  const int threads = std::clamp(host::usable_cores(), 1, jobs);
  host::run_on_threads(threads, [&](int) {
    // fetch_add hands every number out once. Each thread then changes only its own element of
    // index.tiles, which is not resized from here on, so the entries need no lock.
    for (int k; (k = next.fetch_add(1)) < jobs;) {
      cli::stop_if_interrupted();
      if (k + 1 == jobs) {
        const std::string overview = (tree / (site + "_ALL")).string();
        DatasetWriter writer(overview);
        const double tolerance = choice.tolerance / METRES_PER_DEGREE;
        spool.each([&](std::size_t, std::int32_t z, std::span<const DatasetPoint> points) {
          // size_of must be the same measure the tally was fed with above, or the choice would be
          // applied to other sizes than it was made for.
          if (!tally.keeps(choice, size_of(points), z)) return;
          const std::vector<DatasetPoint> kept = simplify_line(points, tolerance, lon_scale);
          const std::span<const DatasetPoint> all(kept);
          const auto n = static_cast<std::int64_t>(kept.size());
          // Splits a line that is too long into segments sharing their end points: with a limit of
          // 3, five points become 0-2 and 2-4. Without the step back by one there would be a gap
          // between them. Shared points count twice in overview_points.
          for (std::int64_t start = 0;;) {
            const std::int64_t count = std::min(n - start, DatasetWriter::MAX_POINTS);
            if (!writer.fits(count)) return;
            writer.add(z, all.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
            ++overview_segments;
            overview_points += count;
            if (start + count >= n) break;
            start += count - 1;
          }
        });
        writer.commit();
        SiteSidecar s = sidecar;
        s.set_text("overview", site);
        s.set_number("overview_min_size", choice.min_size);
        s.set_number("overview_level_step", choice.level_step);
        s.set_number("overview_tolerance", choice.tolerance);
        write_sidecar(overview, s);
        continue;
      }
      // Tile k's pieces are found through tile_cells, since empty cells have no tile and the two
      // numberings differ.
      TileEntry& e = index.tiles[static_cast<std::size_t>(k)];
      const std::vector<Piece>& pieces = cut.cells[static_cast<std::size_t>(tile_cells[static_cast<std::size_t>(k)])];
      const std::string tile_base = (tree / e.path).string();
      DatasetWriter writer(tile_base);
      double west = 180, south = 90, east = -180, north = -90;
      // Segments must be written in list order: prev_local in other tiles names a piece by its
      // place in this list.
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        const std::span<const DatasetPoint> points =
            spool.points(static_cast<std::size_t>(p.offset), static_cast<std::size_t>(p.count));
        writer.add(p.z, points);
        for (const DatasetPoint& q : points) {
          west = std::min(west, static_cast<double>(q.lon));
          east = std::max(east, static_cast<double>(q.lon));
          south = std::min(south, static_cast<double>(q.lat));
          north = std::max(north, static_cast<double>(q.lat));
        }
        e.points += p.count;
        // continues is a flat list of triples: this segment, the tile holding the piece before it,
        // and that piece's place there. The cell number is translated because the index knows
        // tiles only.
        if (p.prev_cell >= 0) {
          e.continues.push_back(static_cast<std::int32_t>(i));
          e.continues.push_back(cell_tile[static_cast<std::size_t>(p.prev_cell)]);
          e.continues.push_back(p.prev_local);
        }
      }
      e.segments = static_cast<std::int64_t>(pieces.size());
      // The extent covers the points written, not the tile's cell; its order of west, south, east,
      // north is the one the layer's fields rely on below.
      e.extent = {west, south, east, north};
      writer.commit();
      write_sidecar(tile_base, sidecar);
    }
  });
  cli::stop_if_interrupted();

  {
    const fs::path index_path = tree / (site + ".tiles.json");
    const std::string text = tiled_set_text(index);
    // If writing fails, the pointer closes the file. On success it is released so that the result
    // of fclose can be tested, since buffered text may fail to reach the disk only then. The
    // message names the final path, not the staging one.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(index_path.c_str(), "wb"), std::fclose);
    if (!f || std::fwrite(text.data(), 1, text.size(), f.get()) != text.size() ||
        std::fclose(f.release()) != 0)
      throw std::runtime_error("cannot write '" + (target / index_path.filename()).string() + "'");
  }
  {
    gis::FeatureWriter layer(
        (tree / (site + ".tiles.gpkg")).string(),
        {.format = "GPKG",
         .layer = site + "_tiles",
         .geometry = gis::GeometryKind::polygon,
         .fields = {{"name", gis::FieldType::text},
                    {"path", gis::FieldType::text},
                    {"row", gis::FieldType::integer},
                    {"col", gis::FieldType::integer},
                    {"segments", gis::FieldType::integer},
                    {"points", gis::FieldType::integer},
                    {"west", gis::FieldType::real},
                    {"south", gis::FieldType::real},
                    {"east", gis::FieldType::real},
                    {"north", gis::FieldType::real}},
         .keep_order = true});
    for (const TileEntry& e : index.tiles) {
      // The polygon is the whole grid cell, so neighbouring tiles meet without gaps, while the
      // west to north fields give the extent of the points inside. Row numbers grow southwards,
      // hence the subtraction.
      const double n = grid.north - e.row * grid.tile_lat, s = n - grid.tile_lat;
      const double w = grid.west + e.col * grid.tile_lon, ea = w + grid.tile_lon;
      const std::vector<gis::XY> ring{{w, s}, {ea, s}, {ea, n}, {w, n}};
      const std::vector<gis::FieldValue> fields{
          e.name, e.path, std::int64_t{e.row}, std::int64_t{e.col}, std::int64_t{e.segments},
          std::int64_t{e.points}, e.extent[0], e.extent[1], e.extent[2], e.extent[3]};
      layer.add(ring, fields);
    }
    layer.commit();
  }
  // The spool lies beside the tree, not inside it, and nothing reads its points after this.
  fs::remove(staged.folder() / "lines.spool");

  warn_of_rounded_levels(o.z_scale, t.rounded, t.whole_at);
  // The last chance to stop before the existing set is touched.
  cli::stop_if_interrupted();
  // The whole set moves into place at once; an earlier set is moved aside first and
  // goes with the staging folder.
  if (fs::exists(target, ec)) {
    fs::rename(target, staged.folder() / "replaced", ec);
    if (ec) throw std::runtime_error("cannot replace '" + base + "': " + ec.message());
  }
  fs::rename(tree, target, ec);
  if (ec) {
    // A separate error code, so that putting the earlier set back does not overwrite the reason
    // reported in the message.
    std::error_code back;
    if (fs::exists(staged.folder() / "replaced", back)) fs::rename(staged.folder() / "replaced", target, back);
    throw std::runtime_error("cannot move the set into '" + base + "': " + ec.message());
  }
  staged.abandon();
  if (o.quiet) return;
  std::int64_t segments = 0;
  // Pieces are counted here, so a line that crosses tiles adds several segments; the points
  // printed are the source's, without the repeated end points.
  for (const TileEntry& e : index.tiles) segments += e.segments;
  const double side = grid.tile_lat * METRES_PER_DEGREE;
  std::printf("%s/: a tiled set of %s tiles (%d rows x %d columns of %s), %s lines in %s "
              "segments, %s points, Z %" PRId32 " to %" PRId32 " (Z from %s), %s.\n",
              base.c_str(), thousands(static_cast<std::int64_t>(index.tiles.size())).c_str(),
              grid.rows, grid.cols, tile_text(side).c_str(), thousands(t.lines).c_str(),
              thousands(segments).c_str(), thousands(t.points).c_str(), t.zmin, t.zmax,
              source.z_origin().c_str(), skipped_text(source).c_str());
  std::string thinning = "every line";
  // Sizes of 0 and a level step of 1 mean that nothing was thinned, and the summary then says
  // "every line".
  if (choice.min_size > 0 || choice.level_step > 1 || choice.tolerance > 0) {
    thinning = "lines under " + tile_text(choice.min_size) + " left out";
    if (choice.level_step > 1) thinning += ", every " + std::to_string(choice.level_step) + "th level";
    thinning += ", simplified to " + number_text(choice.tolerance) + " m";
  }
  std::printf("Overview %s/%s_ALL: %s segments, %s points (%s).\n", base.c_str(), site.c_str(),
              thousands(overview_segments).c_str(), thousands(overview_points).c_str(),
              thinning.c_str());
}
