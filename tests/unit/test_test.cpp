// Conditional expressions: the argument-count rules and the general grammar of test and [,
// their messages, the file, string, integer, variable and option primaries, and the flags
// the [[ ]] command gives binary_test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "arrayfunc.h"
#include "builtins/common.h"
#include "command.h"
#include "execute_cmd.h"
#include "flags.h"
#include "locale_guard.h"
#include "shell.h"
#include "store_fixture.h"
#include "subst.h"
#include "temp_dir.h"
#include "test.h"
#include "variables.h"

namespace {

// Messages are prefixed by "yosk: " and the command's name; the shared reset puts these back.
class TestCommand : public StoreTest {
protected:
  // Tests that call unary_test or binary_test directly bypass run(), so the command name set here
  // is the one their messages carry, as in "yosk: test: x: integer expression expected".
  void SetUp() override {
    shell_name = "yosk";
    interactive_shell = 1;
    this_command_name = "test";
  }
  // Not among the switches the shared reset knows.
  void TearDown() override { pipefail_opt = 0; }

  // The status of test (or [ when words begin with it), with what it printed.
  static int run(std::vector<std::string> words, std::string *err = nullptr) {
    // argv holds the command's name first, because test_command takes the whole word list with its
    // count.
    string_vector argv;
    // The name is added only when words does not already begin with "[": run({}) passes the single
    // word test, while {"[", "x", "]"} goes through unchanged.
    if (words.empty() || words[0] != "[")
      argv.push_back("test");
    // words is this function's own copy, so its strings can be moved out without emptying the
    // caller's table.
    for (auto &w : words)
      argv.push_back(std::move(w));
    // Error messages name the command that was run, so this has to match argv[0] before the call.
    this_command_name = argv[0] == "[" ? "[" : "test";
    // The capture surrounds just this one call and must be ended before another starts, since
    // gtest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    int status = test_command(static_cast<int>(argv.size()), argv);
    std::string printed = testing::internal::GetCapturedStderr();
    // A caller that passes no err expects silence: a stray message then fails the test even when
    // the status is right.
    if (err)
      *err = printed;
    else
      EXPECT_EQ(printed, "");
    return status;
  }
};

// The words go to run() as they stand, so a row that starts with "[" exercises that command and
// the others exercise test.
struct grammar_case {
  std::vector<std::string> words;
  // Exit status: 0 for true, 1 for false, 2 for a usage or operand error.
  int status;
  const char *message; // null: nothing printed
};

// With few operands their number decides how a word is read. {"-a", "-a", "-a"} is two non-empty
// strings joined by the middle word, so it is true, and {"=", "=", "="} compares "=" with itself.
// {"-z"} alone is just a non-empty string.
TEST_F(TestCommand, ArgumentCountsAndGrammar) {
  // In the general grammar -a binds tighter than -o: {"x", "-o", "", "-a", ""} is x or ("" and
  // ""), which is true, while reading it left to right would give false. A ! covers only the
  // primary after it. Integers run to both ends of the 64-bit range, and a longer one is refused
  // as no integer instead of wrapping. For the string order, "B" is byte 66 and "a" is 97, so "B"
  // > "a" is false.
  const grammar_case cases[] = {
      {{}, 1, nullptr},
      {{"["}, 2, "yosk: [: missing `]'\n"},
      {{"[", "]"}, 1, nullptr},
      {{"[", "x", "]"}, 0, nullptr},
      {{"[", "x", "y"}, 2, "yosk: [: missing `]'\n"},
      {{"[", "a", "=", "a", "]"}, 0, nullptr},
      // One operand: true when it is not empty, operators included.
      {{"-z"}, 0, nullptr},
      {{"-n"}, 0, nullptr},
      {{"!"}, 0, nullptr},
      {{"("}, 0, nullptr},
      {{""}, 1, nullptr},
      // Two.
      {{"!", ""}, 0, nullptr},
      {{"!", "x"}, 1, nullptr},
      {{"-z", ""}, 0, nullptr},
      {{"-n", ""}, 1, nullptr},
      {{"x", "y"}, 2, "yosk: test: x: unary operator expected\n"},
      {{"-q", "y"}, 2, "yosk: test: -q: unary operator expected\n"},
      // Three.
      {{"!", "-z", ""}, 1, nullptr},
      {{"!", "!", "x"}, 0, nullptr},
      {{"a", "=", "a"}, 0, nullptr},
      {{"a", "!=", "a"}, 1, nullptr},
      {{"(", "a", ")"}, 0, nullptr},
      {{"(", "", ")"}, 1, nullptr},
      {{"-a", "-a", "-a"}, 0, nullptr},
      {{"", "-o", "x"}, 0, nullptr},
      {{"", "-a", "x"}, 1, nullptr},
      {{"=", "=", "="}, 0, nullptr},
      {{"a", "b", "c"}, 2, "yosk: test: b: binary operator expected\n"},
      // Four.
      {{"!", "a", "=", "b"}, 0, nullptr},
      {{"!", "a", "=", "a"}, 1, nullptr},
      {{"a", "-a", "b", "c"}, 2, "yosk: test: too many arguments\n"},
      // The general grammar.
      {{"a", "=", "b", "-o", "c", "=", "c"}, 0, nullptr},
      {{"a", "=", "a", "-a", "c", "=", "d"}, 1, nullptr},
      {{"x", "-o", "", "-a", ""}, 0, nullptr},
      {{"", "-a", "x", "-o", "x"}, 0, nullptr},
      {{"x", "-a", "-", "-a", "y"}, 0, nullptr},
      {{"!", "!", "!", "", "-a", "x"}, 0, nullptr},
      {{"(", "a", "=", "b", ")", "-o", "x"}, 0, nullptr},
      {{"(", "(", "x", ")", ")", "-a", "y"}, 0, nullptr},
      {{"!", "(", "x", "-a", "", ")", "-a", "y"}, 0, nullptr},
      {{"x", "-a", "(", "y"}, 2, "yosk: test: `)' expected\n"},
      {{"x", "-a", "(", "y", "z"}, 2, "yosk: test: `)' expected, found z\n"},
      {{"x", "-a", "x", "-a", "("}, 2, "yosk: test: argument expected\n"},
      {{"x", "-a", "x", "-a", "!"}, 2, "yosk: test: argument expected\n"},
      {{"x", "-a", "x", "-a", "-z"}, 2, "yosk: test: argument expected\n"},
      {{"x", "-a", "x", "-o"}, 2, "yosk: test: argument expected\n"},
      {{"x", "-a", "-q", "y"}, 2, "yosk: test: -q: unary operator expected\n"},
      {{"x", "-a", "y", "z", "w"}, 2, "yosk: test: too many arguments\n"},
      // Integer comparisons.
      {{"1", "-eq", "01"}, 0, nullptr},
      {{" 3 ", "-gt", "2"}, 0, nullptr},
      {{"-5", "-lt", "+2"}, 0, nullptr},
      {{"2", "-le", "2", "-a", "2", "-ge", "3"}, 1, nullptr},
      {{"9223372036854775807", "-gt", "-9223372036854775808"}, 0, nullptr},
      {{"1.5", "-eq", "1"}, 2, "yosk: test: 1.5: integer expression expected\n"},
      {{"1", "-ne", "x"}, 2, "yosk: test: x: integer expression expected\n"},
      {{"99999999999999999999", "-eq", "1"},
       2,
       "yosk: test: 99999999999999999999: integer expression expected\n"},
      // String order is byte order for test.
      {{"b", "<", "a"}, 1, nullptr},
      {{"a", "<", "b"}, 0, nullptr},
      {{"B", ">", "a"}, 1, nullptr},
      // Patterns are not patterns for test.
      {{"abc", "=", "a*"}, 1, nullptr},
      {{"a*", "==", "a*"}, 0, nullptr},
  };
  for (const grammar_case &c : cases) {
    std::string err;
    std::string shown;
    // Quoting each word keeps an empty operand visible in the failure text, as in '' '-a' 'x'.
    for (const auto &w : c.words)
      shown += "'" + w + "' ";
    // Passing err turns off the silence check in run(), so the text can be compared here for every
    // row.
    EXPECT_EQ(run(c.words, &err), c.status) << shown;
    // A null message is compared as the empty string, so a row expected to be silent fails if
    // anything is printed.
    EXPECT_EQ(err, c.message ? c.message : "") << shown;
  }
}

TEST_F(TestCommand, TerminalTestTakesAnOptionalDescriptor) {
  // An open descriptor that is not a terminal, so that a false -t cannot be blamed on a closed
  // one.
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::string n = std::to_string(fd);
  // A single operand is only checked for being non-empty, so this is true whatever standard output
  // is.
  EXPECT_EQ(run({"-t"}), 0);
  EXPECT_EQ(run({"-t", n}), 1);
  EXPECT_EQ(run({"x", "-a", "-t", n}), 1);
  // An operand that is no number is not taken: it is read as what follows.
  EXPECT_EQ(run({"-t", "-a", "x", "-a", "y"}), 1);
  // The final y is true by itself, so the status is 0 whatever -t gives for the words before it.
  EXPECT_EQ(run({"-t", "-a", "x", "-o", "y"}), 0);
  std::string err;
  // Since x is no number, -t does not consume it, and it remains as a word that no operator
  // accounts for.
  EXPECT_EQ(run({"x", "-a", "-t", "x"}, &err), 2);
  EXPECT_EQ(err, "yosk: test: too many arguments\n");
  // A final -t tests standard output.
  EXPECT_EQ(run({"x", "-a", "x", "-a", "-t"}), isatty(1) ? 0 : 1);
  // A pseudo-terminal supplies a descriptor for which -t is true. O_NOCTTY keeps it from becoming
  // the controlling terminal of the test process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // The slave side can be opened only after grantpt and unlockpt have succeeded. Where no
  // pseudo-terminal is to be had, these checks are left out.
  if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    EXPECT_EQ(run({"-t", std::to_string(slave)}), 0);
    // Blanks around the number are accepted, as they are for the integer comparisons.
    EXPECT_EQ(unary_test("-t", " " + std::to_string(slave) + " "), 1);
    close(slave);
  }
  // Closed outside the block above, because posix_openpt may succeed and a later step fail.
  if (master >= 0)
    close(master);
  // A number too large for an int, like the negative one below, makes the test false and is not
  // narrowed to some other descriptor.
  EXPECT_EQ(unary_test("-t", "99999999999"), 0);
  EXPECT_EQ(unary_test("-t", "-1"), 0);
  close(fd);
}

