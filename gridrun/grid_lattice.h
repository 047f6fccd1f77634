// The grid-spacing lattice: runs of inverted pixels every few rows and columns over a
// rectangle. Inverting is its own undo, so drawing the same lattice twice restores the
// picture.
#pragma once

// Inverts the rows y0, y0 + sy, ... and the columns x0, x0 + sx, ... of the w x h
// rectangle at (x0, y0). A spacing of 1 in one direction leaves out the runs of the
// other one (the first set alone then covers every pixel once); a spacing below 1 in
// either direction draws nothing.
void xor_grid(int x0, int y0, int w, int h, int sx, int sy);
