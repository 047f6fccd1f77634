// The report's text outputs: the summary on stdout and the CSV file of every finding.
#pragma once

#include <cstdio>
#include <string>

#include "report/findings.h"
#include "report/report_view.h"

// Counts per kind, the lines not fitted, and the worst overshoots (largest excess first).
void print_summary(std::FILE* out, const std::string& base, const ReportView& view,
                   const FindingList& found, int worst);

// One row per finding under a header row; segments numbered from 1 as the program's
// messages number them. Written under a temporary name and renamed when whole; false
// with error set when it cannot be written.
bool write_csv(const std::string& path, const FindingList& found, std::string& error);