// Builds one object of each kind in a fresh directory, then asks the operators about them through
// unary_test.
TEST_F(TestCommand, FileTests) {
  temp_dir t;
  const std::string file = t.file("f", "data");
  const std::string empty = t.file("e", "");
  const std::string dir = t.path() + "/d";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // With this link -f, which follows it to the regular file, can be told from -h, which looks at
  // the link itself.
  const std::string link = t.path() + "/l";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  // The target is never created. -L still finds the link, while -e follows it and finds nothing.
  const std::string dangling = t.path() + "/dl";
  ASSERT_EQ(symlink((t.path() + "/none").c_str(), dangling.c_str()), 0);
  const std::string fifo = t.path() + "/p";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string exe = t.file("x", "#!/bin/sh\n");
  // The leading 4 is the set-user-ID bit for -u, and the execute bits serve -x.
  ASSERT_EQ(chmod(exe.c_str(), 04755), 0);
  // The leading 2 is the set-group-ID bit for -g. The same directory lacks the sticky bit, which
  // makes it the false case for -k.
  ASSERT_EQ(chmod(dir.c_str(), 02755), 0);
  const std::string sticky = t.path() + "/s";
  ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
  // The umask cuts the mode given to mkdir but not the one given to chmod, so the exact bits are
  // set in a second step.
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  // This path must stay absent: it serves as the missing file here and is also what the dangling
  // link points to.
  const std::string none = t.path() + "/none";

  struct row {
    const char *op;
    std::string arg;
    // The result of unary_test, 1 for true and 0 for false, which is the reverse of the exit
    // status run() returns.
    int expected;
  };
  // An empty name is no file, so -e and -h are false for it, and an unknown operator such as -q
  // gives 0 as well.
  const row rows[] = {
      {"-e", file, 1},        {"-a", dir, 1},      {"-e", none, 0},   {"-e", "", 0},
      {"-f", file, 1},        {"-f", dir, 0},      {"-f", link, 1},   {"-d", dir, 1},
      {"-d", file, 0},        {"-s", file, 1},     {"-s", empty, 0},  {"-s", none, 0},
      {"-h", link, 1},        {"-L", dangling, 1}, {"-L", file, 0},   {"-h", "", 0},
      {"-e", dangling, 0},    {"-p", fifo, 1},     {"-p", file, 0},   {"-c", "/dev/null", 1},
      {"-b", "/dev/null", 0}, {"-S", file, 0},     {"-u", exe, 1},    {"-u", file, 0},
      {"-g", dir, 1},         {"-k", dir, 0},      {"-k", sticky, 1}, {"-x", exe, 1},
      {"-r", file, 1},        {"-w", file, 1},     {"-r", none, 0},   {"-O", file, 1},
      {"-G", file, 1},        {"-O", none, 0},     {"-q", file, 0},
  };
  for (const row &r : rows)
    EXPECT_EQ(unary_test(r.op, r.arg), r.expected) << r.op << " " << r.arg;

  // Descriptor names are the shell's own descriptors.
  int fds[2];
  // The pipe exists only as descriptors of this process, so a correct answer for /dev/fd/N has to
  // come from descriptor N itself.
  ASSERT_EQ(pipe(fds), 0);
  const std::string rd = "/dev/fd/" + std::to_string(fds[0]);
  EXPECT_EQ(unary_test("-p", rd), 1);
  EXPECT_EQ(unary_test("-r", rd), 1);
  close(fds[0]);
  close(fds[1]);
  // With the descriptor closed its name no longer exists. Nothing may open a file between the
  // close and this check, or the number could be in use again.
  EXPECT_EQ(unary_test("-e", rd), 0);
  EXPECT_EQ(run({"-f", file, "-a", "-d", dir}), 0);
}

