// libFuzzer target: the headless input script's parser on arbitrary text. A script it
// refuses gives an error message; a crash, a hang or an exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto script = platform::parse_script(text, error);
  // Refused or not, one of the two is said.
  if (!script && error.empty()) __builtin_trap();
  return 0;
}
