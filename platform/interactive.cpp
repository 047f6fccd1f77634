#include "platform/interactive.h"

#include "platform/headless.h"

namespace platform {

// Stand-in until the window and terminal backend lands.
std::unique_ptr<Backend> make_interactive_backend() {
  std::string error;
  return make_headless_backend("", error);
}

}  // namespace platform
