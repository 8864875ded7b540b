// Diagnostics: the prefixes, the texts they add, and when a message ends the shell.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "arrayfunc.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "shell.h"
#include "store_fixture.h"
#include "yoskhist.h"

// The line reader's count of input lines.
extern int line_number;

namespace {

// Each test sets the shell's global state, calls one reporting function and compares the whole
// standard error text with the text expected. The fixture puts those globals back before and after
// each test, so a table row or a single test changes just what it needs. Where a message ends the
// process, the call runs in the child that EXPECT_EXIT starts, and the test checks the exit status
// or signal along with the text. Flags set inside such a block are lost with the child, so the
// parent goes on unaffected.
class Diagnostics : public testing::Test {
protected:
  void SetUp() override {
    shell_name = "/usr/local/bin/yosk";
    interactive_shell = 0;
    interactive = 0;
    zuv_error_format = 0;
    line_number = 0;
    exit_immediately_on_error = 0;
    last_command_exit_value = 0;
  }
  // Resetting here as well keeps exit_immediately_on_error and the line number from leaking into
  // tests that don't use this fixture.
  void TearDown() override { SetUp(); }

  // The callable has to return normally: an exit or exception inside it would skip the call that
  // ends the capture.
  template <class F> static std::string stderr_of(F &&f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
};

using DiagnosticsDeathTest = Diagnostics;

// parser_error as the input unit calls it, with the source's name given here.
void parser_error_in(const char *source, int line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void parser_error_in(const char *source, int line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vparser_error(source, line, format, args);
  va_end(args);
}

TEST_F(Diagnostics, NameForErrorIsTheLastComponentOfTheShellName) {
  struct row {
    const char *shell_name;
    const char *name;
  };
  // The name is what follows the last slash, so "/a/b/" gives an empty name, yet "/" alone stays
  // "/". A leading dash is kept. An empty or null shell name falls back to "yosk".
  const row rows[] = {
      {"/bin/yosk", "yosk"}, {"-yosk", "-yosk"}, {"./sh", "sh"},    {"yosk", "yosk"}, {"/", "/"},
      {"/a/b/", ""},         {"", "yosk"},       {nullptr, "yosk"},
  };
  for (const row &r : rows) {
    shell_name = r.shell_name;
    EXPECT_STREQ(get_name_for_error(), r.name) << (r.shell_name ? r.shell_name : "(null)");
  }
}

TEST_F(Diagnostics, Prefixes) {
  struct row {
    const char *what;
    int interactive_shell;
    int line;
    int zuv;
    // A plain function pointer takes only lambdas without captures, so each row's arguments are
    // written inside its lambda.
    void (*print)();
    const char *expected;
  };
  const row rows[] = {
      {"report_error in a script", 0, 12, 0, [] { report_error("%s: not found", "frob"); },
       "yosk: line 12: frob: not found\n"},
      {"zuv format drops the word", 0, 12, 1, [] { report_error("%s: not found", "frob"); },
       "yosk:12: frob: not found\n"},
      {"no line known", 0, 0, 0, [] { report_error("oops"); }, "yosk: oops\n"},
      {"interactive shell never shows a line", 1, 40, 0, [] { report_error("oops"); },
       "yosk: oops\n"},
      {"internal_error", 0, 5, 0, [] { internal_error("bad %d", 7); }, "yosk: line 5: bad 7\n"},
      {"internal_warning", 0, 3, 0, [] { internal_warning("careful"); },
       "yosk: line 3: warning: careful\n"},
      {"internal_warning interactive", 1, 3, 0, [] { internal_warning("careful"); },
       "yosk: warning: careful\n"},
      {"sys_error has no line", 0, 9, 0,
       [] {
         // errno is set inside the lambda, right before the call, so that starting the capture
         // cannot disturb it.
         errno = ENOMEM;
         sys_error("cannot fork");
       },
       "yosk: cannot fork: Cannot allocate memory\n"},
      {"file_error", 0, 2, 0,
       [] {
         errno = ENOENT;
         file_error("/no/such");
       },
       "yosk: line 2: /no/such: No such file or directory\n"},
      {"unbound variable", 0, 4, 0, [] { err_unboundvar("x"); },
       "yosk: line 4: x: unbound variable\n"},
      {"readonly variable", 0, 0, 0, [] { err_readonly("PPID"); },
       "yosk: PPID: readonly variable\n"},
      {"bad array subscript", 0, 6, 0, [] { err_badarraysub("a[-9]"); },
       "yosk: line 6: a[-9]: bad array subscript\n"},
  };
  // All three globals are assigned for each row, because a value left by the row before would
  // change the prefix.
  for (const row &r : rows) {
    interactive_shell = r.interactive_shell;
    line_number = r.line;
    zuv_error_format = r.zuv;
    EXPECT_EQ(stderr_of(r.print), r.expected) << r.what;
  }
}

TEST_F(Diagnostics, ParserErrorPrefixes) {
  struct row {
    const char *what;
    // This differs from interactive_shell while an interactive shell reads a file: the source and
    // line are then still printed, as the second row shows.
    int interactive;
    int interactive_shell;
    const char *shell_name;
    const char *input_name;
    int zuv;
    int line;
    const char *expected;
  };
  const row rows[] = {
      {"reading interactively", 1, 1, "/bin/yosk", "stdin", 0, 3, "yosk: syntax error near `fi'\n"},
      {"sourced file in an interactive shell", 0, 1, "/bin/yosk", "lib.sh", 0, 3,
       "yosk: lib.sh: line 3: syntax error near `fi'\n"},
      {"same name as the script", 0, 0, "lib.sh", "lib.sh", 0, 12,
       "lib.sh: line 12: syntax error near `fi'\n"},
      {"a different name", 0, 0, "script", "lib.sh", 0, 12,
       "script: lib.sh: line 12: syntax error near `fi'\n"},
      {"zuv format", 0, 0, "lib.sh", "lib.sh", 1, 12, "lib.sh:12: syntax error near `fi'\n"},
      {"zuv format, four fields", 0, 1, "yosk", "lib.sh", 1, 4,
       "yosk: lib.sh:4: syntax error near `fi'\n"},
      {"line printed as given", 0, 0, "lib.sh", "lib.sh", 0, 0,
       "lib.sh: line 0: syntax error near `fi'\n"},
      {"negative line", 0, 0, "yosk", "stdin", 0, -1,
       "yosk: stdin: line -1: syntax error near `fi'\n"},
  };
  for (const row &r : rows) {
    interactive = r.interactive;
    interactive_shell = r.interactive_shell;
    shell_name = r.shell_name;
    zuv_error_format = r.zuv;
    EXPECT_EQ(
        stderr_of([&] { parser_error_in(r.input_name, r.line, "syntax error near `%s'", "fi"); }),
        r.expected)
        << r.what;
  }
}

// The exit status is 2 although the last command's status is 0, whereas report_error would leave
// with 1 in that case.
TEST_F(DiagnosticsDeathTest, ParserErrorUnderSetEExitsTwo) {
  EXPECT_EXIT(
      {
        exit_immediately_on_error = 1;
        last_command_exit_value = 0;
        shell_name = "t.sh";
        parser_error_in("t.sh", 5, "unexpected end of file");
      },
      testing::ExitedWithCode(2), "^t.sh: line 5: unexpected end of file\n$");
}

TEST_F(Diagnostics, EmptyNameStillGetsItsColon) {
  shell_name = "/a/b/";
  EXPECT_EQ(stderr_of([] { report_error("x"); }), ": x\n");
}

// A script is named by the file being sourced, then by $0, before the shell's own name.
TEST_F(Diagnostics, ScriptNameComesFromTheSourceStackThenDollarZero) {
  interactive_shell = 0;
  line_number = 12;
  dollar_vars[0] = "main.sh";
  // Element 0 is the file being sourced, and it wins over the $0 set just before.
  bind_array_variable("YOSK_SOURCE", 0, "lib.sh", 0);
  EXPECT_EQ(stderr_of([] { report_error("x"); }), "lib.sh: line 12: x\n");
  // An empty source name counts as none, so the search moves on to $0.
  bind_array_variable("YOSK_SOURCE", 0, "", 0);
  EXPECT_EQ(stderr_of([] { report_error("x"); }), "main.sh: line 12: x\n");
  // An empty $0, by contrast, is used as it is: the prefix becomes a bare colon and does not fall
  // back to the shell's name.
  dollar_vars[0] = "";
  line_number = 0;
  EXPECT_EQ(stderr_of([] { report_error("x"); }), ": x\n");
  // An interactive shell looks at neither of the two and uses the last component of shell_name.
  interactive_shell = 1;
  EXPECT_EQ(stderr_of([] { report_error("x"); }), "yosk: x\n");
}

TEST_F(Diagnostics, SysErrorReportsErrnoAsItWasOnEntry) {
  // Printing the prefix must not change which system text is shown.
  errno = EACCES;
  EXPECT_EQ(stderr_of([] { sys_error("%s", "open"); }), "yosk: open: Permission denied\n");
}

// Reaching the line after the call is half of the check; the other half is that the message leaves
// the last status at 0.
TEST_F(Diagnostics, ReportErrorReturnsWithoutSetE) {
  last_command_exit_value = 0;
  stderr_of([] { report_error("x"); });
  EXPECT_EQ(last_command_exit_value, 0);
}

TEST_F(Diagnostics, CommandErrstrReadsUnknownCodesAsZero) {
  EXPECT_STREQ(command_errstr(CE_UNKNOWN), "unknown command error");
  EXPECT_STREQ(command_errstr(CE_BAD_TYPE), "bad command type");
  EXPECT_STREQ(command_errstr(CE_BAD_CONNECTOR), "bad connector");
  EXPECT_STREQ(command_errstr(CE_BAD_JUMP), "bad jump");
  // Neither 7 nor -1 is a known code, and both give the text of CE_UNKNOWN.
  EXPECT_STREQ(command_errstr(7), "unknown command error");
  EXPECT_STREQ(command_errstr(-1), "unknown command error");
}

TEST_F(DiagnosticsDeathTest, ErrexitLeavesWithTheStatus) {
  struct row {
    int last_status;
    int exit_status;
  };
  // A last status of 0 is turned into 1, so that an error never ends the shell with success; 5 is
  // passed on unchanged.
  for (row r : {row{0, 1}, row{5, 5}}) {
    EXPECT_EXIT(
        {
          exit_immediately_on_error = 1;
          last_command_exit_value = r.last_status;
          line_number = 8;
          report_error("failed");
        },
        testing::ExitedWithCode(r.exit_status), "^yosk: line 8: failed\n$");
  }
  // The line is still 0 in this child, so the prefix has no line part, and the last status of 0
  // again becomes 1.
  EXPECT_EXIT(
      {
        exit_immediately_on_error = 1;
        errno = ENOENT;
        file_error("f");
      },
      testing::ExitedWithCode(1), "^yosk: f: No such file or directory\n$");
}

TEST_F(DiagnosticsDeathTest, FatalErrorExitsTwoWithoutALine) {
  EXPECT_EXIT(
      {
        line_number = 30;
        fatal_error("%s: out of %s", "xmalloc", "luck");
      },
      testing::ExitedWithCode(2), "^yosk: xmalloc: out of luck\n$");
}

// These messages begin with the name the caller passes, not with the shell's. The pattern ends
// right after the dots because no newline follows "Aborting...".
TEST_F(DiagnosticsDeathTest, CommandErrorAborts) {
  EXPECT_EXIT(command_error("reader_loop", CE_BAD_JUMP, 9, 0), testing::KilledBySignal(SIGABRT),
              "^reader_loop: bad jump: 9\nAborting...$");
  // An unknown code still prints the extra number, here 3, after its text.
  EXPECT_EXIT(command_error("print_command", 7, 3), testing::KilledBySignal(SIGABRT),
              "^print_command: unknown command error: 3\nAborting...$");
  EXPECT_EXIT(programming_error("lost %s", "track"), testing::KilledBySignal(SIGABRT),
              "^lost track\nAborting...$");
  // While lines are remembered, the report names the last one (none yet here).
  EXPECT_EXIT(
      {
        remember_on_history = 1;
        command_error("print_command", 7, 3);
      },
      testing::KilledBySignal(SIGABRT),
      "^print_command: unknown command error: 3\nlast command: \\(null\\)\nAborting...$");
}

} // namespace
