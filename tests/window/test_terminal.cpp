// Text mode in a real terminal: the driver runs in a tmux pane, draws a framed title over
// its own printf output, reads keys and mouse reports, and must leave the terminal as it
// found it (stty unchanged, mouse reporting off) after a normal exit and after SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/window/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ensure_tools({"tmux"}, {"tmux"}, why)) GTEST_SKIP() << "terminal tests skipped: " << why;
    start();
  }
  // The driver in a fresh pane of a fresh private tmux server.
  void start() {
    if (!socket_.empty()) tmux({"kill-server"});
    socket_ = "isocheck-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
    log_ = dir_.file("log");
    for (const char* f : {"log", "before", "after", "rc"}) std::remove(dir_.file(f).c_str());
    // The pane records stty before and after the driver and then stays open for capture.
    const std::string script = "stty -a > " + dir_.file("before") + "; " WINDOW_DRIVER " text " +
                               log_ + "; echo $? > " + dir_.file("rc") + "; stty -a > " +
                               dir_.file("after") + "; sleep 600";
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "t", "-x", "100", "-y", "30", script}).status, 0);
    ASSERT_GE(wait_for_line(log_, "ready 80 25"), 0);
    ASSERT_GE(wait_for_line(log_, "pos 40 12 0"), 0) << "polling began";
  }
  void TearDown() override {
    if (!socket_.empty()) tmux({"kill-server"});
  }

  RunResult tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return run_command(args);
  }
  std::string pane(bool colours = false) {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "t"};
    if (colours) args.push_back("-e");
    return tmux(args).out;
  }
  std::string pane_value(const std::string& format) {
    std::string v = tmux({"display", "-p", "-t", "t", format}).out;
    return v.substr(0, v.find('\n'));
  }
  // The driver's exit status as the pane's shell saw it.
  std::string status_seen() {
    std::string rc;
    const auto seen = wait_until(
        [&] {
          rc = read_file(dir_.file("rc"));
          return !rc.empty() && rc.back() == '\n';
        },
        "the driver's exit status");
    return seen ? rc.substr(0, rc.size() - 1) : "none";
  }
  void expect_terminal_back() {
    // The pane's shell writes "after" right after the driver ended.
    EXPECT_TRUE(
        wait_until([&] { return read_file(dir_.file("after")).find("speed") != std::string::npos; },
                   "stty's report after the driver"));
    EXPECT_EQ(read_file(dir_.file("after")), read_file(dir_.file("before")));
    EXPECT_EQ(pane_value("#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "000");
    EXPECT_EQ(pane_value("#{cursor_flag}"), "1") << "cursor shown";
  }
  int driver_pid() {
    const auto lines = lines_of(log_);
    return lines.empty() ? -1 : std::atoi(lines[0].c_str() + 4);
  }

  static inline int count_ = 0;
  TempDir dir_;
  std::string socket_;
  std::string log_;
};

TEST_F(Terminal, TextScreenCellsShareTheScreenWithPrintfOutput) {
  std::string text;
  ASSERT_TRUE(wait_until(
      [&] {
        text = pane();
        return text.find("SURVEY.ATR") != std::string::npos;
      },
      "the framed title in the pane"));
  std::vector<std::string> rows;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) rows.push_back(line);
  ASSERT_GE(rows.size(), 4u) << text;
  EXPECT_EQ(
      rows[0], "hello from stdout                       \u2554" + [] {
        std::string bar;
        for (int i = 0; i < 18; ++i) bar += "\u2550";
        return bar;
      }() + "\u2557");
  EXPECT_EQ(rows[1], std::string(40, ' ') + "\u2551    SURVEY.ATR    \u2551");
  EXPECT_EQ(rows[3].substr(40, 3), "\u255a");
  // Colours as tmux re-encodes them: 71h is blue (34) on light grey (47), 4Fh bright white
  // (97) on red (41).
  const std::string coloured = pane(true);
  EXPECT_NE(coloured.find("\033[34m\033[47m\u2554"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\033[97m\033[41m SURVEY.ATR "), std::string::npos) << coloured;
}

TEST_F(Terminal, KeysAndMouseArriveAsPcCodesAndTheTerminalIsPutBack) {
  EXPECT_EQ(pane_value("#{mouse_any_flag}#{mouse_sgr_flag}"), "11") << "reporting while polling";
  tmux({"send-keys", "-t", "t", "Up"});
  ASSERT_GE(wait_for_line(log_, "key 0 72"), 0);
  tmux({"send-keys", "-t", "t", "Escape"});
  ASSERT_GE(wait_for_line(log_, "key 27"), 0) << "a lone Esc after its timeout";
  tmux({"send-keys", "-t", "t", "PageDown", "F1", "q"});
  ASSERT_GE(wait_for_line(log_, "key 113"), 0);
  // A left click on column 11, row 6 (1-based), as an SGR report.
  tmux({"send-keys", "-t", "t",  "-H", "1b", "5b", "3c", "30", "3b", "31", "31", "3b",
        "36",        "4d", "1b", "5b", "3c", "30", "3b", "31", "31", "3b", "36", "6d"});
  ASSERT_GE(wait_for_line(log_, "release left 1 at 10 5"), 0);
  std::vector<std::string> keys;
  for (const std::string& l : lines_of(log_)) {
    if (l.rfind("key", 0) == 0) keys.push_back(l);
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{"key 0 72", "key 27", "key 0 81", "key 0 59", "key 113"}));

  tmux({"send-keys", "-t", "t", "x"});
  EXPECT_EQ(status_seen(), "0");
  expect_terminal_back();
  std::string after = pane();
  EXPECT_EQ(after.find_first_not_of("\n "), std::string::npos)
      << "returning to text mode cleared the screen:\n"
      << after;
}

TEST_F(Terminal, FatalSignalsPutTheTerminalBackAndEndWith128PlusTheSignal) {
  for (const int sig : {SIGTERM, SIGQUIT, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    if (sig != SIGTERM) start();
    ASSERT_GT(driver_pid(), 0);
    ASSERT_EQ(kill(driver_pid(), sig), 0);
    EXPECT_EQ(status_seen(), std::to_string(128 + sig));
    expect_terminal_back();
  }
}

// Ctrl-Z with the driver under a wrapper shell, as xvfb-run starts the program: each time
// it stops with the terminal put back, and fg brings it back polling, the text screen
// drawn again over what the shell wrote meanwhile.
TEST_F(Terminal, CtrlZUnderAWrapperStopsAndFgBringsItBackEveryTime) {
  tmux({"kill-server"});
  socket_ = "isocheck-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
  for (const char* f : {"log", "before", "rc"}) std::remove(dir_.file(f).c_str());
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "t", "-x", "100", "-y", "30",
                  "PS1='$ ' bash --norc --noprofile -i"})
                .status,
            0);
  tmux({"send-keys", "-t", "t",
        "stty -a > " + dir_.file("before") + "; sh -c '" WINDOW_DRIVER " text " + log_ +
            "; echo $? > " + dir_.file("rc") + "'",
        "Enter"});
  ASSERT_GE(wait_for_line(log_, "pos 40 12 0"), 0);
  const int pid = driver_pid();
  auto state = [&] {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos ? '?' : stat[close + 2];
  };
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    tmux({"send-keys", "-t", "t", "C-z"});
    ASSERT_TRUE(wait_until([&] { return state() == 'T'; }, "the driver to stop"));
    ASSERT_TRUE(wait_until([&] { return pane().find("Stopped") != std::string::npos; },
                           "the shell to report the stop"));
    const std::string after = dir_.file("after" + std::to_string(round));
    tmux({"send-keys", "-t", "t", "stty -a > " + after + "; clear; fg", "Enter"});
    ASSERT_TRUE(wait_until([&] { return read_file(after).find("speed") != std::string::npos; },
                           "stty's report while stopped"));
    EXPECT_EQ(read_file(after), read_file(dir_.file("before"))) << "modes put back while stopped";
    ASSERT_TRUE(wait_until([&] { return pane().find("SURVEY.ATR") != std::string::npos; },
                           "the text screen drawn again after fg"));
    const int from = static_cast<int>(lines_of(log_).size());
    tmux({"send-keys", "-t", "t", "k"});
    ASSERT_GE(wait_for_line(log_, "key 107", from), 0) << "polling again, keys raw";
  }
  tmux({"send-keys", "-t", "t", "x"});
  EXPECT_EQ(status_seen(), "0");
}

