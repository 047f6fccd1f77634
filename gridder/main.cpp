#include <chrono>
#include <cstdio>
#include <variant>

#include "gridder/ascii_grid.h"
#include "gridder/grid_arguments.h"
#include "gridder/grid_method.h"
#include "gridder/interim_crossings.h"

int main(int argc, char** argv) {
  const ParsedArguments parsed = parse_arguments(argc, argv);
  if (const auto* e = std::get_if<UsageError>(&parsed)) {
    std::fprintf(stderr, "gridder: %s\n\n%s", e->message.c_str(), USAGE);
    return 2;
  }
  if (const auto* info = std::get_if<InfoRequest>(&parsed)) {
    if (*info == InfoRequest::help) std::fputs(USAGE, stdout);
    else std::printf("gridder %s\n", ISOCHECK_VERSION);
    return 0;
  }
  const GridRequest& r = std::get<GridRequest>(parsed);
  const auto t0 = std::chrono::steady_clock::now();
  const GridCrossings c = find_grid_crossings(r.base, r.grid);
  const auto t1 = std::chrono::steady_clock::now();
  const std::vector<float> v = grid_values(c, r.grid, {r.flex});
  const auto t2 = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen((r.output + ".asc").c_str(), "wb");
  write_ascii_grid(f, r.grid, v, NODATA);
  std::fclose(f);
  const auto t3 = std::chrono::steady_clock::now();
  std::fprintf(stderr, "crossings %.4f method %.4f write %.4f\n",
               std::chrono::duration<double>(t1 - t0).count(),
               std::chrono::duration<double>(t2 - t1).count(),
               std::chrono::duration<double>(t3 - t2).count());
  return 0;
}
