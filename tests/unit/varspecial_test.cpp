// Unit tests of the special-variable handlers and of the dynamic variables.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "alias.h"
#include "arrayfunc.h"
#include "builtins/common.h"
#include "command.h"
#include "execute_cmd.h"
#include "flags.h"
#include "hashcmd.h"
#include "lib/skarvel/history.h"
#include "shell.h"
#include "shlocale.h"
#include "store_fixture.h"
#include "subst.h"
#include "variables.h"
#include "yoskhist.h"

namespace {

// The handler receives only the name and reads the value from the store, so the bind has to come
// first.
void assign(std::string_view name, opt_value value) {
  bind_variable(name, value, 0);
  stupidly_hack_special_variables(name);
}

// No handler is called here. The tests that unset a variable therefore depend on unbind_variable
// to bring the handler's state up to date by itself.
void unset(std::string_view name) { unbind_variable(name); }

std::string value_of(std::string_view name) {
  const std::string *s = get_string_value(name);
  return s ? *s : std::string("<unset>");
}

// The null third argument means the call has no assignments before it. Returning from the function
// must restore ":" in the splitting state without a new assignment, and unsetting IFS gives the
// default of space, tab and newline, not an empty set.
TEST_F(StoreTest, IfsChangesTheSplittingStateAndALocalIfsEndsWithItsFunction) {
  assign("IFS", ":");
  EXPECT_EQ(getifs(), ":");
  push_context("f", 0, nullptr);
  make_local_variable("IFS");
  assign("IFS", ",");
  EXPECT_EQ(getifs(), ",");
  pop_context();
  EXPECT_EQ(getifs(), ":");
  unset("IFS");
  EXPECT_EQ(getifs(), " \t\n");
}

TEST_F(StoreTest, PathForgetsTheRememberedCommands) {
  phash_insert("ls", "/bin/ls", 0, 0);
  // The entry is confirmed first, so that the count of zero below can come only from the
  // assignment to PATH.
  ASSERT_EQ(hash_size(hashed_filenames.get()), 1);
  assign("PATH", "/bin");
  EXPECT_EQ(hash_size(hashed_filenames.get()), 0);
}

struct NumberCase {
  const char *value;
  int expected;
};

class OptindCases : public StoreTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(OptindCases, OptindResetsGetopts) {
  // The start value 99 is expected by none of the cases, so a handler that did nothing would fail.
  // Values below 2, and the empty string, restart at 0, while "3" is taken as it is.
  sh_optind = 99;
  assign("OPTIND", GetParam().value);
  EXPECT_EQ(sh_optind, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, OptindCases,
                         ::testing::Values(NumberCase{"1", 0}, NumberCase{"0", 0},
                                           NumberCase{"3", 3}, NumberCase{"-2", 0},
                                           NumberCase{"", 0}));

// Unsetting the variable switches the messages back on, so the missing variable behaves as 1, not
// as 0.
TEST_F(StoreTest, OpterrSwitchesGetoptsMessages) {
  assign("OPTERR", "0");
  EXPECT_EQ(sh_opterr, 0);
  unset("OPTERR");
  EXPECT_EQ(sh_opterr, 1);
}

struct TextCase {
  const char *value;
  int expected;
};

class HistcontrolCases : public StoreTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(HistcontrolCases, WordsOrTheirBits) {
  assign("HISTCONTROL", GetParam().value);
  EXPECT_EQ(history_control, GetParam().expected);
}

// The words combine as bits: ignorespace is 1 and ignoreboth is 3, which leaves 2 for ignoredups,
// and adding 4 for erasedups gives the 6 of the first case. The unknown word foo adds nothing.
INSTANTIATE_TEST_SUITE_P(Values, HistcontrolCases,
                         ::testing::Values(TextCase{"ignoredups:erasedups", 6},
                                           TextCase{"ignoreboth:foo", 3}, TextCase{"", 0},
                                           TextCase{"ignorespace", 1}));

// Two characters set the first two roles and leave the comment character at '#'. An empty value
// turns expansion off with a zero character, which differs from unsetting, where the defaults
// return.
TEST_F(StoreTest, HistcharsSetsAndRestoresTheHistoryCharacters) {
  assign("histchars", "%:");
  EXPECT_EQ(history_expansion_char, '%');
  EXPECT_EQ(history_subst_char, ':');
  EXPECT_EQ(history_comment_char, '#');
  assign("histchars", "");
  EXPECT_EQ(history_expansion_char, '\0');
  unset("histchars");
  EXPECT_EQ(history_expansion_char, '!');
  EXPECT_EQ(history_subst_char, '^');
  EXPECT_EQ(history_comment_char, '#');
}

// Text that is not a number leaves the former limit of 5 in force, while a negative number lifts
// it. The limit is set to 5 once more before the unset, so that there is something to lift.
TEST_F(StoreTest, HistsizeLimitsTheListOrLiftsTheLimit) {
  assign("HISTSIZE", "5");
  EXPECT_TRUE(history_is_stifled());
  EXPECT_EQ(history_max_entries, 5);
  assign("HISTSIZE", "abc");
  EXPECT_EQ(history_max_entries, 5);
  assign("HISTSIZE", "-1");
  EXPECT_FALSE(history_is_stifled());
  assign("HISTSIZE", "5");
  unset("HISTSIZE");
  EXPECT_FALSE(history_is_stifled());
}

// A file that cannot be opened counts as 0 lines, and a last line without a newline still counts.
int count_lines(const std::string &path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string l; std::getline(in, l);)
    n++;
  return n;
}

TEST_F(StoreTest, HistfilesizeTruncatesTheHistoryFileOnlyWhenThereIsOne) {
  // mkstemp writes the final name into this buffer, so it must be a modifiable array and not a
  // pointer to a literal.
  char path[] = "/tmp/yosk_histXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    // The inner block closes the stream, which flushes the five lines to disk before the handler
    // reads the file.
    std::ofstream out(path);
    out << "1\n2\n3\n4\n5\n";
  }
  assign("HISTFILE", path);
  assign("HISTFILESIZE", "-1");
  EXPECT_EQ(count_lines(path), 5);
  assign("HISTFILESIZE", "2");
  EXPECT_EQ(count_lines(path), 2);
  unset("HISTFILE");
  // With HISTFILE unset there is no file to cut, so even a limit of 0 leaves the two lines.
  assign("HISTFILESIZE", "0");
  EXPECT_EQ(count_lines(path), 2);
  std::remove(path);
}

