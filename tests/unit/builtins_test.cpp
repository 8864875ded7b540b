// The builtin table's lookups, the builtins' option scanner, their messages, and the control
// and small builtins run directly.
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "execute_cmd.h"
#include "jobs.h"
#include "make_cmd.h"
#include "shell.h"
#include "sig.h"
#include "store_fixture.h"
#include "temp_dir.h"

namespace {

// Builds the list from the last word to the first, as each node needs the rest of the list when it
// is made; no reversal is needed.
std::unique_ptr<word_list> words(const std::vector<std::string> &ws) {
  std::unique_ptr<word_list> head;
  for (auto it = ws.rbegin(); it != ws.rend(); ++it)
    head = make_word_list(make_bare_word(*it), std::move(head));
  return head;
}

// Fixture for running builtins directly in the test process. Builtins talk through globals such as
// loop_level, breaking and returning, so tests set these by hand to stand for a loop or a
// function, and TearDown puts them back.
class BuiltinTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Tests point this_command_name at literals and strings of their own, so the earlier pointer
    // is kept for TearDown.
    saved_name_ = this_command_name;
    // Most expected messages here have no line number; the test of the message prefix switches
    // this off to cover the other form.
    interactive_shell = 1;
  }
  void TearDown() override {
    loop_level = breaking = continuing = 0;
    return_catch_flag = return_catch_value = returning = 0;
    xpg_echo = 0;
    this_command_name = saved_name_;
    interactive_shell = 0;
    StoreTest::TearDown();
  }

  // Runs a builtin by name with stdout into a file; its output, its status in *status.
  std::string run(const std::string &name, const std::vector<std::string> &args, int *status) {
    sh_builtin_func_t f = find_shell_builtin(name);
    // An EXPECT, since a fatal check cannot be used in a function that returns a value. A missing
    // builtin therefore goes on and reports status -1.
    EXPECT_NE(f, nullptr) << name;
    this_command_name = name.c_str();
    // Output buffered earlier has to leave before descriptor 1 is switched, or it would end up in
    // the builtin's file.
    std::fflush(stdout);
    int saved = dup(1);
    std::string path = dir_ / "out";
    // Truncated on each run, so a second run in one test returns its own output only.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    auto list = words(args);
    *status = f ? f(list.get()) : -1;
    // The builtin's output must reach the file before descriptor 1 is put back, and before the
    // file is read.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  temp_dir dir_;
  const char *saved_name_ = nullptr;
};

TEST_F(BuiltinTest, LookupsFindEnabledRowsAndNeverHelpTopics) {
  EXPECT_EQ(find_shell_builtin(":"), colon_builtin);
  // The names true and : share one function, so a function pointer does not tell which name was
  // used.
  EXPECT_EQ(find_shell_builtin("true"), colon_builtin);
  EXPECT_EQ(find_shell_builtin("false"), false_builtin);
  EXPECT_EQ(find_shell_builtin("nosuch"), nullptr);
  // A failed lookup also clears the remembered row.
  EXPECT_EQ(current_builtin, nullptr);
  EXPECT_EQ(find_special_builtin("break"), break_builtin);
  EXPECT_EQ(find_special_builtin("echo"), nullptr);
  ASSERT_NE(current_builtin, nullptr) << "the row is remembered even when it is not special";
  EXPECT_STREQ(current_builtin->name, "echo");
  for (int i = 1; i < num_shell_builtins; i++)
    EXPECT_LT(shell_builtin_compare(shell_builtins[i - 1], shell_builtins[i]), 0);
}

TEST_F(BuiltinTest, DisabledRowsAreFoundOnlyByBuiltinAddress) {
  shell_builtin *row = builtin_address_internal("echo", 0);
  ASSERT_NE(row, nullptr);
  row->flags &= ~BI_ENABLED;
  // A disabled builtin is hidden from the normal lookup, while builtin_address still returns its
  // function.
  EXPECT_EQ(find_shell_builtin("echo"), nullptr);
  EXPECT_EQ(builtin_address("echo"), echo_builtin);
  // The table is shared by all tests of the process, so the flag is put back.
  row->flags |= BI_ENABLED;
}

struct getopt_case {
  // In the cases below a colon after a letter demands an argument, a semicolon makes it optional,
  // and a leading plus sign lets options start with + as well.
  const char *opts;
  std::vector<std::string> args;
  std::string expect; // letters returned, with [arg] after an option's argument, '?' for errors
  std::string rest;   // the first operand, "" for none
  std::string errors;
};

