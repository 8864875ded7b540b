// Unit tests of the process's environment functions, answered from the variable store, and of
// the system limits.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "command.h"
#include "lib/sh/oslib.h"
#include "store_fixture.h"
#include "unwind_prot.h"
#include "variables.h"

namespace {

// Binding alone does not export, so the attribute is added afterwards; the OR keeps the attributes
// the variable already has.
shell_variable *exported(std::string_view name, std::string_view value) {
  shell_variable *v = bind_variable(name, value, 0);
  v->attributes |= ATTR_EXPORTED;
  return v;
}

// Looks through the real environ array for the whole "NAME=value" string, without going through
// getenv. A null environ counts as empty.
bool in_environ(const std::string &entry) {
  for (char **e = environ; e && *e; e++)
    if (entry == *e)
      return true;
  return false;
}

using EnvTest = StoreTest;

TEST_F(EnvTest, GetenvSeesOnlyExportedValues) {
  shell_variable *v = exported("YOSK_T_EXP", "value");
  // This compares pointers, not text: getenv hands out the characters of the variable's own value
  // rather than a copy.
  EXPECT_EQ(getenv("YOSK_T_EXP"), value_cell(v)->c_str());
  bind_variable("YOSK_T_LOCAL", "x", 0);
  EXPECT_EQ(getenv("YOSK_T_LOCAL"), nullptr);
  EXPECT_EQ(getenv("YOSK_T_NONE"), nullptr);
  EXPECT_EQ(getenv(""), nullptr);
  EXPECT_STREQ(_getenv("YOSK_T_EXP"), "value");
}

TEST_F(EnvTest, TheCommandsTemporaryEnvironmentComesFirst) {
  exported("YOSK_T_TMP", "global");
  word_desc w;
  w.text = "YOSK_T_TMP=temporary";
  // The assignment goes into temporary_env and leaves the global variable alone, so the reset
  // below brings "global" back into view.
  ASSERT_NE(assign_in_env(&w, 0), 0);
  EXPECT_STREQ(getenv("YOSK_T_TMP"), "temporary");
  temporary_env.reset();
  EXPECT_STREQ(getenv("YOSK_T_TMP"), "global");
}

TEST_F(EnvTest, SharedLibrariesReachTheShellsFunctions) {
  using getenv_fn = char *(*)(const char *);
  // The dynamic symbol lookup must find the same getenv the program calls directly; otherwise a
  // loaded library would read a different environment from the shell's.
  auto found = reinterpret_cast<getenv_fn>(dlsym(RTLD_DEFAULT, "getenv"));
  EXPECT_EQ(found, static_cast<getenv_fn>(&getenv));
  exported("YOSK_T_DL", "seen");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found("YOSK_T_DL"), "seen");
}

TEST_F(EnvTest, SetenvBindsAndExports) {
  ASSERT_EQ(setenv("YOSK_T_SET", "one", 1), 0);
  shell_variable *v = find_variable("YOSK_T_SET");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(exported_p(v));
  EXPECT_STREQ(getenv("YOSK_T_SET"), "one");
  EXPECT_EQ(setenv("YOSK_T_SET", "two", 1), 0);
  EXPECT_STREQ(getenv("YOSK_T_SET"), "two");
  // Programs started now must see the new variable.
  maybe_make_export_env();
  EXPECT_TRUE(in_environ("YOSK_T_SET=two"));
}

TEST_F(EnvTest, SetenvWithoutOverwriteKeepsTheValueButExports) {
  bind_variable("YOSK_T_KEEP", "old", 0);
  EXPECT_EQ(setenv("YOSK_T_KEEP", "new", 0), 0);
  // The variable was bound without being exported, and getenv hides such variables, so getting
  // "old" back proves that setenv exported it.
  EXPECT_STREQ(getenv("YOSK_T_KEEP"), "old");
}

