// The batch programs' opening of a dataset's files: a file that cannot be opened throws
// "Could not open 'NAME' to read." as the start-up's readers say it.
#pragma once

#include <string>

#include "dataset/dataset_files.h"

void open_or_fail(HeaderFile& file, const std::string& base, DatasetReader::Mode mode);
void open_or_fail(AttributeFile& file, const std::string& base, DatasetReader::Mode mode);
void open_or_fail(PointFile& file, const std::string& base, DatasetReader::Mode mode);
// A dataset file read as bytes: name is the whole file name.
void open_or_fail(DatasetReader& file, const std::string& name, DatasetReader::Mode mode);
