// bench_pread: the floor of reading a file with threads: each claims the next block from
// an atomic counter and reads it at its offset (pread) into a buffer of its own, as the first map's
// threads do, and touches nothing else. Prints the bytes read.
//
//   bench_pread FILE [--threads N] [--block BYTES]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/cpu_cores.h"
#include "host/files.h"
#include "host/worker_threads.h"

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help")) {
    std::puts("Usage: bench_pread FILE [--threads N] [--block BYTES]");
    return argc < 2 ? 2 : 0;
  }
  int threads = host::usable_cores();
  long block = 128 << 10;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--threads")) threads = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--block")) block = std::max(1L, std::atol(argv[i + 1]));
  }
  std::FILE* file = host::open_read(argv[1]);
  if (!file || std::fseek(file, 0, SEEK_END) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const long size = std::ftell(file);
  const long blocks = (size + block - 1) / block;
  std::atomic<long> next{0};
  std::vector<long> got(static_cast<std::size_t>(threads), 0);
  host::run_on_threads(threads, [&](int t) {
    const auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(block));
    for (long k; (k = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
      got[static_cast<std::size_t>(t)] +=
          static_cast<long>(host::read_at(file, k * block, buffer.get(), static_cast<std::size_t>(block)));
    }
  });
  long total = 0;
  for (const long g : got) total += g;
  std::printf("%ld bytes, %d threads\n", total, threads);
  std::fclose(file);
  return total == size ? 0 : 1;
}
