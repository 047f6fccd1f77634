// The headless backend: no window, no terminal; input comes from a script, screens are
// written to files on request. Time moves in steps: every pointer poll, key read and wait
// is one step and applies at most one event line ('snap' lines take no step); a key test
// takes no step and sees the next line only when it is a key.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

namespace platform {

// Parses the script text. On a line that cannot be parsed returns nullptr and sets
// error to "script line N: ...".
std::unique_ptr<Backend> make_headless_backend(const std::string& script, std::string& error);

// For tests: a fresh machine (screen, pointer, keyboard reset) driven by the script.
// A script that does not parse aborts the test program.
void use_headless(const std::string& script);

// Puts the screen state, the pointer and the keyboard back to their power-on values.
void reset_machine();

}  // namespace platform
