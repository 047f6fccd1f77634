// Screen snapshots: in a graphics mode an indexed-colour PNG whose pixel values are the
// colour indices and whose palette is the DAC; in text mode a UTF-8 file of the 25 rows
// of characters followed by 25 rows of attribute bytes, two hex digits a cell.
#pragma once

#include <string>

namespace platform {

bool write_snapshot(const std::string& path);  // false when the file cannot be written
std::string text_snapshot();                   // the text form of the text screen

}  // namespace platform
