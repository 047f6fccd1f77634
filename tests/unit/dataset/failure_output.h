// Death tests of the failure paths: what the program printed on standard output before
// it ended with the failure status.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics/video.h"
#include "host/failure.h"
#include "tests/support/dataset_fixture.h"

// Runs body in a child process with standard output going to a file, expects exit status
// 1 and standard error matching stderr_regex, and returns what the child printed. A
// failure body throws ends the child as the interactive program ends it.
template <typename Body>
std::string failure_output(Body&& body, const char* stderr_regex = "") {
  const std::string file = fixture_folder("stdout") + "/out.txt";
  EXPECT_EXIT(
      {
        if (!std::freopen(file.c_str(), "w", stdout)) std::abort();
        try {
          body();
        } catch (const host::Failure& f) {
          end_with_failure(f);  // as the program's start-up and command loop end it
        }
      },
      ::testing::ExitedWithCode(1), stderr_regex);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
