/*
 * Builds the status strip's texts; position_readout joins the others' results, a coordinate and
 * then the distance from the line's start.
 */
#include "input/readout.h"

#include <cmath>
#include <cstdio>

namespace {

std::string hemisphere(double v, char positive, char negative) {
  char text[40];
  // The letter carries the sign: longitude -10.25 gives "10.25000 W", and zero takes the positive
  // letter.
  std::snprintf(text, sizeof text, "%.5f %c", std::fabs(v), v < 0 ? negative : positive);
  return text;
}

}  // namespace

std::string latitude_readout(double degrees) {
  return hemisphere(degrees, 'N', 'S');
}

std::string longitude_readout(double degrees) {
  return hemisphere(degrees, 'E', 'W');
}

std::string metres_readout(double metres) {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f m", metres);
  return text;
}

double metres_along(const ProfileLine& line, double degrees) {
  // Degrees of longitude shrink with the cosine of the latitude: at 60 one is half as long, about
  // 55597.5 m.
  const double scale =
      line.latitude ? METRES_PER_DEGREE * std::cos(line.value * (M_PI / 180.0)) : METRES_PER_DEGREE;
  return degrees * scale;
}

std::string position_readout(const ProfileLine& line, double pos) {
  return (line.latitude ? "lon " + longitude_readout(pos) : "lat " + latitude_readout(pos)) + ", " +
         metres_readout(metres_along(line, pos - line.start)) + " from the " +
         (line.latitude ? "west" : "south") + " end";
}
