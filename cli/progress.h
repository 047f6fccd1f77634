// The one progress callback of long batch work: each step tells how far it is through
// its own share, 0 to 1, and hands a part of that share to each of its sub-steps, so
// that no step knows where it sits in the whole. Between two steps it is where the work
// asks whether to stop.
#pragma once

#include <functional>

namespace cli {

class Progress {
 public:
  using Sink = std::function<void(double)>;  // the whole work's fraction, 0..1

  Progress() = default;  // tells no one
  explicit Progress(Sink sink) : sink_(std::move(sink)) {}

  // This step is `fraction` (0..1) of the way through.
  void operator()(double fraction) const {
    if (sink_) sink_(from_ + fraction * (to_ - from_));
  }
  // The sub-step that covers [from, to] of this step.
  Progress part(double from, double to) const {
    Progress p = *this;
    p.from_ = from_ + from * (to_ - from_);
    p.to_ = from_ + to * (to_ - from_);
    return p;
  }
  // As a plain callback, for code below the batch programs.
  std::function<void(double)> callback() const {
    if (!sink_) return {};
    return [p = *this](double f) { p(f); };
  }
  // Throws host::Interrupted (cli::Interrupted) when a signal asked the program to stop.
  void stop_if_cancelled() const;

 private:
  Sink sink_;
  double from_ = 0.0;
  double to_ = 1.0;
};

}  // namespace cli