TEST_F(TestCommand, ModificationAndAccessTimes) {
  temp_dir t;
  const std::string older = t.file("old", "");
  const std::string newer = t.file("new", "");
  const std::string none = t.path() + "/none";
  // utimes takes the access time first and the modification time second. ASSERT_EQ leaves only the
  // lambda, so a failure is reported but the test body goes on.
  auto set_times = [](const std::string &path, time_t atime, time_t mtime) {
    timeval tv[2] = {{atime, 0}, {mtime, 0}};
    ASSERT_EQ(utimes(path.c_str(), tv), 0);
  };
  // Fixed times 100 seconds apart, so the answers do not rest on how fast the files were created
  // or how finely the file system stores time.
  set_times(older, 1000000000, 1000000000);
  set_times(newer, 1000000000, 1000000100);
  EXPECT_EQ(run({newer, "-nt", older}), 0);
  EXPECT_EQ(run({older, "-nt", newer}), 1);
  EXPECT_EQ(run({older, "-ot", newer}), 0);
  // A missing file counts as older than an existing one, but of two missing files neither is older
  // or newer.
  EXPECT_EQ(run({newer, "-nt", none}), 0);
  EXPECT_EQ(run({none, "-ot", newer}), 0);
  EXPECT_EQ(run({none, "-ot", none}), 1);
  EXPECT_EQ(run({none, "-nt", none}), 1);
  // Equal names are not enough for -ef: both files have to exist.
  EXPECT_EQ(run({none, "-ef", none}), 1);
  EXPECT_EQ(run({older, "-ef", older}), 0);
  EXPECT_EQ(run({older, "-ef", newer}), 1);
  // A second name for the same inode, which -ef has to recognise although the paths differ.
  const std::string hard = t.path() + "/hard";
  ASSERT_EQ(link(older.c_str(), hard.c_str()), 0);
  EXPECT_EQ(run({older, "-ef", hard}), 0);
  // -N: modified since last read.
  EXPECT_EQ(unary_test("-N", newer), 1);
  // The access time is now 100 seconds after the modification time, where before it was 100
  // seconds ahead of it, so the answer flips from 1 to 0.
  set_times(newer, 1000000200, 1000000100);
  EXPECT_EQ(unary_test("-N", newer), 0);
  // Both times of this file are 1000000000, so a modification time equal to the access time still
  // counts as modified.
  EXPECT_EQ(unary_test("-N", older), 1);
}