// Output piped (`isocheck | tee log`) with the keys from the terminal: the text screen is
// drawn on the terminal itself, printf output goes down the pipe, and the keys work.
TEST(TerminalPiped, TheTextScreenShowsOnTheTerminalWhenStdoutIsAPipe) {
  std::string why;
  if (!ensure_tools({"tmux"}, {"tmux"}, why)) GTEST_SKIP() << "terminal tests skipped: " << why;
  TempDir dir;
  const std::string socket = "isocheck-piped-" + std::to_string(getpid());
  auto tmux = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
    return run_command(args);
  };
  const std::string log = dir.file("log");
  const std::string script = WINDOW_DRIVER " text " + log + " | cat > " + dir.file("out") +
                             "; echo ${PIPESTATUS[0]} > " + dir.file("rc") + "; sleep 600";
  ASSERT_EQ(
      tmux({"new-session", "-d", "-s", "t", "-x", "100", "-y", "30", "bash", "-c", script}).status,
      0);
  EXPECT_TRUE(wait_until(
      [&] {
        return tmux({"capture-pane", "-p", "-t", "t"}).out.find("SURVEY.ATR") != std::string::npos;
      },
      "the framed title in the pane"));
  ASSERT_GE(wait_for_line(log, "pos 40 12 0"), 0) << "polling began";
  tmux({"send-keys", "-t", "t", "q"});
  EXPECT_GE(wait_for_line(log, "key 113"), 0);
  tmux({"send-keys", "-t", "t", "x"});
  EXPECT_TRUE(wait_until([&] { return read_file(dir.file("rc")) == "0\n"; }, "the driver's end"));
  EXPECT_EQ(read_file(dir.file("out")).find("hello from stdout\n"), 0u)
      << "printf output down the pipe, no escape sequences in it: " << read_file(dir.file("out"));
  EXPECT_EQ(read_file(dir.file("out")).find('\033'), std::string::npos);
  tmux({"kill-server"});
}

// A pipe that closes (or /dev/null) as stdin in text mode: the keys it held are read,
// then the run ends instead of waiting for keys that cannot come.
TEST(TerminalInput, EndOfStandardInputEndsTheRunWithStatus1) {
  TempDir dir;
  for (const std::string& feed : {std::string("printf q |"), std::string("</dev/null")}) {
    SCOPED_TRACE(feed);
    const std::string log = dir.file("log");
    const RunResult r =
        run_command({"bash", "-c",
                     feed.front() == '<' ? WINDOW_DRIVER " text " + log + " " + feed
                                         : feed + " " WINDOW_DRIVER " text " + log});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "isocheck: the chooser and the dialogues need a terminal, and neither standard "
              "input nor output is one: run isocheck from a terminal\n"
              "isocheck: standard input ended: no more keys can come\n");
    const auto lines = lines_of(log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "key 113"), feed[0] == 'p' ? 1 : 0);
  }
}

}  // namespace
