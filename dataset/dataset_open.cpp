#include "dataset/dataset_open.h"

#include "platform/process.h"

namespace {

[[noreturn]] void cannot_open(const std::string& name) {
  platform::fail("Could not open '%s' to read.\n\n", name.c_str());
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
