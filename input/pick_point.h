// The crosshair pick: a crosshair follows the pointer until a button (or Enter, or Esc)
// is pressed, and the colour of the picture under the picked pixel is reported.
#pragma once

// Outputs as pointer_poll's: right and left flags, row and column. With wait 1 it returns
// only after both buttons are up again, with every flag seen meanwhile added to the
// caller's. Returns the colour 0..255 under (x, y), read after the crosshair is erased.
int pick_point(int& right, int& left, int& y, int& x, int wait);
