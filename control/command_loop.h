// The command loop over the map: the main menu, then the command its key names.
#pragma once

#include "control/session.h"

[[noreturn]] void run_command_loop(Session& session);
