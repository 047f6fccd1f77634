// The SDL2 window that shows the graphics modes, built into the window module only: one
// window titled "isocheck", the mode's size (and the status strip's rows under it) times
// the largest integer scale that fits the desktop (or shrunk to the desktop when even
// scale 1 does not fit), resizable and letter-boxed, nearest-neighbour, sized in output pixels so HiDPI stays crisp. The picture arrives as
// 32-bit pixels and is scaled straight into the window's own surface: no GL renderer, so
// no driver threads and no GPU memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_device.h"
#include "platform/window_geometry.h"
#include "platform/window_input.h"

struct SDL_Window;

namespace platform {

class SdlWindow final : public WindowDevice {
 public:
  ~SdlWindow() override;

  // SDL video and timer only (other subsystems turn event waits into busy polling).
  bool start(std::string& error) override;
  bool fits_desktop(int width, int height) const override;
  void show_mode(int width, int height, int strip_rows) override;
  void close() override;
  bool is_open() const override { return window_ != nullptr; }
  int event_fd() const override { return event_fd_; }
  void present(const std::uint32_t* argb) override;
  int shown_percent() const override;
  void pointer_placed(int x, int y) override;
  bool take_events(int wait_ms, std::vector<WindowEvent>& out) override;

  std::uint32_t id() const;
  // A window point to the mode pixel under it, clamped into the mode.
  void to_mode(int wx, int wy, int& mx, int& my) const;

 private:
  // The image's viewport in the window's output pixels, and the output's size.
  Viewport layout(int& out_w, int& out_h, int& win_w, int& win_h) const;

  bool started_ = false;
  SDL_Window* window_ = nullptr;
  int mode_w_ = 0, mode_h_ = 0;
  int strip_rows_ = 0;
  int event_fd_ = -1;
  WindowInputState input_;
};

}  // namespace platform