TEST_F(EnvTest, BadNamesFailWithEinvalAndChangeNothing) {
  // Only setenv's name may be null: the C library declares the others' arguments non-null.
  errno = 0;
  EXPECT_EQ(setenv(nullptr, "v", 1), -1);
  EXPECT_EQ(errno, EINVAL);
  for (const char *name : {"", "A=B"}) {
    errno = 0;
    EXPECT_EQ(setenv(name, "v", 1), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(unsetenv(name), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  // The cases are no text at all, no equals sign, an empty name, and a name starting with a digit.
  // putenv takes a writable string, hence the copy.
  for (const char *s : {"", "NOEQUALS", "=value", "1X=y"}) {
    std::string copy = s;
    errno = 0;
    EXPECT_EQ(putenv(copy.data()), -1) << s;
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(find_variable("NOEQUALS"), nullptr);
  EXPECT_EQ(find_variable("A"), nullptr);
}

TEST_F(EnvTest, PutenvCopiesTheString) {
  char buffer[] = "YOSK_T_PUT=first";
  ASSERT_EQ(putenv(buffer), 0);
  // "YOSK_T_PUT=" is 11 characters long, so this overwrites exactly the five letters of "first" in
  // the caller's buffer. The stored value must not follow.
  std::memcpy(buffer + 11, "later", 5);
  EXPECT_STREQ(getenv("YOSK_T_PUT"), "first");
  EXPECT_TRUE(exported_p(find_variable("YOSK_T_PUT")));
}

TEST_F(EnvTest, UnsetenvRemovesTheVariable) {
  exported("YOSK_T_UNSET", "x");
  // Puts the variable into environ first, so that its absence further down is the work of
  // unsetenv, which has to update environ itself.
  maybe_make_export_env();
  EXPECT_EQ(unsetenv("YOSK_T_UNSET"), 0);
  EXPECT_EQ(find_variable("YOSK_T_UNSET"), nullptr);
  EXPECT_FALSE(in_environ("YOSK_T_UNSET=x"));
  // Removing a name that is not set still counts as success.
  EXPECT_EQ(unsetenv("YOSK_T_UNSET"), 0);
}

// The C library's own readers look at environ, not at getenv: a change made through setenv
// reaches them at once.
TEST_F(EnvTest, LibraryReadersSeeChangesAtOnce) {
  ASSERT_EQ(setenv("TZ", "XYZ+05", 1), 0);
  // No maybe_make_export_env call comes before this check: setenv alone must have brought environ
  // up to date.
  EXPECT_TRUE(in_environ("TZ=XYZ+05"));
  tzset();
  EXPECT_STREQ(tzname[0], "XYZ");
  unsetenv("TZ");
  // The second tzset makes the C library drop the XYZ zone, which it would otherwise keep for
  // later tests.
  tzset();
}

TEST_F(EnvTest, AnIntegerVariableTakesOnlyAGoodExpression) {
  // The counter is static because a lambda with captures could not be converted to the plain
  // function pointer. It is set to 0 separately, since a static is initialised only once even if
  // the test is repeated.
  static int cleaned;
  cleaned = 0;
  // This clean-up is a probe: it would run if the failed expression below unwound the command
  // instead of returning -1 from setenv.
  add_unwind_protect([](void *) { cleaned++; }, nullptr);
  shell_variable *v = bind_variable("YOSK_T_INT", "1", 0);
  v->attributes |= ATTR_INTEGER;
  testing::internal::CaptureStderr();
  errno = 0;
  EXPECT_EQ(setenv("YOSK_T_INT", "1 +", 1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(*value_cell(find_variable("YOSK_T_INT")), "1");
  // The command that called the library is not abandoned: its clean-ups have not run.
  EXPECT_EQ(cleaned, 0);
  EXPECT_EQ(setenv("YOSK_T_INT", "2 * 3", 1), 0);
  EXPECT_STREQ(getenv("YOSK_T_INT"), "6");
  remove_unwind_protect();
}

int hook_calls = 0;
const char *inner_answer = nullptr;

// Runs while the store is fetching the variable's value, and asks for the same name again from
// inside that lookup. The inner answer is kept for the test, and the variable goes back unchanged.
shell_variable *calls_getenv(shell_variable *self) {
  hook_calls++;
  inner_answer = getenv("YOSK_T_HOOK");
  return self;
}

TEST_F(EnvTest, ACallFromInsideTheStoreDoesNotRecurse) {
  shell_variable *v = exported("YOSK_T_HOOK", "stored");
  v->get_hook = calls_getenv;
  hook_calls = 0;
  EXPECT_STREQ(getenv("YOSK_T_HOOK"), "stored");
  // A nested call that went through the store would run the hook a second time, and so on without
  // end.
  EXPECT_EQ(hook_calls, 1);
  // The inner call is answered from the process environment, which does not hold the name.
  EXPECT_EQ(inner_answer, nullptr);
}

// Before the store exists, the functions work on the process environment itself.
class EarlyEnvTest : public testing::Test {
protected:
  // A null shell_variables is what the functions see before the store is built. environ is saved
  // as well, because setenv and putenv may replace the array, and TearDown puts both pointers back
  // for the tests that follow.
  void SetUp() override {
    saved_store_ = shell_variables;
    saved_environ_ = environ;
    shell_variables = nullptr;
  }
  void TearDown() override {
    shell_variables = saved_store_;
    environ = saved_environ_;
  }

private:
  var_context *saved_store_ = nullptr;
  char **saved_environ_ = nullptr;
};

TEST_F(EarlyEnvTest, ChangesGoToTheProcessEnvironment) {
  ASSERT_EQ(setenv("YOSK_T_EARLY", "1", 1), 0);
  EXPECT_STREQ(getenv("YOSK_T_EARLY"), "1");
  EXPECT_TRUE(in_environ("YOSK_T_EARLY=1"));
  EXPECT_EQ(setenv("YOSK_T_EARLY", "2", 0), 0);
  EXPECT_STREQ(getenv("YOSK_T_EARLY"), "1");
  char buffer[] = "YOSK_T_EARLY=3";
  ASSERT_EQ(putenv(buffer), 0);
  // Index 13 is the character after "YOSK_T_EARLY=", so the caller's buffer now ends in 4. getenv
  // still gives 3, which shows that putenv copies here too.
  buffer[13] = '4';
  EXPECT_STREQ(getenv("YOSK_T_EARLY"), "3");
  EXPECT_EQ(unsetenv("YOSK_T_EARLY"), 0);
  EXPECT_EQ(getenv("YOSK_T_EARLY"), nullptr);
  EXPECT_FALSE(in_environ("YOSK_T_EARLY=3"));
}

TEST(SystemLimits, FallBackWhenTheSystemGivesNone) {
  long groups = sysconf(_SC_NGROUPS_MAX);
  // sysconf gives -1 when there is no fixed limit or the query fails; any result that is not
  // positive becomes 64.
  EXPECT_EQ(getmaxgroups(), groups > 0 ? groups : 64);
  EXPECT_EQ(getmaxgroups(), getmaxgroups());
  // getmaxchild has no such replacement value: it passes on the system's answer, even -1.
  EXPECT_EQ(getmaxchild(), sysconf(_SC_CHILD_MAX));
}

} // namespace
