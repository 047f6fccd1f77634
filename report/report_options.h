// The command line of isocheck-report.
#pragma once

#include <optional>
#include <string>

#include "cli/command_line.h"
#include "report/findings.h"

struct ReportOptions {
  std::string base;                // the dataset: base.hdr, base.atr, base.bin
  int width = 640, height = 480;   // pixels of the view's screen, one of the program's modes
  bool have_box = false;           // the view's frame from box instead of the whole dataset
  float box[4] = {};               // lat1, lon1, lat2, lon2 (degrees, corners in any order)
  int every = 1;                   // every K-th row and column is cut
  bool overshoots = false;         // the display spline's overshoots are findings too
  float flex = 1.0f;               // that spline's flexibility
  double edge_tol = 1.0;           // pixels of the view
  double join_tol = 0.5;           // pixels of the view
  std::string csv, features, png;  // outputs; "" for none
  std::string format;              // the features' OGR driver; "" from the extension
  unsigned kinds = ~0u;            // bit k: FindingKind k is reported
  bool exit_zero = false;          // status 0 even with findings
  bool quiet = false;              // no progress
  int worst = 10;                  // overshoots listed in the summary
  int first_row = 0, end_row = -1;  // --rows A:B: the band of the view's rows (-1: all)

  bool wants(FindingKind kind) const {
    return (kinds >> static_cast<unsigned>(kind) & 1u) != 0 &&
           (kind != FindingKind::overshoot || overshoots);
  }
  // Bit k for every kind reported.
  unsigned wanted() const {
    unsigned w = 0;
    for (int k = 0; k < FINDING_KINDS; ++k) {
      if (wants(static_cast<FindingKind>(k))) w |= 1u << k;
    }
    return w;
  }
};

// The options table, writing what it parses into options.
cli::OptionTable report_options_table(ReportOptions& options);

// Parses argv into options. Returns the status to end with at once (--help and
// --version: 0, after printing; a usage error: 2, after a message on stderr), or nothing
// to go on.
std::optional<int> parse_report_options(int argc, char** argv, ReportOptions& options);
