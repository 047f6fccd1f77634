// gridder is looked up in PATH's absolute directories only: an empty or relative entry
// would run a program of that name lying beside the data.
#include "gridrun/gridder_launch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "gridrun/console_answers.h"
#include "platform/console.h"
#include "platform/process.h"
#include "host/text_encoding.h"

namespace {

template <typename... Args>
std::string formatted(const char* format, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

const char* check_flexibility(double v) {
  return std::fabs(v) <= std::numeric_limits<float>::max() ? nullptr : OUT_OF_RANGE;
}

}  // namespace

void ask_flexibility(GridParameters& p) {
  for (;;) {
    platform::console_printf("Spline Curve Flexibility = %0.4f\n",
                             static_cast<double>(p.flexibility));
    platform::console_write("\nDo you want to change it?  (y or n)\n\n");
    if (!answer_yes()) return;
    p.flexibility = static_cast<float>(ask_real(
        "Give new curve flexibility (0.0 for no curve & 1.0 for max curve)\n", check_flexibility));
  }
}

void ask_output_name(std::string& output_name) {
  platform::console_printf("Output NAME will be '%s' -- Do you want to change it?  (y or n)\n\n",
                           host::terminal_safe(output_name).c_str());
  if (!answer_yes()) return;
  output_name = ask_word("Give new output file name (without file type).\n\n", MAX_OUTPUT_NAME);
}

std::vector<std::string> gridder_arguments(const std::string& base_name,
                                           const std::string& output_name,
                                           const GridParameters& p) {
  return {
      "gridder",
      base_name,
      output_name,
      formatted("%0.8lg", p.ul_lat),
      formatted("%0.8lg", p.ul_lon),
      formatted("%0.6lg", p.del_lat),
      formatted("%0.6lg", p.del_lon),
      formatted("%d", static_cast<int>(p.num_lat)),
      formatted("%d", static_cast<int>(p.num_lon)),
      formatted("%0.6f", static_cast<double>(p.flexibility)),
  };
}

void hand_over_to_gridder(const std::vector<std::string>& argv) {
  for (const std::string& a : argv)
    platform::console_printf("%s ", host::terminal_safe(a).c_str());
  platform::console_write("NULL\n");
  const char* chosen = std::getenv("ISOCHECK_GRIDDER");
  const std::string path =
      host::find_program(chosen && *chosen ? chosen : "gridder", std::getenv("PATH"));
  if (!path.empty()) platform::replace_program(path, argv);
  platform::fail("\n\nCOULD NOT FIND PROGRAM 'GRIDDER'\n\n\n");
}
