// gridder: the program isocheck's Process hands over to. Grids a contour dataset onto
// the latitude/longitude grid of its ten arguments and writes OUTPUT.tif and OUTPUT.asc,
// both staged beside their targets and moved into place together at the end.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "cli/progress_line.h"
#include "cli/summary.h"
#include "dataset/site_sidecar.h"
#include "gridder/ascii_grid.h"
#include "gridder/geotiff_writer.h"
#include "gridder/grid_arguments.h"
#include "gridder/grid_method.h"
#include "host/failure.h"
#include "host/interrupt_hold.h"
#include "host/phase_clock.h"
#include "host/process.h"
#include "host/staged_output.h"
#include "host/worker_threads.h"

namespace {

namespace fs = std::filesystem;

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Summary {
  std::size_t with_value = 0;
  float zmin = std::numeric_limits<float>::max();
  float zmax = std::numeric_limits<float>::lowest();
};

std::array<double, 6> geotransform(const GridGeometry& g) {
  return {g.ul_lon - g.del_lon / 2, g.del_lon, 0.0, g.ul_lat + g.del_lat / 2, 0.0, -g.del_lat};
}

// Whether some node index from 0 to n - 1 of lines first + k step (step > 0, going the
// way of sign) lies within lo..hi.
bool some_line_within(double first, double step, int n, int sign, double lo, double hi) {
  const double a = (lo - first) / (sign * step), b = (hi - first) / (sign * step);
  const double from = std::max(0.0, std::ceil(std::min(a, b) - 1e-9));
  const double to = std::min(n - 1.0, std::floor(std::max(a, b) + 1e-9));
  return from <= to;
}

std::string degrees(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.6g", v);
  return s;
}

// A grid wholly off the data (a corner typed with the wrong sign) would be all nodata.
void refuse_grid_off_the_data(const GridGeometry& g, const DatasetExtent& e) {
  const bool empty = e.minlat > e.maxlat || e.minlon > e.maxlon;
  if (!empty && some_line_within(g.ul_lat, g.del_lat, g.num_lat, -1, e.minlat, e.maxlat) &&
      some_line_within(g.ul_lon, g.del_lon, g.num_lon, 1, e.minlon, e.maxlon)) {
    return;
  }
  const double last_lat = g.ul_lat - (g.num_lat - 1) * g.del_lat;
  const double last_lon = g.ul_lon + (g.num_lon - 1) * g.del_lon;
  throw std::runtime_error(
      "no node of the grid lies within the dataset (grid: latitude " + degrees(last_lat) +
      " to " + degrees(g.ul_lat) + ", longitude " + degrees(g.ul_lon) + " to " +
      degrees(last_lon) + "; dataset: " +
      (empty ? std::string("no points")
             : "latitude " + degrees(e.minlat) + " to " + degrees(e.maxlat) + ", longitude " +
                   degrees(e.minlon) + " to " + degrees(e.maxlon)) +
      "): check the corners' signs");
}

// What the dataset's sidecar says of its Z; a dataset without one keeps its stored Z.
struct Units {
  double z_scale = 1;
  std::string z_unit;
};

Units units_of(const std::string& base) {
  Units u;
  try {
    if (const std::optional<SiteSidecar> s = read_sidecar(base)) {
      const double scale = s->z_scale();
      if (std::isfinite(scale) && scale != 0) u.z_scale = scale;
      u.z_unit = s->z_unit();
    }
  } catch (const std::runtime_error& e) {
    // The grid is still worth having, in the stored units.
    std::fprintf(stderr, "gridder: warning: %s: Z left as stored\n", e.what());
  }
  return u;
}

// The grid's CRS beside the .asc, as ESRI's tools and GDAL write it for WGS 84.
constexpr const char* WGS84_PRJ =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
    "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

void write_prj(const fs::path& staged, const std::string& target) {
  std::unique_ptr<std::FILE, CloseFile> f(std::fopen(staged.c_str(), "wb"));
  const std::size_t n = std::strlen(WGS84_PRJ);
  if (!f || std::fwrite(WGS84_PRJ, 1, n, f.get()) != n || std::fclose(f.release()) != 0) {
    throw std::runtime_error("cannot write '" + target + "'");
  }
}

int run(const GridRequest& r) {
  const auto start = std::chrono::steady_clock::now();
  const GridGeometry& g = r.grid;
  const fs::path tif_target = r.output + ".tif";
  const fs::path asc_target = r.output + ".asc";
  const std::string stem = fs::path(r.output).filename().string();
  if (stem.empty() || stem == "." || stem == "..") {
    throw std::runtime_error("OUTPUT '" + r.output +
                             "' names a folder, not the files OUTPUT.tif and OUTPUT.asc");
  }
  const bool replacing = fs::exists(tif_target) || fs::exists(asc_target);

  cli::ProgressLine line(false);
  const cli::Progress progress = line.progress();
  // Progress comes often through the long steps: a signal stops the work there too.
  const auto tell = [&](double f) {
    progress.stop_if_cancelled();
    progress(f);
  };
  // Before any output exists: a damaged dataset ends the program with nothing to undo.
  host::phases::mark("start");
  const Dataset data(r.base);
  refuse_grid_off_the_data(g, data.extent());
  // A tiled set's tiles share the source's sidecar: the first one speaks for all.
  const Units units = units_of(data.part_base(0));
  host::phases::mark("dataset opened");
  ContourGrid grid(data, g, r.flex, tell);
  // What is written: the whole grid, or the band of rows asked for.
  GridGeometry out = g;
  const int first = r.first_row, end = r.end_row < 0 ? g.num_lat : r.end_row;
  out.ul_lat = g.ul_lat - first * g.del_lat;
  out.num_lat = end - first;

  host::hold_interrupts(true);
  GeoTiffLayout layout;
  layout.width = out.num_lon;
  layout.height = out.num_lat;
  layout.geotransform = geotransform(out);
  layout.nodata = NODATA;
  layout.unit = units.z_unit;
  const std::string tif_name = tif_target.filename().string();
  const std::string asc_name = asc_target.filename().string();
  const std::string prj_name = fs::path(r.output + ".prj").filename().string();
  // One output of three files: held, checked and moved in together. GDAL's own side
  // files of a GeoTIFF belong to it too: an old one would speak for the new grid.
  host::StagedOutput staged(tif_target, true,
                            {tif_name + ".aux.xml", tif_name + ".ovr", stem + ".tfw",
                             stem + ".wld", asc_name, prj_name});
  GeoTiffWriter tif(staged.path(tif_name), tif_target.string(), layout);
  const fs::path asc_path = staged.path(asc_name);
  std::unique_ptr<std::FILE, CloseFile> asc(std::fopen(asc_path.c_str(), "wb"));
  if (!asc || !write_ascii_header(asc.get(), out, NODATA)) {
    throw std::runtime_error("cannot write '" + asc_target.string() + "'");
  }

  write_prj(staged.path(prj_name), r.output + ".prj");
  // The disk takes each file as soon as it is whole, so the commit's fsyncs find little
  // left to write.
  staged.start_writeback(prj_name);
  host::phases::mark("outputs opened");

  Summary sum;
  std::optional<std::uintmax_t> tif_bytes;  // once the GeoTIFF is closed
  std::vector<float> scaled;
  grid.fill(
      [&](int first_row, std::span<const float> all) {
        progress.stop_if_cancelled();
        // The rows of the band asked for, of those handed out.
        const int from = std::max(first_row, first);
        const int to = std::min(first_row + static_cast<int>(all.size() / g.num_lon), end);
        if (from >= to) return;
        const std::span<const float> stored =
            all.subspan(static_cast<std::size_t>(from - first_row) * g.num_lon,
                        static_cast<std::size_t>(to - from) * g.num_lon);
        std::span<const float> values = stored;
        if (units.z_scale != 1) {
          scaled.assign(stored.begin(), stored.end());
          for (float& v : scaled) {
            if (v != NODATA) v = static_cast<float>(v / units.z_scale);
          }
          values = scaled;
        }
        // The two files at once: the tiles' compression beside the text's making.
        host::run_on_threads(2, [&](int t) {
          if (t == 1) {
            tif.write_rows(values);
            if (to == end) {
              // Closed before the last rows' text is written, so its bytes go to disk
              // meanwhile.
              tif_bytes = tif.close();
              staged.start_writeback(tif_name);
            }
            return;
          }
          if (!write_ascii_rows(asc.get(), values, g.num_lon)) {
            throw std::runtime_error("cannot write '" + asc_target.string() + "'");
          }
          for (float v : values) {
            if (v == NODATA) continue;
            ++sum.with_value;
            sum.zmin = std::min(sum.zmin, v);
            sum.zmax = std::max(sum.zmax, v);
          }
        });
      },
      tell);
  const long asc_bytes = std::fflush(asc.get()) == 0 ? std::ftell(asc.get()) : -1;
  if (std::fclose(asc.release()) != 0 || asc_bytes < 0) {
    throw std::runtime_error("cannot write '" + asc_target.string() + "'");
  }
  staged.expect_size(asc_name, static_cast<std::uintmax_t>(asc_bytes));
  staged.start_writeback(asc_name);
  staged.expect_size(tif_name, tif_bytes ? *tif_bytes : tif.close());
  host::phases::mark("grid written");
  staged.commit();
  host::phases::mark("committed");
  host::hold_interrupts(false);
  host::note_late_interrupt("gridder");
  line.done();

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const cli::Summary summary(false);
  summary.print("gridder: wrote %s and %s%s\n", tif_target.c_str(), asc_target.c_str(),
                replacing ? " (replacing the earlier output)" : "");
  summary.print("  grid %d x %d nodes (longitude x latitude), %zu with values", out.num_lon,
                out.num_lat, sum.with_value);
  if (sum.with_value > 0) {
    summary.print(", Z %.6g to %.6g", static_cast<double>(sum.zmin), static_cast<double>(sum.zmax));
    if (!units.z_unit.empty()) summary.print(" %s", units.z_unit.c_str());
    if (units.z_scale != 1) summary.print(" (the stored Z / %.10g)", units.z_scale);
  }
  if (out.num_lat != g.num_lat)
    summary.print(", rows %d to %d of %d", first, end - 1, g.num_lat);
  summary.print(", %.3f s\n", seconds);
  if (!r.flex_asked.empty()) {
    summary.print("  FLEX %s taken as %g: it runs from 0 to 1\n", r.flex_asked.c_str(),
                  static_cast<double>(r.flex));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::phases::tell_if("ISOCHECK_GRIDDER_PHASES", "gridder");
  const ParsedArguments parsed = parse_arguments(argc, argv);
  if (const auto* e = std::get_if<UsageError>(&parsed)) {
    return cli::usage_error(gridder_options(), e->message);
  }
  if (const auto* info = std::get_if<InfoRequest>(&parsed)) {
    return cli::answer(gridder_options(),
                       *info == InfoRequest::help ? cli::Info::help : cli::Info::version);
  }
  host::install_interrupt_hold();
  host::grow_heaps_in_large_steps();
  try {
    return run(std::get<GridRequest>(parsed));
  } catch (const host::Interrupted&) {
    // The staged files are gone with the writers.
  } catch (const host::Failure& f) {
    std::fprintf(stderr, "%s\n", host::batch_message("gridder", f).c_str());
    return host::EXIT_FAILURE_MESSAGE;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gridder: %s\n", e.what());
    return host::EXIT_FAILURE_MESSAGE;
  }
  host::die_of_interrupt();
}
