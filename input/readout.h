// The status strip's own readouts, in one form wherever the strip shows them: a latitude
// or longitude with five decimals and its hemisphere ("45.87463 N", "10.25000 E"), a
// distance in metres. The program's own texts on the screen keep their forms.
#pragma once

#include <string>

// Metres per degree of latitude on a sphere of the Earth's mean radius (6371.0088 km).
constexpr double METRES_PER_DEGREE = 111195.08;

std::string latitude_readout(double degrees);
std::string longitude_readout(double degrees);
// "1234.5 m"
std::string metres_readout(double metres);

// A profile's line as the strip describes positions along it: a latitude line (its
// positions longitudes) or a longitude line (positions latitudes), and where it starts,
// at the view's west or south edge.
struct ProfileLine {
  bool latitude = true;  // a line of constant latitude
  double value = 0;      // its latitude or longitude, degrees
  double start = 0;      // the position of its west (south) end, degrees
};

// Degrees along the line, in metres.
double metres_along(const ProfileLine& line, double degrees);

// "lon 10.12345 E, 1234.5 m from the west end" for the position pos on the line.
std::string position_readout(const ProfileLine& line, double pos);
