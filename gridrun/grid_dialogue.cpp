// Spacings stay in degrees throughout; points per degree exist only on the screen. A
// value typed is refused, and asked for again, when it would leave a count below 2 or
// above 16 bits or a spacing that is not above zero: the layout would then divide by
// zero or count without end.
#include "gridrun/grid_dialogue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gridrun/console_answers.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

// Small enough never to let in a further line, which would need a whole spacing.
constexpr double LIMIT_MARGIN = 0.001;  // of a spacing, added to the lower-right limit

const char* const TOO_FEW_LINES = "At least 2 lines are needed -- give it again\n";
const char* const TOO_MANY_LINES = "At most 32767 lines are allowed -- give it again\n";
const char* const SPACING_NOT_POSITIVE = "The spacing must be more than 0 -- give it again\n";

// Steps from the corner towards the limit while the limit is not passed; `last` receives
// the last line counted.
int count_lines(double from, double step, double limit, bool descending, double& last) {
  int n = 0;
  double at = from;
  // From 40 with step 10 and limit 19.99 the lines are 40, 30 and 20: n is 3 and `at` has run on
  // to 10, which the step back after the loop turns into 20. The cap also ends the loop when a
  // step is too small to move `at`.
  while (n < MAX_GRID_LINES && (descending ? at >= limit : at <= limit)) {
    at = descending ? at - step : at + step;
    ++n;
  }
  // With no line counted this lies one step before the corner; lay_grid_lines overwrites it
  // whenever fewer than 2 lines were counted.
  last = descending ? at + step : at - step;
  return n;
}

// Tests the answer while it is still a long long, so 40000 is refused here instead of being
// changed by the callers' casts to 16 bits. The minimum of 2 keeps their divisor, count - 1, above
// zero.
const char* check_count(long long n) {
  if (n < 2) return TOO_FEW_LINES;
  if (n > MAX_GRID_LINES) return TOO_MANY_LINES;
  return nullptr;
}

// A spacing spread over a span, refused unless above zero and finite.
const char* check_spread(double spacing, const char* reversed) {
  // Written as a negation so that NaN is refused too. The callers divide by a positive number of
  // gaps, so a negative result means the corners are in the wrong order, which is what `reversed`
  // tells the user.
  if (!(spacing > 0)) return reversed;
  if (!std::isfinite(spacing)) return OUT_OF_RANGE;
  return nullptr;
}

// The far corner is tested as well because it becomes the new lower-right limit: 1e308 degrees
// over 2 gaps is a finite spacing but an infinite corner, and run_grid_dialogue ends the program
// on one.
const char* check_spacing(double spacing, double far_corner) {
  if (!(spacing > 0)) return SPACING_NOT_POSITIVE;
  if (!std::isfinite(spacing) || !std::isfinite(far_corner)) return OUT_OF_RANGE;
  return nullptr;
}

bool asked(const char* format, double shown) {
  platform::console_printf(format, shown);
  return answer_yes();
}

bool asked_count(const char* format, int shown) {
  platform::console_printf(format, shown);
  return answer_yes();
}

// Keeps both corners and lets the spacing follow: 5 lines from 40 to 20 give 20 / 4 = 5 degrees.
void ask_num_lat(GridParameters& p) {
  if (!asked_count("Num Lat = %d\nChange it?  (y or n)\n", p.num_lat)) return;
  p.num_lat = static_cast<std::int16_t>(ask_integer("Give number of lat lines\n", check_count));
  p.del_lat = (p.ul_lat - p.lr_lat) / (p.num_lat - 1);
}

void ask_num_lon(GridParameters& p) {
  if (!asked_count("Num Lon = %d\nChange it?  (y or n)\n", p.num_lon)) return;
  p.num_lon = static_cast<std::int16_t>(ask_integer("Give number of lon lines\n", check_count));
  p.del_lon = (p.lr_lon - p.ul_lon) / (p.num_lon - 1);
}

