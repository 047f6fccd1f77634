// libFuzzer target: the terminal decoder on arbitrary bytes. Each input byte pair is a
// byte and the milliseconds since the last one, so lone ESCs time out too. Every event
// must be one a PC could give: a character 1-255, a scan code 1-255, a cell of no
// negative column or row.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/terminal_decoder.h"

namespace {

void check(const std::vector<platform::TerminalEvent>& events) {
  using E = platform::TerminalEvent;
  for (const E& e : events) {
    const bool key = e.kind == E::KEY_CHAR || e.kind == E::KEY_EXTENDED;
    if (key && (e.code < 1 || e.code > 255)) __builtin_trap();
    if (!key && (e.col < 0 || e.row < 0)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::TerminalDecoder decoder;
  std::vector<platform::TerminalEvent> events;
  long long now = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    now += data[i + 1];
    decoder.expire(now, events);
    decoder.feed(data[i], now, events);
    if (decoder.wait_ms(now) > platform::TerminalDecoder::ESC_TIMEOUT_MS) __builtin_trap();
  }
  decoder.expire(now + 1000, events);
  check(events);
  return 0;
}
