// The interactive backend: an SDL2 window for the graphics modes and the user's
// terminal for text mode.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform {

std::unique_ptr<Backend> make_interactive_backend();

}  // namespace platform
