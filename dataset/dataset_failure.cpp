/*
 * Decides per thread whether a dataset failure is thrown or ends the program; scopes nest because
 * each restores the flag its constructor found.
 */
#include "dataset/dataset_failure.h"

#include "graphics/video.h"
#include "platform/process.h"

namespace {

// Per thread, so one worker's scope leaves other threads' failures fatal.
thread_local bool carrying = false;

}  // namespace

void DatasetFailure::end_program() const {
  if (mode_ == DatasetReader::Mode::graphics) fail_in_text_mode("%s", message_.c_str());
  platform::fail("%s", message_.c_str());
}

CarryDatasetFailures::CarryDatasetFailures() : outer_(carrying) {
  carrying = true;
}

CarryDatasetFailures::~CarryDatasetFailures() {
  carrying = outer_;
}

void dataset_failure(const DatasetFailure& failure) {
  if (carrying) throw failure;
  failure.end_program();
}
