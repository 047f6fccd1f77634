// gridder: the program isocheck's Process hands over to. Grids a contour dataset onto
// the latitude/longitude grid of its ten arguments and writes OUTPUT.tif and OUTPUT.asc,
// both staged beside their targets and moved into place together at the end.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <variant>

#include "cli/command_line.h"
#include "cli/progress_line.h"
#include "cli/summary.h"
#include "gis/gis_error.h"
#include "gis/raster_writer.h"
#include "gridder/ascii_grid.h"
#include "gridder/grid_arguments.h"
#include "gridder/grid_method.h"
#include "host/failure.h"
#include "host/interrupt_hold.h"
#include "host/process.h"
#include "host/staged_output.h"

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
  // Before any output exists: a damaged dataset ends the program with nothing to undo.
  const Dataset data(r.base);
  ContourGrid grid(data, g, r.flex, progress.callback());

  host::hold_interrupts(true);
  gis::RasterLayout layout;
  layout.width = g.num_lon;
  layout.height = g.num_lat;
  layout.geotransform = geotransform(g);
  layout.nodata = NODATA;
  layout.overwrite = true;
  layout.also = {asc_target.filename().string()};
  // One output of two files: held, checked and moved in together.
  gis::RasterWriter tif(tif_target.string(), layout);
  const fs::path asc_path = tif.staged().path(asc_target.filename().string());
  std::unique_ptr<std::FILE, CloseFile> asc(std::fopen(asc_path.c_str(), "wb"));
  if (!asc || !write_ascii_header(asc.get(), g, NODATA)) {
    throw std::runtime_error("cannot write '" + asc_target.string() + "'");
  }

  Summary sum;
  grid.fill(
      [&](int first_row, std::span<const float> values) {
        progress.stop_if_cancelled();
        tif.write_rows(first_row, values);
        if (!write_ascii_rows(asc.get(), values, g.num_lon)) {
          throw std::runtime_error("cannot write '" + asc_target.string() + "'");
        }
        for (float v : values) {
          if (v == NODATA) continue;
          ++sum.with_value;
          sum.zmin = std::min(sum.zmin, v);
          sum.zmax = std::max(sum.zmax, v);
        }
      },
      progress.callback());
  const long asc_bytes = std::fflush(asc.get()) == 0 ? std::ftell(asc.get()) : -1;
  if (std::fclose(asc.release()) != 0 || asc_bytes < 0) {
    throw std::runtime_error("cannot write '" + asc_target.string() + "'");
  }
  tif.staged().expect_size(asc_target.filename().string(), static_cast<std::uintmax_t>(asc_bytes));
  tif.commit();
  host::hold_interrupts(false);
  host::note_late_interrupt("gridder");
  line.done();

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const cli::Summary summary(false);
  summary.print("gridder: wrote %s and %s%s\n", tif_target.c_str(), asc_target.c_str(),
                replacing ? " (replacing the earlier output)" : "");
  summary.print("  grid %d x %d nodes (longitude x latitude), %zu with values", g.num_lon,
                g.num_lat, sum.with_value);
  if (sum.with_value > 0) {
    summary.print(", Z %.6g to %.6g", static_cast<double>(sum.zmin), static_cast<double>(sum.zmax));
  }
  summary.print(", %.3f s\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedArguments parsed = parse_arguments(argc, argv);
  if (const auto* e = std::get_if<UsageError>(&parsed)) {
    return cli::usage_error(gridder_options(), e->message);
  }
  if (const auto* info = std::get_if<InfoRequest>(&parsed)) {
    return cli::answer(gridder_options(),
                       *info == InfoRequest::help ? cli::Info::help : cli::Info::version);
  }
  host::install_interrupt_hold();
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
