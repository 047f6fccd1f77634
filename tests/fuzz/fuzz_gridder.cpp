// libFuzzer target: the gridder's ten arguments and its method. The input is the
// argument words, one a line; a request that parses is gridded over a small dataset of
// nested rings written once (its BASE replaced), the grid cut to at most 24 x 24 nodes
// so that an input stays quick. A damaged dataset would be a host::Failure; any other
// exception, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/dataset_writer.h"
#include "gridder/grid_arguments.h"
#include "gridder/grid_method.h"
#include "host/failure.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// Rings of Z 100, 200, 300 around 45 N 10 E, and one line crossing them.
const std::string& dataset() {
  static const std::string base = [] {
    const std::string b = fuzz::folder() + "/G";
    DatasetWriter w(b);
    for (int k = 1; k <= 3; ++k) {
      std::vector<DatasetPoint> ring;
      for (int i = 0; i <= 24; ++i) {
        const double a = i * 6.283185307179586 / 24;
        ring.push_back({static_cast<float>(45 + 0.1 * k * std::sin(a)),
                        static_cast<float>(10 + 0.15 * k * std::cos(a))});
      }
      w.add(100 * k, ring);
    }
    const std::vector<DatasetPoint> across{{44.6f, 9.5f}, {45.4f, 10.5f}};
    w.add(250, across);
    w.commit();
    return b;
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"gridder"};
  std::string word;
  for (std::size_t i = 0; i < size && words.size() < 16; ++i) {
    if (data[i] == '\n') {
      words.push_back(word);
      word.clear();
    } else if (word.size() < 64) {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const ParsedArguments parsed = parse_arguments(static_cast<int>(words.size()), argv.data());
  const auto* r = std::get_if<GridRequest>(&parsed);
  if (!r || r->grid.num_lat > 24 || r->grid.num_lon > 24) return 0;
  try {
    const Dataset d(dataset());
    ContourGrid grid(d, r->grid, r->flex);
    grid.fill([](int, std::span<const float>) {});
  } catch (const host::Failure&) {
  }
  return 0;
}
