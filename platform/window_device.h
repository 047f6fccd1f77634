// The window behind the platform seam. Everything that needs SDL lives in a module that is
// loaded when the first graphics mode asks for a window, so a run without a window (a
// headless script, the text screens alone) never maps SDL or the libraries it pulls in.
// The module speaks only in the types below: 32-bit pixels in, PC-side events out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct WindowEvent {
  enum Kind {
    MOTION,        // a, b: the mode pixel under the host's pointer
    BUTTON,        // a: driver button, b: 1 pressed, 0 released (after a MOTION to its place)
    KEY_CHAR,      // a: character code
    KEY_EXTENDED,  // a: scan code
    WHEEL,         // a: steps, away from the user positive
    REDRAW,        // exposed or resized: present again
    QUIT,          // the user closed the window
    HELP,          // a: 1 the help overlay opened (F1), 0 closed (any key)
    SCREENSHOT,    // F12
  } kind;
  int a = 0, b = 0;
};

class WindowDevice {
 public:
  virtual ~WindowDevice() = default;
  // The display; false with the reason when there is none.
  virtual bool start(std::string& error) = 0;
  virtual bool fits_desktop(int width, int height) const = 0;
  // Opens, or resizes for a new mode; strip_rows: rows (mode pixels) of the status strip
  // under the picture, 0 for none.
  virtual void show_mode(int width, int height, int strip_rows) = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // The display connection's descriptor, to wait on with the terminal; -1 when the video
  // driver does not say (take_events then waits itself).
  virtual int event_fd() const = 0;
  // Shows width x (height + strip_rows) pixels, 0xAARRGGBB, row after row.
  virtual void present(const std::uint32_t* argb) = 0;
  // The shown image's width against the mode's, in percent: 100 at scale 1, 200 at 2, less
  // when the mode did not fit the desktop at scale 1 and was shown smaller; 0 when closed.
  virtual int shown_percent() const = 0;
  // The program placed the pointer at mode pixel (x, y): move the host's pointer there
  // when it is over the window (best effort; its own echo is not reported back).
  virtual void pointer_placed(int x, int y) = 0;
  // Appends what has happened, waiting up to wait_ms for a first event when none is
  // pending; true when any display event arrived.
  virtual bool take_events(int wait_ms, std::vector<WindowEvent>& out) = 0;
};

// Loads the window module and makes its device (not yet started). On failure returns
// nullptr with the reason. The module is looked for in $ISOCHECK_WINDOW_MODULE when set,
// else in ../lib/isocheck/ beside the executable's folder (the build tree and an installed
// tree alike), else beside the executable.
std::unique_ptr<WindowDevice> load_window_device(std::string& error);

constexpr const char* WINDOW_MODULE_NAME = "isocheck-window-sdl.so";
constexpr const char* WINDOW_MODULE_ENTRY = "isocheck_window_device_create";

}  // namespace platform
