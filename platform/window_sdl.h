// The SDL2 window that shows the graphics modes: one window titled "isocheck", the
// mode's size times the largest integer scale that fits the desktop, resizable and
// letter-boxed, nearest-neighbour, sized in output pixels so HiDPI stays crisp. The
// 8-bit framebuffer goes through the DAC into a streaming texture at present time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mouse_driver.h"
#include "platform/screen_state.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlWindow {
 public:
  ~SdlWindow();

  // SDL video and timer only (other subsystems turn event waits into busy polling).
  // False, with SDL's reason, when there is no display.
  bool start(std::string& error);
  bool started() const { return started_; }
  bool fits_desktop(int width, int height) const;

  void show_mode(int width, int height);  // opens, or resizes for a new mode
  void close();
  bool is_open() const { return window_ != nullptr; }
  std::uint32_t id() const;
  // The display connection's descriptor, to wait on together with the terminal; -1 when
  // the video driver does not say (then SDL_WaitEventTimeout is the way to wait).
  int event_fd() const { return event_fd_; }

  void present(const ScreenState& s, const PointerState& p);

  // A window point to the mode pixel under it, clamped into the mode.
  void to_mode(int wx, int wy, int& mx, int& my) const;
  // Puts the host pointer over mode pixel (mx, my) when it is over the window. Returns
  // false when it did not (pointer elsewhere, or the system refuses warps).
  bool warp(int mx, int my, int& wx, int& wy);

 private:
  bool started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int mode_w_ = 0, mode_h_ = 0;
  int event_fd_ = -1;
  std::vector<std::uint32_t> argb_;
};

}  // namespace platform
