// A value the batch programs share is accepted by the same rule wherever it is given: the
// spline's flexibility, as isocheck-report's --flex and as gridder's FLEX. gridder alone
// takes a number outside 0..1 at the nearer end: Process hands the flexibility over as
// typed, and refusing it would lose the session's grid.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_common.h"
#include "tests/support/run_binary.h"

namespace {

TEST(SharedValidators, FlexibilityFrom0To1InTheReportAndInGridder) {
  const std::string dir = fixture_folder("flex");
  write_dataset(dir + "/SITE", small_survey());
  const struct {
    const char* value;
    bool accepted;
    bool clamped;  // by gridder, at the nearer end
  } cases[] = {{"0", true, false},      {"1", true, false},    {"0.3", true, false},
               {"2", false, true},      {"-0.1", false, true}, {"1.0001", false, true},
               {"nan", false, false},   {"x", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const RunResult report =
        run_command({ISOCHECK_REPORT, "-q", "--exit-zero", "--flex", c.value, dir + "/SITE"});
    const RunResult grid = run_command({ISOCHECK_GRIDDER_BINARY, dir + "/SITE", dir + "/G", "46",
                                        "10", "0.5", "0.5", "5", "5", c.value});
    EXPECT_EQ(report.status, c.accepted ? 0 : 2) << report.err;
    EXPECT_EQ(grid.status, c.accepted || c.clamped ? 0 : 2) << grid.err;
    if (!c.accepted) {
      EXPECT_NE(report.err.find("from 0 to 1"), std::string::npos) << report.err;
    }
    if (c.clamped) {
      EXPECT_NE(grid.out.find("  FLEX " + std::string(c.value) + " taken as "), std::string::npos)
          << grid.out;
    } else if (!c.accepted) {
      EXPECT_NE(grid.err.find("FLEX must be"), std::string::npos) << grid.err;
    }
  }
}

}  // namespace
