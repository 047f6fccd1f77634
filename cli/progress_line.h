// Progress of long batch work on stderr in GDAL's own style,
// "0...10...20...30...40...50...60...70...80...90...100 - done.", shown only when
// stderr is a terminal and the user did not ask for quiet (-q).
#pragma once

#include "cli/progress.h"

namespace cli {

class ProgressLine {
 public:
  explicit ProgressLine(bool quiet);
  bool shown() const { return shown_; }
  // fraction of the work done, 0..1; steps are printed once each, in order.
  void update(double fraction);
  // The progress callback that draws this line (the line outlives it).
  Progress progress() {
    return Progress([this](double f) { update(f); });
  }
  // Completes the line (" - done.").
  void done();

 private:
  bool shown_;
  int printed_ = -1;  // last 2.5% step printed
};

}  // namespace cli
