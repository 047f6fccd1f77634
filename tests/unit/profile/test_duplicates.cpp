/*
 * Checks how crossings sorted by position are split into the list a profile shows and the nodes
 * its spline is fitted through. separate_duplicates compacts the shown list inside the input
 * arrays and writes the nodes to a second pair, returning both counts. The last test passes such
 * nodes on to spline and splint.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "section/duplicates.h"
#include "profile/profile_arrays.h"
#include "section/spline.h"

namespace {

// The arrays a profile is collected in (static: they are large).
ProfileArrays profile;

struct Crossings {
  std::vector<float> pos, z;
};

// Equal pairs merge in both lists. A position with differing Z stays in the shown list, ordered by
// Z, but leaves the fit altogether: Z 20, 10, 20 at position 2 shows as 10, 20 and gives no node.
struct Case {
  const char* name;
  Crossings sorted, shown, fitted;
};

// clang-format off
const std::vector<Case> cases = {
    {"distinct positions untouched",
     {{1, 2, 3}, {10, 20, 30}}, {{1, 2, 3}, {10, 20, 30}}, {{1, 2, 3}, {10, 20, 30}}},
    {"equal position and Z merged",
     {{1, 2, 2, 3}, {10, 20, 20, 30}}, {{1, 2, 3}, {10, 20, 30}}, {{1, 2, 3}, {10, 20, 30}}},
    {"three alike merged",
     {{1, 1, 1, 2}, {5, 5, 5, 6}}, {{1, 2}, {5, 6}}, {{1, 2}, {5, 6}}},
    {"different Z shown, not fitted",
     {{1, 2, 2, 3}, {10, 30, 20, 30}}, {{1, 2, 2, 3}, {10, 20, 30, 30}}, {{1, 3}, {10, 30}}},
    {"mixed run: merged and shown, not fitted",
     {{1, 2, 2, 2, 4}, {0, 20, 10, 20, 0}}, {{1, 2, 2, 4}, {0, 10, 20, 0}}, {{1, 4}, {0, 0}}},
    {"runs at both ends",
     {{1, 1, 2, 3, 3}, {7, 8, 9, 4, 4}}, {{1, 1, 2, 3}, {7, 8, 9, 4}}, {{2, 3}, {9, 4}}},
    {"minus and plus zero are one position",
     {{-0.0f, 0.0f, 1}, {3, 3, 4}}, {{-0.0f, 1}, {3, 4}}, {{-0.0f, 1}, {3, 4}}},
    {"empty", {}, {}, {}},
};
// clang-format on

TEST(Duplicates, MergeEqualPairsAndKeepConflictsOutOfTheFit) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> pos = c.sorted.pos, z = c.sorted.z;
    // Merging and dropping only shrink the list, so the input size is enough room.
    std::vector<float> fit_pos(pos.size()), fit_z(pos.size());
    const ProfileNodes nodes = separate_duplicates(
        pos.data(), z.data(), static_cast<std::int16_t>(pos.size()), fit_pos.data(), fit_z.data());
    ASSERT_EQ(nodes.shown, static_cast<std::int16_t>(c.shown.pos.size()));
    ASSERT_EQ(nodes.fitted, static_cast<std::int16_t>(c.fitted.pos.size()));
    // Entries past the returned counts are leftovers and must go before whole vectors are
    // compared.
    pos.resize(nodes.shown);
    z.resize(nodes.shown);
    fit_pos.resize(nodes.fitted);
    fit_z.resize(nodes.fitted);
    EXPECT_EQ(pos, c.shown.pos);
    EXPECT_EQ(z, c.shown.z);
    EXPECT_EQ(fit_pos, c.fitted.pos);
    EXPECT_EQ(fit_z, c.fitted.z);
  }
}

TEST(Duplicates, FitNodesGiveAFiniteSpline) {
  // Two segment ends on the line at 2 and a conflict at 3: every fitted value is finite
  // and the ends at 1 and 4 evaluate without the zero-width stop.
  std::vector<float> pos = {1, 2, 2, 3, 3, 4}, z = {10, 20, 20, 30, 40, 50};
  const ProfileNodes n =
      separate_duplicates(pos.data(), z.data(), 6, profile.fit_pos.data(), profile.fit_z.data());
  // The pair at 2 merges and both entries at 3 drop out, leaving nodes 1, 2 and 4 with Z 10, 20
  // and 50.
  ASSERT_EQ(n.fitted, 3);
  // Must run before splint, which reads the y2 values filled in here.
  spline(profile.fit_pos.data(), profile.fit_z.data(), n.fitted, profile.y2.data(),
         profile.spline_work.data(), NATURAL_FLEX);
  for (float x : {1.0f, 1.5f, 2.0f, 3.0f, 4.0f}) {
    float out = 0;
    splint(profile.fit_pos.data(), profile.fit_z.data(), profile.y2.data(), n.fitted, x, out);
    EXPECT_TRUE(std::isfinite(out)) << x;
  }
  float out = 0;
  splint(profile.fit_pos.data(), profile.fit_z.data(), profile.y2.data(), n.fitted, 4.0f, out);
  // At a node the spline returns the node's own Z, here that of the last one.
  EXPECT_EQ(out, 50.0f);
}

}  // namespace
