#include "platform/keyboard.h"

#include <cstdio>
#include <deque>

#include "platform/backend.h"

namespace platform {

namespace {

std::deque<int>& queue() {
  static std::deque<int> q;
  return q;
}

}  // namespace

bool key_waiting() {
  backend().key_test_step();
  return !queue().empty();
}

int read_key() {
  if (queue().empty()) {
    backend().input_step(false);
  } else {
    backend().key_read_step();
  }
  // A question written to a pipe sits in stdout's buffer: put it out before the wait.
  if (queue().empty()) std::fflush(stdout);
  while (queue().empty()) backend().input_step(true);
  const int code = queue().front();
  queue().pop_front();
  return code;
}

void key_push_char(int code) {
  queue().push_back(code & 0xFF);
}

void key_push_extended(int scan) {
  queue().push_back(0);
  queue().push_back(scan & 0xFF);
}

void key_clear() {
  queue().clear();
}

bool keys_queued() {
  return !queue().empty();
}

}  // namespace platform