class GetoptTest : public BuiltinTest, public testing::WithParamInterface<getopt_case> {};

TEST_P(GetoptTest, Scans) {
  const getopt_case &c = GetParam();
  this_command_name = "cmd";
  auto list = words(c.args);
  // The scanner keeps its place in globals between calls, so a new list needs a reset first.
  reset_internal_getopt();
  std::string got;
  testing::internal::CaptureStderr();
  int opt;
  while ((opt = internal_getopt(list.get(), c.opts)) != -1) {
    got += static_cast<char>(opt);
    // Null when the option had no argument, which is how "o" and "o[x]" differ in the result.
    if (list_optarg)
      got += std::string("[") + list_optarg + "]";
    if (opt == '?')
      break;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, c.expect);
  // loptend is the first word that was not scanned, or null. After an error it is expected to be
  // null even with words left over, as in the "-Lz d" case.
  EXPECT_EQ(loptend ? loptend->word->text : std::string(), c.rest);
  EXPECT_EQ(err, c.errors);
}

// A lone - is an operand and ends the scan, while -- is skipped. A required argument takes the
// next word even if it looks like an option, so "-p -r" gives p[-r]. An optional one does not, so
// "-o -o x" gives o and then o[x], though a lone - is accepted as its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetoptTest,
    testing::Values(getopt_case{"eLP@", {"-", "x"}, "", "-", ""},
                    getopt_case{"eLP@", {"-L", "-", "x"}, "L", "-", ""},
                    getopt_case{"+acfgilnprtuxAF", {"--", "-x"}, "", "-x", ""},
                    getopt_case{"+acfgilnprtuxAF", {"+x", "-a", "n"}, "xa", "n", ""},
                    getopt_case{"ersa:d:i:n:p:t:u:N:", {"-pPROMPT", "v"}, "p[PROMPT]", "v", ""},
                    getopt_case{"ersa:d:i:n:p:t:u:N:", {"-p", "-r", "v"}, "p[-r]", "v", ""},
                    getopt_case{"ersa:d:i:n:p:t:u:N:",
                                {"-r", "-p"},
                                "r?",
                                "",
                                "yosk: cmd: -p: option requires an argument\n"},
                    getopt_case{"o;", {"-o"}, "o", "", ""},
                    getopt_case{"o;", {"-o", "-o", "x"}, "oo[x]", "", ""},
                    getopt_case{"o;", {"-o", "-"}, "o[-]", "", ""},
                    getopt_case{"LP", {"+L", "x"}, "", "+L", ""},
                    getopt_case{"LP", {"-:"}, "?", "", "yosk: cmd: -:: invalid option\n"},
                    getopt_case{"eLP@", {"-Lz", "d"}, "L?", "", "yosk: cmd: -z: invalid option\n"},
                    getopt_case{"ab", {"-ab", "--", "-a"}, "ab", "-a", ""}));

TEST_F(BuiltinTest, MessagesCarryThePrefixAndUsageTheSynopsis) {
  this_command_name = "break";
  interactive_shell = 0;
  testing::internal::CaptureStderr();
  // The prefix of the number selects the wording: a leading 0 means octal, 0x means hex, and the
  // rest are plain numbers.
  sh_invalidnum("09");
  sh_invalidnum("0xg");
  sh_invalidnum("12a");
  sh_erange(nullptr, nullptr);
  // The lookup makes break the current builtin, and that is where builtin_usage gets its synopsis
  // from.
  find_shell_builtin("break");
  builtin_usage();
  std::string err = testing::internal::GetCapturedStderr();
  int n = executing_line_number();
  // The prefix has a line number only when one is known, so the expected text follows
  // executing_line_number. The usage line starts with the builtin's name and not with the shell's.
  std::string line = n > 0 ? "yosk: line " + std::to_string(n) + ": break: " : "yosk: break: ";
  EXPECT_EQ(err, line + "09: invalid octal number\n" + line + "0xg: invalid hex number\n" + line +
                     "12a: invalid number\n" + line + "argument out of range\n" +
                     "break: usage: break [n]\n");
}

