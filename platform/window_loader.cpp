/*
 * Walks the candidate paths, loads the first module file that exists and has its entry function
 * make the device. Only a missing file moves the search on; a file that is there but fails to load
 * ends it with an error.
 */
#include <dlfcn.h>
#include <unistd.h>


#include "host/process.h"
#include "platform/window_device.h"

namespace platform {

namespace {

std::vector<std::string> candidates() { return host::module_candidates("ISOCHECK_WINDOW_MODULE", WINDOW_MODULE_NAME); }

}  // namespace

std::unique_ptr<WindowDevice> load_window_device(std::string& error) {
  std::string tried;
  for (const std::string& path : candidates()) {
    if (access(path.c_str(), F_OK) != 0) {
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    // Kept loaded for the rest of the run: SDL's threads and handlers may outlive a window.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      // Read once into a variable, because dlerror clears its message when called.
      const char* why = dlerror();
      error = "cannot load the window module " + path + ": " + (why ? why : "unknown error");
      return nullptr;
    }
    using Create = WindowDevice* (*)();
    auto create = reinterpret_cast<Create>(dlsym(module, WINDOW_MODULE_ENTRY));
    if (!create) {
      error = "the window module " + path + " has no " + WINDOW_MODULE_ENTRY;
      return nullptr;
    }
    // The caller owns the device; its virtual destructor runs the module's code.
    return std::unique_ptr<WindowDevice>(create());
  }
  error = "no window module (looked for " + tried + ")";
  return nullptr;
}

}  // namespace platform