TEST_F(TestCommand, VariablesAndNameReferences) {
  bind_variable("s", "v", 0);
  bind_variable("empty", "", 0);
  // Declared without a value, as `declare declared` leaves it.
  bind_variable("declared", "", 0)->value = std::monostate{};
  ASSERT_NE(find_variable("declared"), nullptr);
  // An array named without a subscript stands for element 0. So "a", which holds only element 1,
  // is not set, while "z", which holds only element 0, is.
  bind_array_variable("a", 1, "one", 0);
  bind_array_variable("z", 0, "zero", 0);
  // The same rule reaches associative arrays through the key "0": "h" has that key and is set, "k"
  // lacks it and is not.
  shell_variable *h = make_new_assoc_variable("h");
  bind_assoc_variable(h, "h", "0", "x", 0);
  shell_variable *k = make_new_assoc_variable("k");
  bind_assoc_variable(k, "k", "key", "x", 0);
  // -v follows the reference and reports on s, while -R asks whether the name itself is a
  // reference.
  bind_variable("r", "s", 0)->attributes |= ATTR_NAMEREF;
  // An invisible variable counts as unset even though it holds the value x.
  shell_variable *inv = bind_variable("inv", "x", 0);
  inv->attributes |= ATTR_INVISIBLE;

  const std::pair<const char *, int> is_set[] = {
      {"s", 1},        {"empty", 1},     {"declared", 0}, {"nosuch", 0}, {"a", 0}, {"a[1]", 1},
      {"a[2]", 0},     {"z", 1},         {"z[0]", 1},     {"h", 1},      {"k", 0}, {"k[key]", 1},
      {"k[nokey]", 0}, {"nosuch[0]", 0}, {"inv", 0},      {"r", 1},
  };
  for (const auto &[name, expected] : is_set)
    EXPECT_EQ(unary_test("-v", name), expected) << name;
  EXPECT_EQ(unary_test("-R", "r"), 1);
  EXPECT_EQ(unary_test("-R", "s"), 0);
  EXPECT_EQ(unary_test("-R", "nosuch"), 0);
  // Both halves hold, since s is set and declared has no value, so the exit status is 0.
  EXPECT_EQ(run({"-v", "s", "-a", "!", "-v", "declared"}), 0);
}