TEST_F(BuiltinTest, ReadOctalAndExitStatuses) {
  // 0777 is 7*64+7*8+7 = 511, the largest value accepted; 1000 would be 512. A digit 8 and an
  // empty string are refused as well.
  EXPECT_EQ(read_octal("0777"), 511);
  EXPECT_EQ(read_octal("1000"), -1);
  EXPECT_EQ(read_octal("8"), -1);
  EXPECT_EQ(read_octal(""), -1);
  auto l = words({"256"});
  // Statuses keep their low eight bits, so 256 becomes 0 and -1 becomes 255. The -- is needed to
  // pass -1 as an operand.
  EXPECT_EQ(get_exitstat(l.get()), 0);
  l = words({"--", "-1"});
  EXPECT_EQ(get_exitstat(l.get()), 255);
  last_command_exit_value = 7;
  // Without an argument the status of the last command is used.
  EXPECT_EQ(get_exitstat(nullptr), 7);
  testing::internal::CaptureStderr();
  l = words({""});
  // A word that is not a number gives status 2 and a message instead of an exception.
  EXPECT_EQ(get_exitstat(l.get()), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("`': numeric argument required"),
            std::string::npos);
}

TEST_F(BuiltinTest, TooManyArgumentsDropsTheCommand) {
  this_command_name = "exit";
  auto l = words({"1", "2"});
  testing::internal::CaptureStderr();
  int code = 0;
  try {
    // A second operand is treated more severely than a bad number: the call does not return but
    // unwinds to the top level.
    get_exitstat(l.get());
  } catch (const top_level_unwind &j) {
    code = j.code;
  }
  EXPECT_EQ(code, TL_DROP_COMMAND);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("exit: too many arguments"),
            std::string::npos);
}

struct echo_case {
  std::vector<std::string> args;
  std::string out;
};

class EchoTest : public BuiltinTest, public testing::WithParamInterface<echo_case> {};

TEST_P(EchoTest, Prints) {
  int status;
  EXPECT_EQ(run("echo", GetParam().args, &status), GetParam().out);
  EXPECT_EQ(status, 0);
}

// An unknown option and -- are printed as ordinary words. The escape \c ends all output, so b and
// the newline are lost. Of -e and -E the last one counts. \0101 is octal 101, or 65, the letter A.
// The last case gives its length, because the output contains a NUL at which a C string would end.
INSTANTIATE_TEST_SUITE_P(Cases, EchoTest,
                         testing::Values(echo_case{{"a", "b"}, "a b\n"}, echo_case{{}, "\n"},
                                         echo_case{{"-n", "-e", "a\\c", "b"}, "a"},
                                         echo_case{{"-x", "y"}, "-x y\n"}, echo_case{{"-"}, "-\n"},
                                         echo_case{{"--"}, "--\n"}, echo_case{{"-ne"}, ""},
                                         echo_case{{"-e", "a\\tb\\0101\\n"}, "a\tbA\n\n"},
                                         echo_case{{"-eE", "a\\tb"}, "a\\tb\n"},
                                         echo_case{{"-e", "x\\0y"}, std::string("x\0y\n", 4)}));

TEST_F(BuiltinTest, XpgEchoInterpretsEscapesAndInPosixModeTakesNoOptions) {
  int status;
  xpg_echo = 1;
  EXPECT_EQ(run("echo", {"a\\tb"}, &status), "a\tb\n");
  // With xpg_echo on, escapes work without -e; posix mode on top of that makes -n an ordinary
  // word.
  posixly_correct = 1;
  EXPECT_EQ(run("echo", {"-n", "x"}, &status), "-n x\n");
}

TEST_F(BuiltinTest, EchoReportsAWriteError) {
  int status;
  this_command_name = "echo";
  std::fflush(stdout);
  int saved = dup(1);
  // On Linux every write to this device fails for lack of space. Since stdio buffers, the builtin
  // can report the error only if it flushes before it returns.
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  dup2(fd, 1);
  close(fd);
  auto l = words({"x"});
  testing::internal::CaptureStderr();
  status = echo_builtin(l.get());
  std::string err = testing::internal::GetCapturedStderr();
  // Standard output is put back before the checks, so their own reports can be seen.
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("echo: write error: No space left on device"), std::string::npos) << err;
}

