/*
 * Joins CSV files line by line into one staged file. A band's first line has to match the header
 * already written, and its other lines are copied unless the same bytes came before, in that band
 * or an earlier one. Failures found here throw ahead of commit(), which has to stay the last step.
 */
#include "bandmerge/csv_merge.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

#include "host/staged_output.h"

CsvMerged merge_csv_bands(const std::vector<std::string>& bands, const std::string& output,
                          bool overwrite) {
  namespace fs = std::filesystem;
  if (bands.empty()) throw std::runtime_error("no bands to merge");
  std::error_code ec;
  if (fs::exists(output, ec) && !overwrite)
    throw std::runtime_error("'" + output + "' already exists (give --overwrite to replace it)");
  host::StagedOutput staged(output, overwrite);
  const fs::path path = staged.path(fs::path(output).filename().string());
  std::ofstream out(path, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write '" + output + "'");
  CsvMerged m;
  std::string header;
  std::unordered_set<std::string> seen;
  for (const std::string& band : bands) {
    std::ifstream in(band, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read '" + band + "': " + std::strerror(errno));
    std::string line;
    if (!std::getline(in, line)) throw std::runtime_error("'" + band + "' holds no header");
    if (header.empty()) {
      header = line;
      out << header << '\n';
    } else if (line != header) {
      throw std::runtime_error("'" + band + "' has another header than '" + bands.front() + "'");
    }
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      // insert() gives false for a line already in the set: bands holding r1, r2 and r2, r3 end
      // with rows 3 and duplicates 1.
      if (!seen.insert(line).second) {
        ++m.duplicates;
        continue;
      }
      out << line << '\n';
      ++m.rows;
    }
    // getline() ends the loop at the end of the file and on a read error alike; bad() tells the
    // error apart, so a band cut short is not taken for a whole one.
    if (in.bad()) throw std::runtime_error("cannot read '" + band + "'");
  }
  // Closing writes out what is still buffered, so a full disk may show up here first; the stream
  // is tested after it and before the commit.
  out.close();
  if (!out) throw std::runtime_error("cannot write '" + output + "'");
  staged.commit();
  return m;
}
