/*
 * Turns a false return from open() into a thrown failure, so code after open_or_fail can read
 * without testing a result.
 */
#include "dataset/dataset_open.h"

#include "host/failure.h"

namespace {

// Shown as_is whatever the mode: the mode goes only to the reader, where it decides how later
// damage is shown.
[[noreturn]] void cannot_open(const std::string& name) {
  throw host::Failure("Could not open '" + name + "' to read.\n\n", host::FailureScreen::as_is);
}

}  // namespace

void open_or_fail(HeaderFile& file, const std::string& base, DatasetReader::Mode mode) {
  if (!file.open(base, mode)) cannot_open(base + ".hdr");
}

void open_or_fail(AttributeFile& file, const std::string& base, DatasetReader::Mode mode) {
  if (!file.open(base, mode)) cannot_open(base + ".atr");
}

void open_or_fail(PointFile& file, const std::string& base, DatasetReader::Mode mode) {
  if (!file.open(base, mode)) cannot_open(base + ".bin");
}

void open_or_fail(DatasetReader& file, const std::string& name, DatasetReader::Mode mode) {
  if (!file.open(name, mode)) cannot_open(name);
}
