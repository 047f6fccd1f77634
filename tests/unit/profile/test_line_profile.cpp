// A line's crossings in the order the profile shows them: along the line by the floats'
// own order (-0 and +0 one position), then by Z, then by segment.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "section/line_profile.h"

namespace {

std::vector<std::uint32_t> bits(const std::vector<float>& v) {
  std::vector<std::uint32_t> out;
  for (float x : v) out.push_back(std::bit_cast<std::uint32_t>(x));
  return out;
}

TEST(LineProfile, CrossingsGoInTheOrderOfTheirFloats) {
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Crossing> crossings = {
      {0.5f, 100, 3},  {-0.0f, 200, 1}, {-2.5f, 100, 0}, {0.0f, 100, 2}, {0.5f, 100, 1},
      {-inf, 300, 4},  {tiny, 100, 5},  {-tiny, 100, 6}, {inf, 100, 7},  {-2.5f, 50, 8},
      {nan, 100, 9},   {-3e38f, 75, 10},
  };
  LineProfile p;
  p.pos = {9, 9, 9};  // room from a line before: replaced whole
  p.fit_z = {9};
  order_line(crossings, p);
  // The two at 0.5 of one Z are one crossing, named by the lower segment; -0 and +0 are
  // one position of two Z (shown at the first one's), as -2.5 is: shown in Z order,
  // neither of them a node.
  EXPECT_EQ(bits(p.pos), bits({-inf, -3e38f, -2.5f, -2.5f, -tiny, 0.0f, 0.0f, tiny, 0.5f, inf}));
  EXPECT_EQ(p.z, (std::vector<float>{300, 75, 50, 100, 100, 100, 200, 100, 100, 100}));
  EXPECT_EQ(p.segment, (std::vector<std::int32_t>{4, 10, 8, 0, 6, 2, 1, 5, 1, 7}));
  EXPECT_EQ(bits(p.fit_pos), bits({-inf, -3e38f, -tiny, tiny, 0.5f, inf}));
  EXPECT_EQ(p.fit_z, (std::vector<float>{300, 75, 100, 100, 100, 100}));
  // The by-value form gives the same.
  const LineProfile q = order_line(std::vector<Crossing>(crossings));
  EXPECT_EQ(bits(q.pos), bits(p.pos));
  EXPECT_EQ(q.segment, p.segment);
}

}  // namespace
