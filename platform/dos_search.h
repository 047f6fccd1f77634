// The DOS directory search (find-first, find-next) over the host's file system.
// A pattern is a DOS path: backslash and slash both separate directories, a drive
// prefix ("C:", "C:\") stands for the current directory, and the last component is a
// wildcard of '*' and '?' matched without regard to letter case. Only regular files
// are found; names starting with '.' count as hidden and are not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct DosFileInfo {
  std::string name;        // as the directory holds it, never cut
  std::int64_t size = 0;   // bytes; the caller decides what a DOS size cannot hold
  std::uint16_t date = 0;  // DOS date: bits 15-9 year - 1980, 8-5 month, 4-0 day
  std::uint16_t time = 0;  // DOS time: bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
};

// One search in progress; its directory stays open until it ends or is destroyed.
class DosSearch {
 public:
  DosSearch();
  ~DosSearch();
  DosSearch(const DosSearch&) = delete;
  DosSearch& operator=(const DosSearch&) = delete;

  struct Directory;

 private:
  friend bool dos_find_first(const std::string&, DosSearch&, DosFileInfo&);
  friend bool dos_find_next(DosSearch&, DosFileInfo&);
  std::unique_ptr<Directory> dir_;
};

// Starts a search and yields its first file; false when nothing matches or the
// directory does not exist. Files come in the order the directory lists them.
bool dos_find_first(const std::string& pattern, DosSearch& search, DosFileInfo& found);
// The next matching file; false when there are no more.
bool dos_find_next(DosSearch& search, DosFileInfo& found);

// True when name matches the wildcard: '?' is any one character, '*' any run, letters
// equal regardless of case; a wildcard ending in ".*" also matches a name without
// extension (so "*.*" matches every name and "DATA.*" matches DATA).
bool dos_wildcard_match(const std::string& wildcard, const std::string& name);

// The host form of a DOS path: separators as '/', a drive prefix dropped (the drive is
// the current directory). "C:\MAPS\SITE.ATR" gives "MAPS/SITE.ATR".
std::string host_path(const std::string& dos_path);

// DOS date and time of a host time stamp (seconds since the epoch) in local time;
// years before 1980 give 1 Jan 1980 00:00, after 2107 give 31 Dec 2107 23:59:58.
void dos_date_time(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time);

}  // namespace platform