TEST_F(BuiltinTest, BreakAndContinueCountLoops) {
  int status;
  testing::internal::CaptureStderr();
  // Outside a loop break complains but still succeeds with status 0; posix mode below drops the
  // message too.
  run("break", {}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "break: only meaningful in a `for', `while', or `until' loop"),
            std::string::npos);
  posixly_correct = 1;
  testing::internal::CaptureStderr();
  run("continue", {}, &status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  posixly_correct = 0;

  loop_level = 2;
  // A count above the loop depth is cut down to it: 5 inside two loops sets breaking to 2.
  run("break", {"5"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(breaking, 2);
  breaking = 0;
  run("continue", {}, &status);
  EXPECT_EQ(continuing, 1);
  continuing = 0;
  testing::internal::CaptureStderr();
  run("break", {"0"}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(breaking, 2) << "a count below 1 leaves every loop";
  EXPECT_NE(testing::internal::GetCapturedStderr().find("break: 0: loop count out of range"),
            std::string::npos);
}

TEST_F(BuiltinTest, ReturnRaisesThePendingReturnFlag) {
  int status;
  testing::internal::CaptureStderr();
  // Without return_catch_flag there is nothing to return from, so the call fails and no return is
  // left pending.
  run("return", {"3"}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(returning, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "can only `return' from a function or sourced script"),
            std::string::npos);
  return_catch_flag = 1;
  run("return", {"300"}, &status);
  // The value is cut to eight bits: 300-256 = 44.
  EXPECT_EQ(return_catch_value, 44);
  EXPECT_EQ(returning, 1);
  returning = 0;
  last_command_exit_value = 5;
  // Without an argument return passes on the last exit status.
  run("return", {}, &status);
  EXPECT_EQ(return_catch_value, 5);
}

TEST_F(BuiltinTest, ColonTrueAndFalse) {
  int status;
  run(":", {"-x", "ignored"}, &status);
  EXPECT_EQ(status, 0);
  run("true", {}, &status);
  EXPECT_EQ(status, 0);
  run("false", {}, &status);
  EXPECT_EQ(status, 1);
}

} // namespace

namespace {

// A job table of three slots: two stopped jobs running vi, and a running pipeline whose second
// process runs VIEW.
class JobSpecTest : public BuiltinTest {
protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // Slots count from 0 while job specifications count from 1, so "%2" means slot 1.
    jobs = std::make_unique<std::unique_ptr<job>[]>(3);
    js.job_slots = 3;
    add(0, JS_STOPPED, {"vi a"});
    add(1, JS_RUNNING, {"make", "cat VIEW"});
    add(2, JS_STOPPED, {"vi b"});
    // Slot 2 is the job that % and %+ name, and slot 0 the one for %-.
    js.current = 2;
    js.previous = 0;
  }
  void TearDown() override {
    jobs.reset();
    // The counts are reset along with the table, so nothing goes on looking for three slots that
    // are gone.
    js = job_stats();
    BuiltinTest::TearDown();
  }
  // Puts a job with one process for each command into slot i. The list must not be empty, as the
  // last process is used after the loop.
  void add(int i, int state, const std::vector<std::string> &commands) {
    jobs[i] = std::make_unique<job>();
    jobs[i]->state = state;
    process *first = nullptr, *last = nullptr;
    for (const std::string &c : commands) {
      process *p = new process;
      p->command = c;
      if (!first)
        first = p;
      else
        last->next = p;
      last = p;
    }
    // Closes the processes into a ring, which is how a job holds its pipeline; a single process
    // points to itself.
    last->next = first;
    jobs[i]->processes = first;
  }
  int spec(const std::string &w) { return get_job_spec(words({w}).get()); }
};

TEST_F(JobSpecTest, SpecificationsNameJobs) {
  // No word at all means the current job.
  EXPECT_EQ(get_job_spec(nullptr), 2);
  for (const char *w : {"%", "%%", "%+", "+"})
    EXPECT_EQ(spec(w), 2) << w;
  EXPECT_EQ(spec("%-"), 0);
  EXPECT_EQ(spec("-"), 0);
  EXPECT_EQ(spec("%2"), 1);
  // Numbers outside 1 to 3 give -1, the same answer as for a name that matches nothing.
  EXPECT_EQ(spec("%0"), -1);
  EXPECT_EQ(spec("%4"), -1);
  EXPECT_EQ(spec(""), -1);
  EXPECT_EQ(spec("%ma"), 1);
  EXPECT_EQ(spec("%?view"), 1) << "a later process matches, case ignored";
  EXPECT_EQ(spec("%nothing"), -1);
  // Both vi jobs match and the higher slot wins, so the search runs downwards from the last slot.
  EXPECT_EQ(get_job_by_name("vi", JN_FIRST_MATCH), 2);
  // The given text may be longer than the job's command: "vi a x" begins with "vi a", the command
  // in slot 0.
  EXPECT_EQ(get_job_by_name("vi a x", JN_WHOLE_COMMAND), 0);
  // The only job starting with m is running, so a search limited to stopped jobs finds none.
  EXPECT_EQ(get_job_by_name("m", JN_STOPPED_ONLY), -1);
  this_command_name = "fg";
  this_shell_builtin = colon_builtin;
  testing::internal::CaptureStderr();
  // A name that fits two jobs gives -2 and a message, so callers can tell it from the -1 of no
  // match.
  EXPECT_EQ(spec("%vi"), -2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yosk: fg: vi: ambiguous job spec\n");
  // The fixtures here do not put this pointer back, so the test clears it.
  this_shell_builtin = nullptr;
}

} // namespace

namespace {

TEST_F(BuiltinTest, NoOptionsSkipsADoubleMinusAndRefusesOptions) {
  this_command_name = "eval";
  // Makes eval the current builtin, so that the usage line printed for a bad option shows its
  // synopsis.
  find_shell_builtin("eval");
  auto l = words({"--", "-x"});
  EXPECT_EQ(no_options(l.get()), 0);
  ASSERT_NE(loptend, nullptr);
  // The -x behind -- is an operand, left in loptend for the builtin to use.
  EXPECT_EQ(loptend->word->text, "-x");
  l = words({"-x"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(no_options(l.get()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "yosk: eval: -x: invalid option\neval: usage: eval [arg ...]\n");
}

TEST_F(BuiltinTest, RememberArgsReplacesTheParametersAndSaysWhoDid) {
  auto l = words({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
  // The first nine words go to dollar_vars and the rest to rest_of_args, so 10 and 11 make up that
  // list.
  remember_args(l.get(), 1);
  EXPECT_EQ(dollar_vars[9], std::optional<std::string>("9"));
  ASSERT_NE(rest_of_args, nullptr);
  EXPECT_EQ(rest_of_args->next->word->text, "11");
  EXPECT_EQ(dollar_vars_changed(), 0x1);
  // A nonzero context stands for being inside a function. The change is recorded in another bit
  // and the earlier one stays, so 0x1 becomes 0x3 until the flags are reset.
  variable_context = 1;
  l = words({"a"});
  remember_args(l.get(), 1);
  variable_context = 0;
  EXPECT_EQ(dollar_vars[1], std::optional<std::string>("a"));
  // The new list is shorter, so the old parameters beyond it have to go, rest_of_args included.
  EXPECT_FALSE(dollar_vars[2]);
  EXPECT_EQ(rest_of_args, nullptr);
  EXPECT_EQ(dollar_vars_changed(), 0x3);
  set_dollar_vars_unchanged();
  EXPECT_EQ(dollar_vars_changed(), 0);
  int argc;
  this_command_name = "test";
  l = words({"x", "y"});
  // The command name becomes argv[0], which makes two words count as 3, and a null pointer ends
  // the vector as for main.
  std::vector<char *> argv = make_builtin_argv(l.get(), &argc);
  EXPECT_EQ(argc, 3);
  EXPECT_STREQ(argv[0], "test");
  EXPECT_STREQ(argv[2], "y");
  EXPECT_EQ(argv[3], nullptr);
}

TEST_F(BuiltinTest, NumericArgumentsByFatalMode) {
  this_command_name = "shift";
  std::intmax_t n;
  auto l = words({"--", "3"});
  EXPECT_EQ(get_numeric_arg(l.get(), 0, &n), 1);
  EXPECT_EQ(n, 3);
  // A missing argument counts as 1 and is a success.
  EXPECT_EQ(get_numeric_arg(nullptr, 0, &n), 1);
  EXPECT_EQ(n, 1);
  l = words({"x"});
  testing::internal::CaptureStderr();
  // Mode 0 prints the message and returns 0, leaving the caller to stop.
  EXPECT_EQ(get_numeric_arg(l.get(), 0, &n), 0);
  int code = 0;
  try {
    // Mode 2 prints the same message but throws to drop the whole command, hence the two equal
    // lines in the capture.
    get_numeric_arg(l.get(), 2, &n);
  } catch (const top_level_unwind &j) {
    code = j.code;
  }
  EXPECT_EQ(code, TL_DROP_COMMAND);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "yosk: shift: x: numeric argument required\nyosk: shift: x: numeric argument required\n");
}

} // namespace
