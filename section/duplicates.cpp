#include "section/duplicates.h"

#include <algorithm>

ProfileNodes separate_duplicates(float* pos, float* z, std::int16_t n, float* fit_pos,
                                 float* fit_z) {
  std::int16_t shown = 0;
  std::int16_t fitted = 0;
  int i = 0;
  while (i < n) {
    int end = i + 1;
    while (end < n && pos[end] == pos[i]) ++end;
    // Within a run of one position only the Z values differ; ordering them lets equal
    // ones meet and makes the shown order independent of the sort's order among ties.
    std::sort(z + i, z + end);
    const float at = pos[i];
    const std::int16_t first = shown;
    for (int k = i; k < end; ++k) {
      if (k > i && z[k] == z[k - 1]) continue;
      pos[shown] = at;
      z[shown] = z[k];
      ++shown;
    }
    if (shown - first == 1) {
      fit_pos[fitted] = at;
      fit_z[fitted] = z[first];
      ++fitted;
    }
    i = end;
  }
  return {shown, fitted};
}
