// The window's screenshot key: the current screen as the same file as the headless 'snap'
// (an indexed PNG of the colour indices with the DAC as its palette), saved in the user's
// pictures folder under a name that says what and when.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// The folder screenshots go to: the pictures folder of the user's XDG user-dirs file
// (as `xdg-user-dir PICTURES` reads it) when that folder exists, else ~/Pictures when it
// exists, else the current folder.
std::string pictures_folder();

// "isocheck-BASE-YYYYMMDD-HHMMSS.png" for the local time t; BASE without its folders.
std::string screenshot_name(const std::string& base, std::time_t t);

// The window's status strip as it shows, saved beside the screen as NAME-status.png.
struct StripPicture {
  const std::uint32_t* argb = nullptr;  // 0xAARRGGBB, row after row
  int width = 0, rows = 0;              // pixels
};

// Writes the screen into the pictures folder (a temporary name there, renamed when whole;
// "-2", "-3"... added when the name is taken), and the strip beside it when there is one.
// Returns the screen's path, or empty with error set.
std::string save_screenshot(const std::string& base, std::string& error,
                            const StripPicture& strip = {});

}  // namespace platform