TEST_F(TestCommand, NamedOptions) {
  EXPECT_EQ(unary_test("-o", "errexit"), 0);
  // The flag is written directly to show that -o reads the live setting and not a stored copy.
  errexit_flag = 1;
  EXPECT_EQ(unary_test("-o", "errexit"), 1);
  EXPECT_EQ(unary_test("-o", "pipefail"), 0);
  pipefail_opt = 1;
  // With two operands -o is the unary option test, not the "or" between two expressions.
  EXPECT_EQ(run({"-o", "pipefail"}), 0);
  EXPECT_EQ(unary_test("-o", "interactive-comments"), 1);
  EXPECT_EQ(unary_test("-o", "nosuch"), 0);
  // errexit_flag is still 1 here, so this is false because the option's letter is not accepted in
  // place of its name.
  EXPECT_EQ(unary_test("-o", "e"), 0);
}

// binary_test gives 1 for true and 0 for false. TF_PATTERN makes the right side a pattern, and
// without it "a*" is plain text.
TEST_F(TestCommand, ConditionalCommandFlags) {
  EXPECT_EQ(binary_test("==", "abc", "a*", TF_PATTERN), 1);
  EXPECT_EQ(binary_test("=", "abc", "a?", TF_PATTERN), 0);
  EXPECT_EQ(binary_test("!=", "abc", "a?", TF_PATTERN), 1);
  EXPECT_EQ(binary_test("==", "abc", "a*", 0), 0);
  EXPECT_EQ(binary_test("==", "ABC", "a*", TF_PATTERN), 0);
  // This and extended_glob are settings of the whole shell, so each is put back right after its
  // check to keep the later ones on the defaults.
  match_ignore_case = 1;
  EXPECT_EQ(binary_test("==", "ABC", "a*", TF_PATTERN), 1);
  match_ignore_case = 0;
  EXPECT_EQ(binary_test("==", "ab", "@(ab|cd)", TF_PATTERN), 0);
  extended_glob = 1;
  EXPECT_EQ(binary_test("==", "ab", "@(ab|cd)", TF_PATTERN), 1);
  extended_glob = 0;

  bind_variable("n", "3", 0);
  // Under TF_ARITH both sides are evaluated as expressions: 1+2 is 3 and n holds 3. In the next
  // check 2*2 is 4, which is not less than 3.
  EXPECT_EQ(binary_test("-eq", "1+2", "n", TF_ARITH), 1);
  EXPECT_EQ(binary_test("-lt", "2*2", "n", TF_ARITH), 0);
  // The incomplete expression "1+" makes the comparison false and reports an error. Only the
  // presence of a message is checked, not its wording.
  testing::internal::CaptureStderr();
  EXPECT_EQ(binary_test("-eq", "1+", "1", TF_ARITH), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  // Outside test the integer message is printed and the comparison is false.
  testing::internal::CaptureStderr();
  EXPECT_EQ(binary_test("-eq", "x", "1", 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yosk: test: x: integer expression expected\n");
  // An unknown operator is false too.
  EXPECT_EQ(binary_test("-xx", "1", "1", 0), 0);
}

TEST_F(TestCommand, LocaleCollationForTheConditionalCommand) {
  // The collation order comes from the system's locale data, so the test is skipped where that
  // locale is not installed.
  scoped_locale l("en_US.UTF-8");
  if (!l.ok())
    GTEST_SKIP() << "no en_US.UTF-8 locale";
  // In byte order "B" sorts before "a"; in the locale's order after it.
  EXPECT_EQ(binary_test("<", "B", "a", 0), 1);
  EXPECT_EQ(binary_test("<", "B", "a", TF_LOCALE), 0);
  EXPECT_EQ(binary_test(">", "B", "a", TF_LOCALE), 1);
  int saved = shell_compatibility_level;
  // At this compatibility level TF_LOCALE no longer has an effect and the byte order returns.
  shell_compatibility_level = 40;
  EXPECT_EQ(binary_test("<", "B", "a", TF_LOCALE), 1);
  shell_compatibility_level = saved;
}

TEST_F(TestCommand, LongExpressionsDoNotRunTheStackOut) {
  std::vector<std::string> chain;
  // A parser that called itself once for each -o would need 100000 nested calls here.
  for (int i = 0; i < 100000; i++) {
    chain.push_back("x");
    chain.push_back("-o");
  }
  // The last -o needs an operand. An empty one adds nothing, so the true result has to come from
  // an earlier x.
  chain.push_back("");
  EXPECT_EQ(run(chain), 0);
  // Parentheses do nest, so their depth is limited. The limit has to be reported before the
  // missing ")" is noticed.
  std::vector<std::string> nested(100000, "(");
  nested.push_back("x");
  std::string err;
  EXPECT_EQ(run(nested, &err), 2);
  EXPECT_EQ(err, "yosk: test: expression recursion level exceeded\n");
  // An ordinary depth of 50 has to stay below that limit.
  std::vector<std::string> shallow(50, "(");
  shallow.push_back("x");
  shallow.insert(shallow.end(), 50, ")");
  EXPECT_EQ(run(shallow), 0);
}

TEST(TestOperators, UnaryAndBinarySets) {
  // -a is in this set as the file test. The connectives -a and -o are left out of the binary set
  // below and are handled by the grammar.
  for (const char *op : {"-a", "-G", "-L", "-N", "-O", "-R", "-S", "-v", "-z", "-t"})
    EXPECT_EQ(test_unop(op), 1) << op;
  // The whole word has to match, in its exact case: "-ab" and "-A" are refused although -a is an
  // operator.
  for (const char *op : {"-", "-q", "-ab", "a", "-A", "--"})
    EXPECT_EQ(test_unop(op), 0) << op;
  for (const char *op : {"=", "==", "!=", "<", ">", "-nt", "-ot", "-ef", "-eq", "-ge"})
    EXPECT_EQ(test_binop(op), 1) << op;
  // "=~" is not an operator of test, and the empty word must be refused without looking for a
  // character in it.
  for (const char *op : {"-a", "-o", "=~", "-EQ", "<=", ""})
    EXPECT_EQ(test_binop(op), 0) << op;
}

} // namespace
