// The DOS find-first/find-next services over readdir(3). The directory is read as a
// stream (one entry at a time), so a folder of any size costs constant memory. A
// directory named in the pattern that does not exist is looked up again one component
// at a time ignoring letter case, as folders copied from DOS disks are upper case.
#include "platform/dos_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace platform {

// Owns the open stream together with the wildcard that filters it. Destroying it closes the
// stream, so resetting dir_ is all it takes to end a search.
struct DosSearch::Directory {
  DIR* dir = nullptr;
  std::string wildcard;
  ~Directory() {
    if (dir) closedir(dir);
  }
};

// Defined here, where Directory is complete, because the unique_ptr must know the full type to
// delete it.
DosSearch::DosSearch() = default;
DosSearch::~DosSearch() = default;

namespace {

// Folds ASCII letters only, independent of the locale; other bytes compare exactly.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool match_from(const char* w, const char* n) {
  // Iterative matcher with one backtrack point: linear in practice, never exponential.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*w == '*') {
      star = w++;
      resume = n;
    } else if (*w == '?' || (*w && lower(*w) == lower(*n))) {
      ++w;
      ++n;
    } else if (star) {
      // Lets the latest star swallow one more character and retries what follows it. For "*bc"
      // against "bbc", c fails on the second b, the star takes the first b, and the rest then
      // matches. Earlier stars never need revisiting.
      w = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*w == '*') ++w;
  return *w == 0;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a directory counts as one.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory as named, or one whose components match it ignoring case; empty
// when there is none.
std::string find_directory(const std::string& path) {
  if (is_directory(path)) return path;
  // found holds the part resolved so far, either empty or ending in a slash, so the next component
  // can be appended directly.
  std::string found = path[0] == '/' ? "/" : "";
  std::size_t start = path[0] == '/' ? 1 : 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    // The exact spelling wins over other spellings and saves reading the parent directory.
    std::string exact = found + part;
    if (is_directory(exact)) {
      found = exact + "/";
      continue;
    }
    DIR* dir = opendir(found.empty() ? "." : found.c_str());
    if (!dir) return {};
    std::string match;
    while (dirent* e = readdir(dir)) {
      // When several directories differ only in case, the first one listed is taken, with no
      // return to the others if a deeper component then fails.
      if (equal_ignoring_case(e->d_name, part) && is_directory(found + e->d_name)) {
        match = e->d_name;
        break;
      }
    }
    closedir(dir);
    if (match.empty()) return {};
    found += match + "/";
  }
  return found.empty() ? "." : found;
}

}  // namespace

bool dos_wildcard_match(const std::string& wildcard, const std::string& name) {
  if (match_from(wildcard.c_str(), name.c_str())) return true;
  const std::size_t n = wildcard.size();
  // "DATA.*" fails on DATA above because the dot has nothing to match; without its last two
  // characters the wildcard is "DATA", which does.
  if (n >= 2 && wildcard.compare(n - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
    return match_from(wildcard.substr(0, n - 2).c_str(), name.c_str());
  return false;
}

std::string host_path(const std::string& dos_path) {
  std::string path = dos_path;
  for (char& c : path)
    if (c == '\\') c = '/';
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) {
    // Slashes after the drive go too, making the path relative; a path such as "\MAPS" without a
    // drive stays absolute as "/MAPS".
    path.erase(0, 2);
    while (!path.empty() && path[0] == '/') path.erase(0, 1);
  }
  return path;
}

void dos_date_time(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // tm_year counts from 1900, so 80 is 1980, the earliest year the format holds. A failed
  // conversion gets the same floor.
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    date = (0 << 9) | (1 << 5) | 1;
    time = 0;
    return;
  }
  if (tm.tm_year > 207) {
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  // 15 March 1995 packs as (15 << 9) | (3 << 5) | 15 = 7791; tm_mon counts from 0, hence the 1
  // added.
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

bool dos_find_first(const std::string& pattern, DosSearch& search, DosFileInfo& found) {
  // Ends any earlier search first, so a failed start leaves nothing for dos_find_next to continue.
  search.dir_.reset();
  const std::string path = host_path(pattern);
  const std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string wildcard = slash == std::string::npos ? path : path.substr(slash + 1);
  folder = find_directory(folder);
  // A pattern ending in a separator has an empty wildcard and finds nothing.
  if (folder.empty() || wildcard.empty()) return false;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  search.dir_ = std::make_unique<DosSearch::Directory>();
  search.dir_->dir = dir;
  search.dir_->wildcard = wildcard;
  return dos_find_next(search, found);
}

bool dos_find_next(DosSearch& search, DosFileInfo& found) {
  if (!search.dir_) return false;
  DosSearch::Directory& d = *search.dir_;
  while (dirent* e = readdir(d.dir)) {
    if (e->d_name[0] == '.') continue;
    if (!dos_wildcard_match(d.wildcard, e->d_name)) continue;
    struct stat st {};
    // The lookup is relative to the open directory and follows links, so a link to a regular file
    // is found under its own name. An entry that cannot be examined is skipped.
    if (fstatat(dirfd(d.dir), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    found.name = e->d_name;
    found.size = static_cast<std::int64_t>(st.st_size);
    dos_date_time(static_cast<std::int64_t>(st.st_mtim.tv_sec), found.date, found.time);
    return true;
  }
  // Closes the directory at the end; further calls return false and leave found untouched.
  search.dir_.reset();
  return false;
}

}  // namespace platform
