// A dataset that cannot be read ends the program with a message naming the file. A
// worker thread must not end it itself: exit runs the static destructors while the other
// threads still use them. So a worker reads under a CarryDatasetFailures scope, where the
// failure is thrown as a DatasetFailure instead; the worker keeps it, and the caller ends
// the program with it once every worker is joined.
#pragma once

#include <string>

#include "dataset/dataset_reader.h"

class DatasetFailure {
 public:
  DatasetFailure(std::string message, DatasetReader::Mode mode)
      : message_(std::move(message)), mode_(mode) {}

  const std::string& message() const { return message_; }

  // Ends the program with the message: from text mode when graphics may be on.
  [[noreturn]] void end_program() const;

 private:
  std::string message_;
  DatasetReader::Mode mode_;
};

// While one lives, this thread's dataset failures are thrown rather than ending the program.
class CarryDatasetFailures {
 public:
  CarryDatasetFailures();
  ~CarryDatasetFailures();
  CarryDatasetFailures(const CarryDatasetFailures&) = delete;
  CarryDatasetFailures& operator=(const CarryDatasetFailures&) = delete;

 private:
  bool outer_;
};

// Ends the program with the failure, or throws it under a CarryDatasetFailures scope.
[[noreturn]] void dataset_failure(const DatasetFailure& failure);
