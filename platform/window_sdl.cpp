#include "platform/window_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>

#include "platform/window_arrow.h"
#include "platform/window_geometry.h"

namespace platform {

namespace {

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

int connection_fd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#endif
  (void)window;
  return -1;
}

// SDL's video drivers that show a real screen, in SDL's order; Wayland only with a
// compositor named (its library otherwise complains on stderr before failing).
std::string display_drivers() {
  std::string list;
  const bool wayland = env_set("WAYLAND_DISPLAY");
  const bool x11 = env_set("DISPLAY");
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if (name == "wayland" && !wayland) continue;
    if (name == "x11" && !x11) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

}  // namespace

SdlWindow::~SdlWindow() {
  close();
}

bool SdlWindow::start(std::string& error) {
  if (started_) return true;
  // Our own handlers put the terminal back on SIGINT/SIGTERM; SDL's would only queue a
  // quit event that nobody reads during a long drawing.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A checking tool, not a film: the desktop's screen saver may run (and SDL then does
  // not open a D-Bus connection to inhibit it).
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A click that raises the window is still a click.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // SDL falls back on its offscreen driver when there is no display; without a screen
  // the adapter must fail to start instead. SDL_VIDEODRIVER, when set, still rules.
  if (!env_set("SDL_VIDEODRIVER")) {
    std::string drivers = display_drivers();
    if (drivers.empty()) {
      error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    error = SDL_GetError();
    if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
      error += " (DISPLAY and WAYLAND_DISPLAY are not set)";
    }
    return false;
  }
  started_ = true;
  return true;
}

bool SdlWindow::fits_desktop(int width, int height) const {
  SDL_DisplayMode desktop;
  if (!started_ || SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
  return width <= desktop.w && height <= desktop.h;
}

void SdlWindow::show_mode(int width, int height) {
  if (!started_) return;
  SDL_Rect room{0, 0, width, height};
  int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
  if (SDL_GetDisplayUsableBounds(display, &room) != 0) room = {0, 0, width, height};
  int scale = fitting_scale(width, height, room.w, room.h);
  if (!window_) {
    window_ =
        SDL_CreateWindow("isocheck", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                         height * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return;
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    event_fd_ = connection_fd(window_);
    SDL_ShowCursor(SDL_DISABLE);  // only over our window: the kit draws its own arrow
    SDL_StartTextInput();
  } else {
    SDL_SetWindowSize(window_, width * scale, height * scale);
  }
  if (texture_ && (mode_w_ != width || mode_h_ != height)) {
    SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
  mode_w_ = width;
  mode_h_ = height;
  if (!texture_ && renderer_) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  }
  argb_.assign(static_cast<std::size_t>(width) * height, 0);
  SDL_RaiseWindow(window_);
}

void SdlWindow::close() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  mode_w_ = mode_h_ = 0;
  event_fd_ = -1;
}

std::uint32_t SdlWindow::id() const {
  return window_ ? SDL_GetWindowID(window_) : 0;
}

void SdlWindow::present(const ScreenState& s, const PointerState& p) {
  if (!renderer_ || !texture_ || s.width != mode_w_ || s.height != mode_h_) return;
  std::uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const auto& c = s.dac[i & s.colour_mask];
    lut[i] = 0xFF000000u | (std::uint32_t{dac_to_8bit(c[0])} << 16) |
             (std::uint32_t{dac_to_8bit(c[1])} << 8) | dac_to_8bit(c[2]);
  }
  const std::size_t count = static_cast<std::size_t>(mode_w_) * mode_h_;
  for (std::size_t i = 0; i < count; ++i) argb_[i] = lut[s.fb[i]];
  if (p.visible) draw_arrow(argb_.data(), mode_w_, mode_h_, p.x, p.y);
  SDL_UpdateTexture(texture_, nullptr, argb_.data(), mode_w_ * 4);

  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  Viewport v = fit_viewport(mode_w_, mode_h_, out_w, out_h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dst{v.x, v.y, v.w, v.h};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::to_mode(int wx, int wy, int& mx, int& my) const {
  mx = my = 0;
  if (!window_ || !renderer_) return;
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  Viewport v = fit_viewport(mode_w_, mode_h_, out_w, out_h);
  window_to_mode(v, mode_w_, mode_h_, win_w, win_h, out_w, out_h, wx, wy, mx, my);
}

bool SdlWindow::warp(int mx, int my, int& wx, int& wy) {
  if (!window_ || !renderer_ || SDL_GetMouseFocus() != window_) return false;
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  Viewport v = fit_viewport(mode_w_, mode_h_, out_w, out_h);
  mode_to_window(v, mode_w_, mode_h_, win_w, win_h, out_w, out_h, mx, my, wx, wy);
  SDL_WarpMouseInWindow(window_, wx, wy);
  return true;
}

}  // namespace platform