void ask_corners(GridParameters& p) {
  const char* const ul_lat_order =
      "UPPER LEFT lat must be more than LOWER RIGHT lat -- give it again\n";
  const char* const ul_lon_order =
      "UPPER LEFT lon must be less than LOWER RIGHT lon -- give it again\n";
  const char* const lr_lat_order =
      "LOWER RIGHT lat must be less than UPPER LEFT lat -- give it again\n";
  const char* const lr_lon_order =
      "LOWER RIGHT lon must be more than UPPER LEFT lon -- give it again\n";
  // Read after the count questions, so the gaps reflect any new counts. A corner answer keeps the
  // counts and the opposite corner and changes the spacing; each check works out the same quotient
  // that is stored afterwards, so the stored spacing has already passed.
  const int lat_gaps = p.num_lat - 1;
  const int lon_gaps = p.num_lon - 1;

  if (asked("UPPER LEFT lat = %lf\nChange it?  (y or n)\n", p.ul_lat)) {
    p.ul_lat = ask_real("Give UPPER LEFT lat\n", [&](double v) {
      // With the lower limit at 20, an upper latitude of 10 over 4 gaps gives -2.5 and is refused
      // with the order message.
      return check_spread((v - p.lr_lat) / lat_gaps, ul_lat_order);
    });
    p.del_lat = (p.ul_lat - p.lr_lat) / lat_gaps;
  }
  if (asked("UPPER LEFT lon = %lf\nChange it?  (y or n)\n", p.ul_lon)) {
    p.ul_lon = ask_real("Give UPPER LEFT lon\n", [&](double v) {
      return check_spread((p.lr_lon - v) / lon_gaps, ul_lon_order);
    });
    p.del_lon = (p.lr_lon - p.ul_lon) / lon_gaps;
  }
  if (asked("LOWER RIGHT lat = %lf\nChange it?  (y or n)\n", p.lr_lat)) {
    p.lr_lat = ask_real("Give LOWER RIGHT lat\n", [&](double v) {
      return check_spread((p.ul_lat - v) / lat_gaps, lr_lat_order);
    });
    p.del_lat = (p.ul_lat - p.lr_lat) / lat_gaps;
  }
  if (asked("LOWER RIGHT lon = %lf\nChange it?  (y or n)\n", p.lr_lon)) {
    p.lr_lon = ask_real("Give LOWER RIGHT lon\n", [&](double v) {
      return check_spread((v - p.ul_lon) / lon_gaps, lr_lon_order);
    });
    p.del_lon = (p.lr_lon - p.ul_lon) / lon_gaps;
  }
}

// Asks a spacing in degrees per point or in points per degree and returns it in degrees.
// far_corner gives the other corner that the spacing would move.
template <typename FarCorner>
bool ask_spacing(bool in_degrees, const char* question_deg, const char* question_points,
                 const char* prompt_deg, const char* prompt_points, double& spacing,
                 FarCorner far_corner) {
  if (in_degrees) {
    if (!asked(question_deg, spacing)) return false;
    spacing = ask_real(prompt_deg, [&](double v) { return check_spacing(v, far_corner(v)); });
  } else {
    // A spacing of 0.25 is shown as 4 points per degree; typing 5 stores 1 / 5 = 0.2.
    if (!asked(question_points, 1 / spacing)) return false;
    spacing = 1 / ask_real(prompt_points, [&](double v) {
                // Tested before dividing, since 1 / 0 is infinite and would draw the out-of-range
                // reason instead of this one.
                if (!(v > 0)) return SPACING_NOT_POSITIVE;
                return check_spacing(1 / v, far_corner(1 / v));
              });
  }
  return true;
}

// Keeps the upper-left corner and the counts, so a new spacing moves the lower-right limit: from
// latitude 40 with 4 gaps, 2 degrees puts it at 32. The lambdas work out that corner in advance,
// for check_spacing to judge.
void ask_spacings(GridParameters& p) {
  const int lat_gaps = p.num_lat - 1;
  const int lon_gaps = p.num_lon - 1;
  if (ask_spacing(p.del_lat > 1.0, "DELTA lat = %lf deg/point\nChange it?  (y or n)\n",
                  "DELTA lat = %lf points/deg\nChange it?  (y or n)\n",
                  "Give DELTA lat (deg/point)\n", "Give DELTA lat (points/deg)\n", p.del_lat,
                  [&](double d) { return p.ul_lat - lat_gaps * d; })) {
    p.lr_lat = p.ul_lat - lat_gaps * p.del_lat;
  }
  if (ask_spacing(p.del_lon >= 1.0, "DELTA lon = %lf deg/point\nChange it?  (y or n)\n",
                  "DELTA lon = %lf points/deg\nChange it?  (y or n)\n",
                  "Give DELTA lon (deg/point)\n", "Give DELTA lon (points/deg)\n", p.del_lon,
                  [&](double d) { return p.ul_lon + lon_gaps * d; })) {
    p.lr_lon = p.ul_lon + lon_gaps * p.del_lon;
  }
}

}  // namespace

