// Where each point record starts, as the header file lists it: enough for a reader that
// takes the point file in pieces, in any order, to find the records of a piece. The
// point file stays the authority: such a reader checks the counts it meets against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The offsets of "%s.hdr" of the base name, in order; false (offsets empty) when the
// header cannot be opened or is shorter than its count says.
bool read_record_offsets(const std::string& base, std::vector<std::int32_t>& offsets);
