// isocheck's entry: our own options (--script, --help, --version), the backend, then the
// program proper with every other argument (the /A /B /X /Y switches among them).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/startup.h"
#include "platform/headless.h"
#include "platform/interactive.h"
#include "platform/process.h"

namespace {

constexpr const char* USAGE =
    "Usage: isocheck [/A|/B|/X|/Y] [--script FILE]\n"
    "Check a digitised contour dataset (.hdr/.atr/.bin) before gridding.\n"
    "\n"
    "  /A /B /X /Y     video type: 800x600, 1024x768, 640x480, 640x400 (256 colours)\n"
    "  --script FILE   run headless, taking input from FILE (one event a line)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Run it in a folder of datasets and pick one by its .atr file.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args{argv[0]};
  const char* script_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("isocheck %s\n", ISOCHECK_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--script") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "isocheck: --script needs a file name\n%s", USAGE);
        return host::EXIT_USAGE;
      }
      script_path = argv[++i];
      continue;
    }
    if (std::strncmp(argv[i], "--", 2) == 0) {
      std::fprintf(stderr, "isocheck: unknown option '%s'\n%s", argv[i], USAGE);
      return host::EXIT_USAGE;
    }
    args.push_back(argv[i]);
  }

  if (script_path) {
    // A folder opens as a stream that reads nothing, which would be an empty script.
    std::error_code ignored;
    if (std::filesystem::is_directory(script_path, ignored)) {
      std::fprintf(stderr, "isocheck: script '%s' is a folder, not a file\n", script_path);
      return host::EXIT_USAGE;
    }
    std::ifstream in(script_path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "isocheck: cannot read script '%s'\n", script_path);
      return host::EXIT_USAGE;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto backend = platform::make_headless_backend(text.str(), error);
    if (!backend) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return host::EXIT_USAGE;
    }
    platform::set_backend(std::move(backend));
  } else {
    platform::set_backend(platform::make_interactive_backend());
  }
  platform::install_signal_handlers();
  args.push_back(nullptr);
  isocheck_main(static_cast<int>(args.size()) - 1, args.data());
  platform::exit_program(0);
}
