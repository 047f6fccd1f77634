// The emulated PC's configuration files (boot.typ, projectr.typ, givvideo.typ).
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// The path of a configuration file: $ISOCHECK_CONFIG_DIR/name, else
// $XDG_CONFIG_HOME/isocheck/name, else ~/.config/isocheck/name.
std::string config_file(const std::string& name);

// The configuration file opened as host::open_read does (in any case), nullptr when
// missing. One that is there but no regular file ends the run with a message naming it.
std::FILE* open_config(const std::string& name);

}  // namespace platform
