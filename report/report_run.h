// The whole check of a dataset: the profiles of every row and column of the view, then
// the open ends and the crossing contours, then the outputs.
#pragma once

#include "cli/progress.h"
#include "dataset/dataset.h"
#include "report/findings.h"
#include "report/report_options.h"
#include "report/report_view.h"

constexpr int REPORT_NOTHING_FOUND = 0;
constexpr int REPORT_FAILED = 1;
constexpr int REPORT_FINDINGS = 4;

// Every finding of the view, telling progress as it goes.
FindingList check_dataset(const ReportOptions& options, const Dataset& data, const ReportView& view,
                          const cli::Progress& progress = {});

// check_dataset, the summary on stdout and the files asked for. Returns the exit status.
// A damaged dataset ends the program with the readers' message and status 1.
int run_report(const ReportOptions& options);
