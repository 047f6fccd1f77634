// isocheck's entry: our own options (--script, --help, --version), the backend, then the
// program proper with every other argument (the /A /B /X /Y switches among them).
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The script's whole text through stdio: the first use of iostreams and std::filesystem
// cost a fifth of a millisecond of a run that takes a few. A folder opens as a stream
// that reads nothing, which would be an empty script, so a read failing with EISDIR is
// told apart.
bool read_script(const char* path, std::string& text) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "isocheck: cannot read script '%s'\n", path);
    return false;
  }
  char buffer[8192];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  const int why = errno;
  std::fclose(f);
  if (failed && why == EISDIR) {
    std::fprintf(stderr, "isocheck: script '%s' is a folder, not a file\n", path);
    return false;
  }
  if (failed) {
    std::fprintf(stderr, "isocheck: cannot read script '%s'\n", path);
    return false;
  }
  return true;
}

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
    std::string text;
    if (!read_script(script_path, text)) return host::EXIT_USAGE;
    std::string error;
    auto backend = platform::make_headless_backend(text, error);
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
