// What the import says, shared by the single-dataset and the tiled import: numbers as
// the summaries write them, the features the source left out, and the sidecar's common
// entries.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dataset/site_sidecar.h"
#include "gis/line_source.h"
#include "interchange/import_contours.h"

// Z scales suggested when rounding changed values: the first that makes every value whole.
constexpr std::array<double, 3> SUGGESTED_SCALES{10, 100, 1000};

// 1234567 as "1,234,567".
std::string thousands(std::int64_t v);
// A number as the messages give it ("%.10g").
std::string number_text(double v);
// Whether v is a whole number, within rounding.
bool is_whole(double v);
// "no features skipped", or how many and why.
std::string skipped_text(const gis::LineSource& source);
// The warning on stderr when rounding changed `rounded` Z values to whole numbers, with the
// first suggested scale at which every value was whole (whole_at, by SUGGESTED_SCALES).
void warn_of_rounded_levels(double z_scale, std::int64_t rounded,
                            const std::array<bool, SUGGESTED_SCALES.size()>& whole_at);
// The whole number a source line's Z is stored as, at the import's Z scale; throws when it
// does not fit in 32 bits. A Z that had to be rounded counts in rounded and clears whole_at
// at each suggested scale where it would not have been whole either.
std::int32_t stored_level(const gis::SourceLine& line, double z_scale, std::int64_t& rounded,
                          std::array<bool, SUGGESTED_SCALES.size()>& whole_at);
// The sidecar entries every import writes: the source's CRS, Z scale, field and unit,
// the source and its layer.
SiteSidecar source_sidecar(const ImportOptions& o, const gis::LineSource& source);