class IgnoreeofCases : public StoreTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(IgnoreeofCases, LimitFromTheValue) {
  assign("IGNOREEOF", GetParam().value);
  EXPECT_EQ(ignoreeof, 1);
  EXPECT_EQ(eof_encountered_limit, GetParam().expected);
}

// A value that is no number, the empty one included, still turns the option on and falls back to a
// limit of 10.
INSTANTIATE_TEST_SUITE_P(Values, IgnoreeofCases,
                         ::testing::Values(TextCase{"x", 10}, TextCase{"", 10}, TextCase{"3", 3}));

TEST_F(StoreTest, UnsettingIgnoreeofTurnsItOff) {
  assign("IGNOREEOF", "3");
  unset("IGNOREEOF");
  EXPECT_EQ(ignoreeof, 0);
}

// The message flag says whether the assignment must complain; when it is false, stderr has to stay
// empty.
struct CompatCase {
  const char *value;
  int level;
  bool message;
};

class CompatCases : public StoreTest, public ::testing::WithParamInterface<CompatCase> {};

TEST_P(CompatCases, CompatibilityLevel) {
  const CompatCase &c = GetParam();
  testing::internal::CaptureStderr();
  assign("YOSK_COMPAT", c.value);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shell_compatibility_level, c.level);
  EXPECT_EQ(err, c.message ? "yosk: YOSK_COMPAT: " + std::string(c.value) +
                                 ": compatibility value out of range\n"
                           : "");
}

