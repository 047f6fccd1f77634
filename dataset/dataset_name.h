// The one rule for a dataset's name. A dataset is three files BASE.hdr, BASE.atr and
// BASE.bin; the interactive program takes BASE from the chosen .atr up to its first dot,
// so a BASE whose last part holds a dot (or is longer than the chooser shows) can be
// written but never opened there. The batch programs take a name with or without one of
// the three extensions, and refuse such a BASE with the same explanation.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t MAX_BASE_NAME = 47;  // characters of a base name's last part

// The interactive program's rule: the chosen file's name up to its first dot.
std::string chosen_base_name(const std::string& chosen);

// name without a final .hdr, .atr or .bin (in any case).
std::string without_dataset_extension(const std::string& name);

// Why base (without extension) cannot name a dataset, or "" when it can.
std::string base_name_fault(const std::string& base);

// The base name a batch program opens for name: without_dataset_extension(name), checked
// by base_name_fault; one that cannot name a dataset throws a host::Failure that says why
// and how to mend it.
std::string dataset_base_name(const std::string& name);
