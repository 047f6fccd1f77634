#include "control/startup.h"

#include "platform/process.h"

// Stand-in until the start-up lands.
void isocheck_main(int, char**) { platform::exit_program(0); }
