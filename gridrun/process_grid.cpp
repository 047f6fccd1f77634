/*
 * Carries one GridParameters from the picked spacing through the questions into gridder's
 * arguments; text mode must be back before the first question, and the output name settled before
 * the arguments are built.
 */
#include "gridrun/process_grid.h"

#include "graphics/video.h"
#include "gridrun/grid_dialogue.h"
#include "gridrun/grid_parameters.h"
#include "gridrun/gridder_launch.h"
#include "gridrun/spacing_picker.h"
#include "platform/console.h"

void process_grid(MapFrame frame, const std::string& base_name, std::string& output_name) {
  GridParameters p = start_parameters(frame, pick_grid_spacing(frame));
  restore_text_mode();
  run_grid_dialogue(p);
  ask_flexibility(p);
  platform::console_write("\n\n\nLoading program 'gridder'\n\n");
  ask_output_name(output_name);
  hand_over_to_gridder(gridder_arguments(base_name, output_name, p));
}
