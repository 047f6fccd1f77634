// Read-only opening of dataset and configuration files.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// fopen(name, "rb"); a name that does not exist is looked up again in its directory
// ignoring letter case (datasets copied from DOS disks). nullptr when neither opens.
std::FILE* open_read(const std::string& name);

// The path of a configuration file: $ISOCHECK_CONFIG_DIR/name, else
// $XDG_CONFIG_HOME/isocheck/name, else ~/.config/isocheck/name.
std::string config_file(const std::string& name);

}  // namespace platform
