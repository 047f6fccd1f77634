/*
 * Checks a flexibility, both ends included; NaN fails the first comparison.
 */
#include "section/flexibility.h"

bool flexibility_in_range(double v) {
  return v >= 0 && v <= 1;
}
