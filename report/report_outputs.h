// The report's text outputs: the summary on stdout and the CSV file of every finding.
#pragma once

#include <cstdio>
#include <string>

#include "host/staged_output.h"
#include "report/findings.h"
#include "report/report_view.h"

// Counts per kind, the lines not fitted, and the worst overshoots (largest excess first).
void print_summary(std::FILE* out, const std::string& base, const ReportView& view,
                   const FindingList& found, int worst);

// One row per finding under a header row; segments numbered from 1 as the program's
// messages number them. Written into the staged output, to be committed with the
// report's other files; throws std::runtime_error when it cannot be written.
void stage_csv(host::StagedOutput& staged, const FindingList& found);
