#include <gtest/gtest.h>

#include <string>

#include "input/readout.h"

namespace {

TEST(Readout, DegreesWithTheirHemisphereAndMetres) {
  EXPECT_EQ(latitude_readout(45.874676), "45.87468 N");
  EXPECT_EQ(latitude_readout(-0.5), "0.50000 S");
  EXPECT_EQ(latitude_readout(0), "0.00000 N");
  EXPECT_EQ(longitude_readout(-179.999994), "179.99999 W");
  EXPECT_EQ(longitude_readout(10.25), "10.25000 E");
  EXPECT_EQ(metres_readout(1234.56), "1234.6 m");
}

// Along a latitude line a degree of longitude shrinks with the latitude; along a longitude
// line a degree of latitude is the same everywhere.
TEST(Readout, PositionsAlongAProfileLine) {
  const ProfileLine on_60n{true, 60.0, 10.0};
  EXPECT_NEAR(metres_along(on_60n, 1.0), 111195.08 / 2, 1e-6);
  EXPECT_EQ(position_readout(on_60n, 10.5), "lon 10.50000 E, 27798.8 m from the west end");
  const ProfileLine on_10w{false, -10.0, -45.0};
  EXPECT_EQ(position_readout(on_10w, -44.99), "lat 44.99000 S, 1112.0 m from the south end");
  EXPECT_EQ(position_readout(on_10w, -45.0), "lat 45.00000 S, 0.0 m from the south end");
}

}  // namespace