// The forms "4.2" and "42" mean the same level. A value that is out of range or malformed falls
// back to 43 with a message, and the empty value gives 43 silently.
INSTANTIATE_TEST_SUITE_P(Values, CompatCases,
                         ::testing::Values(CompatCase{"4.2", 42, false},
                                           CompatCase{"42", 42, false}, CompatCase{"3.0", 43, true},
                                           CompatCase{"4.2.1", 43, true},
                                           CompatCase{"", 43, false}));

// 977 is a well-formed number but no open descriptor, and "2x" fails because of the text after the
// digit. The empty value is accepted without a message.
TEST_F(StoreTest, TraceDescriptorMustBeOpen) {
  testing::internal::CaptureStderr();
  assign("YOSK_XTRACEFD", "977");
  assign("YOSK_XTRACEFD", "2x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "yosk: YOSK_XTRACEFD: 977: invalid value for trace file descriptor\n"
            "yosk: YOSK_XTRACEFD: 2x: invalid value for trace file descriptor\n");
  testing::internal::CaptureStderr();
  assign("YOSK_XTRACEFD", "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A bad value sets the limit to 0 and does not keep the former 7, unlike HISTSIZE, which keeps its
// old limit.
TEST_F(StoreTest, FuncnestTakesALegalNumberOrNoLimit) {
  assign("FUNCNEST", "7");
  EXPECT_EQ(funcnest_max, 7);
  assign("FUNCNEST", "x");
  EXPECT_EQ(funcnest_max, 0);
}

class LocaleTest : public StoreTest {
protected:
  // The C library's locale belongs to the whole process, so a test would pass its locale on to the
  // next one if it were not put back here. The base class cleans up last.
  void TearDown() override {
    set_locale_var("LC_ALL", std::nullopt);
    std::setlocale(LC_ALL, "C");
    locale_update_ctype();
    StoreTest::TearDown();
  }
};

// Calling setlocale with a null locale only asks for the current setting. LC_ALL must override the
// category that LC_CTYPE set just before.
TEST_F(LocaleTest, LocaleVariablesSetTheirCategories) {
  assign("LC_CTYPE", "C.UTF-8");
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
  assign("LC_ALL", "C");
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

TEST_F(LocaleTest, AnUnknownLocaleFailsWithStatusOneInPosixMode) {
  posixly_correct = 1;
  testing::internal::CaptureStderr();
  assign("LC_ALL", "no_such_locale.XYZ");
  std::string err = testing::internal::GetCapturedStderr();
  // Only this part of the message is compared, because the rest is not what the test is about.
  EXPECT_NE(err.find("cannot change locale"), std::string::npos);
  EXPECT_EQ(last_command_exit_value, 1);
}

// Assigning TZ alone must not ask for the exported environment to be rebuilt. chkexport reports 1
// only after the attribute has been added.
TEST_F(StoreTest, TzWithoutExportChangesNothing) {
  array_needs_making = 0;
  assign("TZ", "UTC");
  EXPECT_EQ(array_needs_making, 0);
  EXPECT_EQ(chkexport("TZ"), 0);
  find_variable("TZ")->attributes |= ATTR_EXPORTED;
  EXPECT_EQ(chkexport("TZ"), 1);
}

// A name outside the table gives -1, and the handler call simply returns the name it was given.
TEST_F(StoreTest, NamesOutsideTheTableCallNothing) {
  EXPECT_EQ(find_special_var("PS1"), -1);
  EXPECT_GE(find_special_var("IFS"), 0);
  EXPECT_GE(find_special_var("ignoreeof"), 0);
  EXPECT_EQ(stupidly_hack_special_variables("PS1"), "PS1");
}

// Dynamic variables.

class DynamicTest : public StoreTest {
protected:
  // The base set-up runs first, so the dynamic variables are added to the store that it has
  // prepared.
  void SetUp() override {
    StoreTest::SetUp();
    initialize_dynamic_variables();
  }
};

// Reading RANDOM advances the generator, so each element costs exactly one lookup, and an extra
// read anywhere would shift the rest of the sequence.
std::vector<int> read_random(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; i++)
    out.push_back(std::stoi(value_of("RANDOM")));
  return out;
}

struct SeedCase {
  const char *seed;
  std::vector<int> values;
};

class RandomSeeds : public DynamicTest, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(RandomSeeds, SeedGivesItsSequence) {
  bind_variable("RANDOM", GetParam().seed, 0);
  EXPECT_EQ(read_random(static_cast<int>(GetParam().values.size())), GetParam().values);
}

// The numbers can be checked by hand. Seed 1 is multiplied by 16807, which gives 16807; the next
// product is 282475249, whose low 15 bits are 15089. Seed 0 must also give a sequence that moves,
// although multiplying zero alone would stay at zero.
INSTANTIATE_TEST_SUITE_P(
    Values, RandomSeeds,
    ::testing::Values(SeedCase{"1", {16807, 15089, 11481, 3114, 14210, 23240, 3800, 2558}},
                      SeedCase{"42", {17766, 11151, 23481, 32503, 7018, 25817, 28529, 9160}},
                      SeedCase{"0", {20034, 24315, 12703}}));

// The text "5+5" seeds with 5 and not with 10: although RANDOM has the integer attribute, a plain
// assignment reads the leading digits and does not evaluate the expression.
TEST_F(DynamicTest, APlainAssignmentSeedsWithTheLeadingNumber) {
  bind_variable("RANDOM", "5", 0);
  std::vector<int> five = read_random(4);
  bind_variable("RANDOM", "5+5", 0);
  EXPECT_EQ(read_random(4), five);
}

TEST_F(DynamicTest, TheThirtyNinthValueAfterSeedOneWraps) {
  bind_variable("RANDOM", "1", 0);
  std::vector<int> v = read_random(39);
  EXPECT_EQ(v[38], 20516);
  EXPECT_TRUE(integer_p(find_variable("RANDOM")));
}

// The upper bounds leave room for the clock to tick once between the assignment and the read. Text
// that is no number restarts the count at 0.
TEST_F(DynamicTest, SecondsCountsFromTheAssignedValue) {
  bind_variable("SECONDS", "100", 0);
  int s = std::stoi(value_of("SECONDS"));
  EXPECT_GE(s, 100);
  EXPECT_LE(s, 101);
  bind_variable("SECONDS", "junk", 0);
  EXPECT_LE(std::stoi(value_of("SECONDS")), 1);
}

TEST_F(DynamicTest, YoskpidIsTheProcessAndCannotBeAssigned) {
  EXPECT_EQ(value_of("YOSKPID"), std::to_string(getpid()));
  testing::internal::CaptureStderr();
  bind_variable("YOSKPID", "1", 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(value_of("YOSKPID"), std::to_string(getpid()));
}

TEST_F(DynamicTest, ArraysThatIgnoreAssignment) {
  // The value depends on the process that runs the test, so it is read first and compared with
  // itself.
  std::string before = value_of("GROUPS");
  assign_array_element("GROUPS[0]", "5", 0);
  EXPECT_EQ(value_of("GROUPS"), before);
  EXPECT_TRUE(non_unsettable_p(find_variable("YOSK_SOURCE")));
  EXPECT_TRUE(noassign_p(find_variable("YOSK_ARGV")));
}

// The array exists from the start but stays hidden. Shifting in a name does not show it; only
// make_funcname_visible changes that, and the plain name then reads element 0.
TEST_F(DynamicTest, FuncnameIsVisibleOnlyWhileFunctionsRun) {
  shell_variable *f = find_variable("FUNCNAME");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(invisible_p(f));
  array_rshift(array_cell(f), 1, "outer");
  make_funcname_visible(1);
  EXPECT_FALSE(invisible_p(f));
  EXPECT_EQ(value_of("FUNCNAME"), "outer");
  make_funcname_visible(0);
  EXPECT_TRUE(invisible_p(f));
}

// Gives the values in index order without their indexes. The variable must exist as an array,
// because neither the lookup nor the cell is checked.
std::vector<std::string> elements(std::string_view name) {
  std::vector<std::string> out;
  array *a = array_cell(find_variable(name));
  for (array_element *e = array_first_element(a); e != a->head; e = e->next)
    out.push_back(*e->value);
  return out;
}

// The tail points at the link still to be filled, so the first word needs no special case and an
// empty list of texts returns null. The returned head owns the whole chain.
std::unique_ptr<word_list> words(std::initializer_list<const char *> texts) {
  std::unique_ptr<word_list> head;
  std::unique_ptr<word_list> *tail = &head;
  for (const char *t : texts) {
    *tail = std::make_unique<word_list>();
    (*tail)->word = std::make_unique<word_desc>();
    (*tail)->word->text = t;
    tail = &(*tail)->next;
  }
  return head;
}

// The newest frame comes first, and its words are stored in reverse, so the call with 1 and 2
// shows as 2, 1 ahead of s1. YOSK_ARGC holds one count per frame, and pop_args drops that many
// words: 2 here. The word lists die at the end of their statements, so the arrays must hold
// copies.
TEST_F(DynamicTest, ArgumentArraysFollowTheCallFrames) {
  push_args(words({"s1"}).get());
  push_args(words({"1", "2"}).get());
  EXPECT_EQ(elements("YOSK_ARGC"), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(elements("YOSK_ARGV"), (std::vector<std::string>{"2", "1", "s1"}));
  pop_args();
  EXPECT_EQ(elements("YOSK_ARGC"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(elements("YOSK_ARGV"), (std::vector<std::string>{"s1"}));
}

// An assignment to an element goes into hashed_filenames, and looking the variable up shows that
// table as an associative array. In restricted mode the assignment is refused with the path in the
// message, and the count stays at 1.
TEST_F(DynamicTest, RememberedCommandsViewAndItsRestriction) {
  assign_array_element("YOSK_CMDS[ls]", "/bin/ls", 0);
  EXPECT_EQ(hashed_filenames->entry_count, 1);
  shell_variable *v = find_variable("YOSK_CMDS");
  ASSERT_NE(assoc_cell(v), nullptr);
  EXPECT_EQ(*assoc_reference(assoc_cell(v), "ls"), "/bin/ls");
  restricted = 1;
  testing::internal::CaptureStderr();
  assign_array_element("YOSK_CMDS[cat]", "/bin/cat", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yosk: /bin/cat: restricted\n");
  EXPECT_EQ(hashed_filenames->entry_count, 1);
  phash_flush();
}

TEST_F(DynamicTest, AliasViewDefinesAliases) {
  assign_array_element("YOSK_ALIASES[ll]", "ls -l", 0);
  EXPECT_EQ(*get_alias_value("ll"), "ls -l");
  // With the last alias gone, the next lookup must show the view without a value instead of its
  // earlier contents.
  delete_all_aliases();
  find_variable("YOSK_ALIASES");
  EXPECT_TRUE(var_isnull(find_variable("YOSK_ALIASES")));
}

// This test uses the plain fixture because GROUPS has to be bound before the dynamic variables are
// set up. The set-up must then leave the existing scalar as it is and not turn it into an array.
TEST_F(StoreTest, ImportedArrayNamesStayPlainVariables) {
  bind_variable("GROUPS", "x", 0);
  initialize_dynamic_variables();
  shell_variable *g = find_variable("GROUPS");
  EXPECT_FALSE(array_p(g));
  EXPECT_EQ(value_of("GROUPS"), "x");
}

} // namespace
