// Valid Area: paints, in every row and then in every column, the pixels between the
// first and the last contour pixel (colour 7): 12 along a row, 13 where a column agrees.
#pragma once

void valid_area();
