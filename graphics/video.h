// Video start-up: the mode table, the chosen mode, the screen size every drawing
// operation bounds itself by, and the way back to text mode.
#pragma once

#include <cstdint>

#include "host/failure.h"

// The colours of the video type's mode (256 or 16), 0 for a letter that names none.
int video_type_colours(char letter);

extern std::int16_t screen_width;   // pixels; 1024 until the first start
extern std::int16_t screen_height;  // pixels; 768 until the first start
extern char current_video_type;     // VideoType letter in force, 0 when not chosen
extern std::int16_t current_mode_number;
extern std::int16_t previous_video_mode;
extern std::int16_t adapter_started;
extern std::int16_t svga_method;
extern char force_mode;
extern std::int16_t palette_floor;
extern std::int16_t palette_headroom;

// Puts every value above back as the program starts with them: a fresh start-up in the
// same process.
void reset_video();

// Sets the graphics mode for the letter (0: from givvideo.typ) and returns the letter
// in force. Ends the program on failure.
char boot_video(char type);
void restore_text_mode();

// Returns to text mode, prints the message and ends with the failure status.
[[noreturn]] void fail_in_text_mode(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the program with a failure the shared code threw, shown as it asks: from the text
// screen (fail_in_text_mode) or on the console as it stands (platform::fail).
[[noreturn]] void end_with_failure(const host::Failure& failure);
