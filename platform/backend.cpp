#include "platform/backend.h"

#include "platform/headless.h"

namespace platform {

namespace {

std::unique_ptr<Backend>& current() {
  static std::unique_ptr<Backend> b;
  return b;
}

}  // namespace

Backend& backend() {
  if (!current()) {
    // Nothing chose a backend: an empty script, so the first input ends the run.
    std::string error;
    current() = make_headless_backend("", error);
  }
  return *current();
}

void set_backend(std::unique_ptr<Backend> b) {
  current() = std::move(b);
}

}  // namespace platform
