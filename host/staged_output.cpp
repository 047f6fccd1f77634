#include "host/staged_output.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

namespace {

// Staging folders still open, removed by exit() on paths that never reach a destructor
// (a damaged input file ends the program from inside a reader). Outputs may be staged on
// several threads at once (the tiles of a set).
std::vector<fs::path>& live_folders() {
  static std::vector<fs::path> folders;
  return folders;
}

std::mutex& live_lock() {
  static std::mutex m;
  return m;
}

void remove_live_folders() {
  const std::lock_guard lock(live_lock());
  std::error_code ec;
  for (const fs::path& f : live_folders()) fs::remove_all(f, ec);
  live_folders().clear();
}

void remember(const fs::path& folder) {
  const std::lock_guard lock(live_lock());
  live_folders().push_back(folder);
}

void forget(const fs::path& folder) {
  const std::lock_guard lock(live_lock());
  auto& v = live_folders();
  v.erase(std::remove(v.begin(), v.end(), folder), v.end());
}

}  // namespace

StagedOutput::StagedOutput(const fs::path& target) {
  // The list is made before the handler is registered, so it outlives the handler's run.
  static const bool registered =
      (live_folders(), live_lock(), std::atexit(remove_live_folders) == 0);
  (void)registered;
  target_dir_ = target.parent_path();
  if (target_dir_.empty()) target_dir_ = ".";
  std::random_device seed;
  std::mt19937 random(seed());
  static constexpr char DIGITS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(6, 'x');
    for (char& c : suffix) c = DIGITS[random() % (sizeof DIGITS - 1)];
    fs::path candidate = target_dir_ / ("." + target.filename().string() + ".part-" + suffix);
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      folder_ = candidate;
      live_ = true;
      remember(folder_);
      return;
    }
    if (ec) {
      throw std::runtime_error("cannot write in folder '" + target_dir_.string() +
                               "': " + ec.message());
    }
  }
  throw std::runtime_error("cannot make a temporary folder in '" + target_dir_.string() + "'");
}

StagedOutput::~StagedOutput() {
  abandon();
}

fs::path StagedOutput::path(const std::string& file_name) {
  if (std::find(names_.begin(), names_.end(), file_name) == names_.end()) {
    names_.push_back(file_name);
  }
  return folder_ / file_name;
}

void StagedOutput::commit() {
  std::vector<std::string> order = names_;
  std::vector<std::string> others;
  for (const fs::directory_entry& e : fs::directory_iterator(folder_)) {
    const std::string name = e.path().filename().string();
    if (std::find(order.begin(), order.end(), name) == order.end()) others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  order.insert(order.end(), others.begin(), others.end());
  for (const std::string& name : order) {
    std::error_code ec;
    if (!fs::exists(folder_ / name, ec)) continue;
    fs::rename(folder_ / name, target_dir_ / name, ec);
    if (ec) {
      throw std::runtime_error("cannot move '" + name + "' into '" + target_dir_.string() +
                               "': " + ec.message());
    }
  }
  abandon();
}

void StagedOutput::abandon() {
  if (!live_) return;
  std::error_code ec;
  fs::remove_all(folder_, ec);
  forget(folder_);
  live_ = false;
}

}  // namespace host
