// The program's entry: switches, mouse, dataset choice, summary, graphics, first map,
// then the command loop. Ends the process on every path.
#pragma once

[[noreturn]] void isocheck_main(int argc, char** argv);
