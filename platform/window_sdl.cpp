#include "platform/window_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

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

// Nearest neighbour into a smaller viewport, output pixel (x, y) taking image pixel
// (x * w / v.w, y * h / v.h): the same rounding as window_to_mode, so the pixel drawn
// under the pointer is the one the program is told the pointer is over.
void shrink_into(const std::uint32_t* argb, int w, int h, SDL_Surface* target, const Viewport& v) {
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  std::vector<int> column(static_cast<std::size_t>(v.w));
  for (int x = 0; x < v.w; ++x) column[x] = static_cast<int>(static_cast<long long>(x) * w / v.w);
  auto* base = static_cast<std::uint8_t*>(target->pixels);
  for (int y = 0; y < v.h; ++y) {
    const std::uint32_t* from = argb + static_cast<long long>(y) * h / v.h * w;
    auto* to = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(v.y + y) *
                                                           target->pitch) +
               v.x;
    for (int x = 0; x < v.w; ++x) to[x] = from[column[x]];
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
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
  // The window's surface is the display's own shared-memory image: without this SDL probes
  // for OpenGL first, which loads the GL driver with its threads and buffers.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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

void SdlWindow::show_mode(int width, int height, int strip_rows) {
  if (!started_) return;
  SDL_Rect room{0, 0, width, height + strip_rows};
  int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
  if (SDL_GetDisplayUsableBounds(display, &room) != 0) room = {0, 0, width, height + strip_rows};
  const int scale = fitting_scale(width, height + strip_rows, room.w, room.h);
  int window_w = width * scale, window_h = (height + strip_rows) * scale;
  if (window_w > room.w || window_h > room.h) {
    // Too big even at scale 1 (1024x768 and the strip on a 768-row desktop): the whole
    // window on the desktop, smaller, rather than its menu bar or strip off the screen.
    const Viewport fit = fit_viewport(width, height + strip_rows, room.w, room.h);
    window_w = fit.w;
    window_h = fit.h;
  }
  if (!window_) {
    window_ = SDL_CreateWindow("isocheck", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_w,
                               window_h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return;
    event_fd_ = connection_fd(window_);
    SDL_ShowCursor(SDL_DISABLE);  // only over our window: the kit draws its own arrow
    SDL_StartTextInput();
  } else if (width != mode_w_ || height != mode_h_ || strip_rows != strip_rows_) {
    SDL_SetWindowSize(window_, window_w, window_h);
  }
  mode_w_ = width;
  mode_h_ = height;
  strip_rows_ = strip_rows;
  SDL_RaiseWindow(window_);
}

void SdlWindow::close() {
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  mode_w_ = mode_h_ = strip_rows_ = 0;
  event_fd_ = -1;
  input_ = WindowInputState{};
}

std::uint32_t SdlWindow::id() const {
  return window_ ? SDL_GetWindowID(window_) : 0;
}

Viewport SdlWindow::layout(int& out_w, int& out_h, int& win_w, int& win_h) const {
  SDL_GetWindowSize(window_, &win_w, &win_h);
  SDL_GetWindowSizeInPixels(window_, &out_w, &out_h);
  return fit_viewport(mode_w_, mode_h_ + strip_rows_, out_w, out_h);
}

void SdlWindow::present(const std::uint32_t* argb) {
  if (!window_ || mode_w_ <= 0) return;
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  // Our pixels in the window's own layout when it is 32-bit RGB, so the scaling is a
  // plain nearest-neighbour stretch rather than a conversion.
  const SDL_PixelFormat* f = target->format;
  const bool same =
      f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
  SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(argb), mode_w_, mode_h_ + strip_rows_, 32, mode_w_ * 4,
      same ? f->format : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
  if (!image) return;
  Viewport v = fit_viewport(mode_w_, mode_h_ + strip_rows_, target->w, target->h);
  SDL_FillRect(target, nullptr, SDL_MapRGB(f, 0, 0, 0));
  SDL_Rect dst{v.x, v.y, v.w, v.h};
  if (same && v.w < mode_w_) {
    shrink_into(argb, mode_w_, mode_h_ + strip_rows_, target, v);
  } else {
    SDL_BlitScaled(image, nullptr, target, &dst);
  }
  SDL_FreeSurface(image);
  SDL_UpdateWindowSurface(window_);
}

void SdlWindow::to_mode(int wx, int wy, int& mx, int& my) const {
  mx = my = 0;
  if (!window_ || mode_h_ <= 0) return;
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
  const Viewport v = layout(out_w, out_h, win_w, win_h);
  // Through the whole image, as it is drawn; the strip below maps to the picture's last row.
  window_to_mode(v, mode_w_, mode_h_ + strip_rows_, win_w, win_h, out_w, out_h, wx, wy, mx, my);
  my = std::min(my, mode_h_ - 1);
}

int SdlWindow::shown_percent() const {
  if (!window_ || mode_w_ <= 0) return 0;
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
  const Viewport v = layout(out_w, out_h, win_w, win_h);
  return static_cast<int>(static_cast<long long>(v.w) * 100 / mode_w_);
}

void SdlWindow::pointer_placed(int x, int y) {
  if (!window_ || SDL_GetMouseFocus() != window_) return;
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
  const Viewport v = layout(out_w, out_h, win_w, win_h);
  int wx = 0, wy = 0;
  mode_to_window(v, mode_w_, mode_h_ + strip_rows_, win_w, win_h, out_w, out_h, x, y, wx, wy);
  SDL_WarpMouseInWindow(window_, wx, wy);
  input_.skip_motion = true;
  input_.skip_x = wx;
  input_.skip_y = wy;
}

bool SdlWindow::take_events(int wait_ms, std::vector<WindowEvent>& out) {
  SDL_Event e;
  bool have = (wait_ms > 0 ? SDL_WaitEventTimeout(&e, wait_ms) : SDL_PollEvent(&e)) != 0;
  const bool any = have;
  while (have) {
    window_translate_event(*this, e, input_, out);
    have = SDL_PollEvent(&e) != 0;
  }
  return any;
}

}  // namespace platform

// The module's one entry: the loader finds it by this name.
extern "C" __attribute__((visibility("default"))) platform::WindowDevice*
isocheck_window_device_create() {
  return new platform::SdlWindow();
}
