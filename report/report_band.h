// One band of the view's rows, for a report shared out among jobs: the latitude profiles
// of rows A .. B-1 only, and of every other finding only those whose place lies in the
// band (north of the band's first row's successor, as far as its last row's). Bands that
// cover the view between them give, together, the findings of the whole view, each once
// (a level jump seen on several profiles may count fewer of them in a band).
#pragma once

#include "report/findings.h"
#include "report/report_view.h"

// The view's latitude lines outside rows first .. end-1 (pixel rows) become no line.
void cut_band_profiles(ReportView& view, int first, int end);

// Leaves in found what belongs to the band of the view (before cut_band_profiles).
void keep_band(FindingList& found, const ReportView& view, int first, int end);
