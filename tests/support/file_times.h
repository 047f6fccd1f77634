// File modification times for the directory-search and chooser tests.
#pragma once

#include <ctime>
#include <filesystem>

// Local time as the DOS date and time fields show it.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second = 0);
void set_mtime(const std::filesystem::path& path, std::time_t t);
