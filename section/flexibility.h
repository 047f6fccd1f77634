// The flexibility a batch command line gives a spline (the report's profile spline,
// gridder's spline under tension): 0 gives straight lines between the crossings, 1 the
// natural cubic spline. One range rule, so every program accepts the same values.
#pragma once

// The range as a program's message says it: "FLEX must be from 0 to 1, not '2'".
inline constexpr const char* FLEXIBILITY_RANGE = "from 0 to 1";

// Whether v is a flexibility a command line may give (NaN is not).
bool flexibility_in_range(double v);
