// The command loop over the map: the main menu, then the command its key names.
#pragma once

[[noreturn]] void run_command_loop();
