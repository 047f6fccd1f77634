#include "platform/backend.h"

#include "platform/headless.h"

namespace platform {

namespace {

// At namespace scope, so its destructor is registered before main and runs after every
// exit hook registered later (the interactive backend's one must come first).
std::unique_ptr<Backend> the_backend;

std::unique_ptr<Backend>& current() {
  return the_backend;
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