LastLines lay_grid_lines(GridParameters& p) {
  p.lr_lat -= LIMIT_MARGIN * p.del_lat;
  p.lr_lon += LIMIT_MARGIN * p.del_lon;
  LastLines last;
  // Counted against the widened limit: 40 to 20 at 10 degrees has limit 19.99 and 3 lines. The
  // spacing below then becomes 20.01 / 2 = 10.005, while last.lat stays 20.
  const int n_lat = count_lines(p.ul_lat, p.del_lat, p.lr_lat, true, last.lat);
  const int n_lon = count_lines(p.ul_lon, p.del_lon, p.lr_lon, false, last.lon);
  // A spacing wider than the span fits one line; two lines then take the span's ends.
  p.num_lat = static_cast<std::int16_t>(std::max(n_lat, 2));
  p.num_lon = static_cast<std::int16_t>(std::max(n_lon, 2));
  p.del_lat = (p.ul_lat - p.lr_lat) / (p.num_lat - 1);
  p.del_lon = (p.lr_lon - p.ul_lon) / (p.num_lon - 1);
  // From 40 to 39 at 10 degrees only one line fits: num_lat is raised to 2, the spacing becomes
  // 1.01 and the last line is the widened limit, 38.99.
  if (n_lat < 2) last.lat = p.lr_lat;
  if (n_lon < 2) last.lon = p.lr_lon;
  return last;
}

void print_grid_summary(const GridParameters& p, LastLines last) {
  platform::console_write("Upper Left\n");
  platform::console_printf("   lat = %10.6lf  lon = %11.6lf\n", p.ul_lat, p.ul_lon);
  platform::console_write("Lower Right\n");
  platform::console_printf("   lat = %10.6lf  lon = %11.6lf\n", last.lat, last.lon);
  // Both spacings share one unit here, while ask_spacings chooses per direction: 0.5 beside 2 is
  // shown as 0.5 deg/point but asked about as 2 points/deg.
  if (p.del_lat >= 1.0 || p.del_lon >= 1.0) {
    platform::console_printf("Del Lat = %0.6lf deg/point Del Lon = %0.6lf deg/point\n", p.del_lat,
                             p.del_lon);
  } else {
    platform::console_printf("Del Lat = %0.6lf points/deg Del Lon = %0.6lf points/deg\n",
                             1 / p.del_lat, 1 / p.del_lon);
  }
  platform::console_printf("Num Lat =%d  Num Lon = %d\n", p.num_lat, p.num_lon);
}

const char* grid_fault(const GridParameters& p) {
  if (!(p.ul_lat > p.lr_lat && p.ul_lon < p.lr_lon))
    return "UPPER LEFT must lie above and left of LOWER RIGHT";
  if (!(p.del_lat > 0 && p.del_lon > 0 && std::isfinite(p.del_lat) && std::isfinite(p.del_lon)))
    return "DELTA lat and DELTA lon must be more than 0";
  if (p.num_lat < 2 || p.num_lon < 2) return "Num Lat and Num Lon must be 2 to 32767";
  const double last_lat = p.ul_lat - (p.num_lat - 1) * p.del_lat;
  // The allowance matches the widening: 90 to -90 at 10 degrees is laid down to -90.01, which must
  // still pass.
  if (p.ul_lat > 90 || last_lat < -90 - LIMIT_MARGIN * p.del_lat)
    return "every lat line must lie within -90 and 90";
  return nullptr;
}

// The counts come first because the later questions divide or multiply by them. A new corner
// changes the spacing that is shown next, and a new spacing has the last word on the lower-right
// limit.
void ask_grid_changes(GridParameters& p) {
  ask_num_lat(p);
  ask_num_lon(p);
  ask_corners(p);
  ask_spacings(p);
}

void run_grid_dialogue(GridParameters& p) {
  for (;;) {
    // Repeated on each pass, before anything is laid, because a count and a spacing mean nothing
    // with such a corner.
    if (!std::isfinite(p.ul_lat) || !std::isfinite(p.ul_lon) || !std::isfinite(p.lr_lat) ||
        !std::isfinite(p.lr_lon)) {
      platform::fail("The dataset's extent gives no grid: lat = %lf .. %lf  lon = %lf .. %lf\n\n",
                     p.lr_lat, p.ul_lat, p.ul_lon, p.lr_lon);
    }
    const LastLines last = lay_grid_lines(p);
    print_grid_summary(p, last);
    // A faulty grid skips the yes/no question and goes straight to the changes, so the one return
    // below is reached only with a grid that passed grid_fault.
    if (const char* fault = grid_fault(p)) {
      platform::console_printf("\nThis grid cannot go to gridder: %s -- change it\n\n", fault);
    } else {
      platform::console_write("\nDo you want to change them?  (y or n)\n\n");
      if (!answer_yes()) return;
    }
    ask_grid_changes(p);
  }
}
