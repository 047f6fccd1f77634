// The SDL2 window that shows the graphics modes: one window titled "isocheck", the
// mode's size (and the status strip's rows under it) times the largest integer scale that
// fits the desktop, resizable and letter-boxed, nearest-neighbour, sized in output pixels
// so HiDPI stays crisp. The picture arrives as 32-bit pixels and is scaled straight into
// the window's own surface: no GL renderer, so no driver threads and no GPU memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_geometry.h"

struct SDL_Window;

namespace platform {

class SdlWindow {
 public:
  ~SdlWindow();

  // SDL video and timer only (other subsystems turn event waits into busy polling).
  // False, with SDL's reason, when there is no display.
  bool start(std::string& error);
  bool started() const { return started_; }
  bool fits_desktop(int width, int height) const;

  // Opens, or resizes for a new mode; strip_rows: rows (mode pixels) of the status strip
  // under the picture, 0 for none.
  void show_mode(int width, int height, int strip_rows);
  void close();
  bool is_open() const { return window_ != nullptr; }
  std::uint32_t id() const;
  // The display connection's descriptor, to wait on together with the terminal; -1 when
  // the video driver does not say (then SDL_WaitEventTimeout is the way to wait).
  int event_fd() const { return event_fd_; }

  // Shows an image of width x (height + strip_rows) pixels, 0xAARRGGBB, row after row.
  void present(const std::uint32_t* argb);

  // A window point to the mode pixel under it, clamped into the mode.
  void to_mode(int wx, int wy, int& mx, int& my) const;
  // Puts the host pointer over mode pixel (mx, my) when it is over the window. Returns
  // false when it did not (pointer elsewhere, or the system refuses warps).
  bool warp(int mx, int my, int& wx, int& wy);

 private:
  bool started_ = false;
  // The image's viewport in the window's output pixels, and the output's size.
  Viewport layout(int& out_w, int& out_h, int& win_w, int& win_h) const;

  SDL_Window* window_ = nullptr;
  int mode_w_ = 0, mode_h_ = 0;
  int strip_rows_ = 0;
  int event_fd_ = -1;
};

}  // namespace platform
