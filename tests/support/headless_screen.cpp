/*
 * Puts the headless platform in a graphics mode and copies its framebuffer out for comparison.
 */
#include "tests/support/headless_screen.h"

#include <gtest/gtest.h>

#include "graphics/kit.h"
#include "graphics/video.h"
#include "platform/headless.h"
#include "platform/screen_state.h"

void start_headless_screen(int mode, const std::string& script) {
  platform::use_headless(script);
  kit::set_mode(mode);
  int w = 0, h = 0;
  // An unknown mode fails the test and returns here, before the screen size is changed.
  ASSERT_TRUE(kit::mode_size(mode, w, h)) << "mode " << mode;
  screen_width = static_cast<std::int16_t>(w);
  screen_height = static_cast<std::int16_t>(h);
}

std::vector<std::uint8_t> screen_pixels() {
  const platform::ScreenState& s = platform::screen();
  return {s.fb.begin(), s.fb.begin() + static_cast<std::ptrdiff_t>(s.width) * s.height};
}
