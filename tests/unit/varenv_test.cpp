// Unit tests of the exported environment, the listings and their printed forms,
// and the start-up import of the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "array.h"
#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "execute_cmd.h"
#include "flags.h"
#include "make_cmd.h"
#include "shell.h"
#include "store_fixture.h"
#include "temp_dir.h"
#include "tree_builders.h"
#include "variables.h"

namespace {

// The marker keeps a missing value apart from an empty one, which comes back as "".
std::string value_of(std::string_view name) {
  const std::string *s = get_string_value(name);
  return s ? *s : std::string("<unset>");
}

// The array is rebuilt only when it is marked out of date, so a test that edits attributes by hand
// must set array_needs_making first. The entries are copied, so a result stays valid after a later
// rebuild.
std::vector<std::string> environment() {
  maybe_make_export_env();
  std::vector<std::string> out;
  for (int i = 0; i < export_env_index; i++)
    out.emplace_back(export_env[i]);
  return out;
}

// The attribute is set directly on the variable, so the flag is raised by hand; otherwise
// environment() could return an array built before the change. The variable is returned so that a
// caller can add further attributes before the next build.
shell_variable *exported(const char *name, opt_value value) {
  shell_variable *v = bind_variable(name, value, 0);
  v->attributes |= ATTR_EXPORTED;
  array_needs_making = 1;
  return v;
}

// The last argument selects the function form, but the prefix and the "%%" appear only when there
// is a value: with none, "f" gives plain "f=". For variables a missing value and an empty one give
// the same entry.
TEST(EnvString, EntryFormats) {
  EXPECT_EQ(mk_env_string("x", "1", 0), "x=1");
  EXPECT_EQ(mk_env_string("x", "", 0), "x=");
  EXPECT_EQ(mk_env_string("x", std::nullopt, 0), "x=");
  EXPECT_EQ(mk_env_string("f", "() { :; }", 1), "YOSK_FUNC_f%%=() { :; }");
  EXPECT_EQ(mk_env_string("f", std::nullopt, 1), "f=");
}

// Each variable but "a" fails one condition: "b" is not exported, "c" is invisible and "arr" is an
// array. The array must also be what environ points to and end in a null pointer at
// export_env_index, as programs that walk environ rely on that.
TEST_F(StoreTest, EnvironmentHoldsExportedValuesOnly) {
  exported("a", "1");
  bind_variable("b", "2", 0);
  exported("c", std::nullopt)->attributes |= ATTR_INVISIBLE;
  shell_variable *arr = make_new_array_variable("arr");
  array_insert(array_cell(arr), 0, "x");
  arr->attributes |= ATTR_EXPORTED;
  EXPECT_EQ(environment(), (std::vector<std::string>{"a=1"}));
  EXPECT_EQ(environ, export_env);
  EXPECT_EQ(export_env[export_env_index], nullptr);
}

// The temporary x=1 leads and the shell's own x is left out, so the size of 2 proves there is no
// duplicate name. Once the temporary entries are disposed of, x=shell is back; that result is
// sorted because the order of the shell's variables is not under test.
TEST_F(StoreTest, TemporaryEntriesComeFirstAndHideTheShellsValue) {
  exported("x", "shell");
  exported("y", "why");
  word_desc w;
  w.text = "x=1";
  assign_in_env(&w, 0);
  std::vector<std::string> env = environment();
  ASSERT_EQ(env.size(), 2u);
  EXPECT_EQ(env[0], "x=1");
  EXPECT_EQ(env[1], "y=why");
  dispose_used_env_vars();
  env = environment();
  std::sort(env.begin(), env.end());
  EXPECT_EQ(env, (std::vector<std::string>{"x=shell", "y=why"}));
}

// The export filter is applied before names hide one another: the local x is dropped for lacking
// the attribute, and so cannot hide the global x. The attribute is cleared explicitly, so the
// result does not depend on what a new local takes over from the global.
TEST_F(StoreTest, ALocalThatIsNotExportedDoesNotHideAnExportedGlobal) {
  exported("x", "g");
  push_context("f", 0, nullptr);
  make_local_variable("x");
  shell_variable *l = bind_variable("x", "l", 0);
  l->attributes &= ~ATTR_EXPORTED;
  array_needs_making = 1;
  EXPECT_EQ(environment(), (std::vector<std::string>{"x=g"}));
  pop_context();
}

// "a-b" is no valid identifier, so it is held as an invisible variable. Invisible variables are
// otherwise left out of the environment; this one gets through with its imported text. The import
// adds variables of its own, so the entry is searched for and the whole list is not compared.
TEST_F(StoreTest, ImportedTextIsPassedOnUntilAssigned) {
  char entry[] = "a-b=1";
  char *env[] = {entry, nullptr};
  initialize_shell_variables(env, 0);
  shell_variable *v = find_variable("a-b");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(invisible_p(v) && exported_p(v) && imported_p(v));
  std::vector<std::string> e = environment();
  EXPECT_NE(std::find(e.begin(), e.end(), "a-b=1"), e.end());
}

TEST_F(StoreTest, ExportedFunctionsFollowTheVariablesUnlessRestricted) {
  exported("v", "1");
  auto body = make_group_command(simple({"echo", "hi"}));
  shell_variable *f = bind_function("f", body.get());
  f->attributes |= ATTR_EXPORTED;
  array_needs_making = 1;
  EXPECT_EQ(environment(), (std::vector<std::string>{"v=1", "YOSK_FUNC_f%%=() {  echo hi\n}"}));
  // Restricted mode drops the function entry while v stays. The flag is raised again so that the
  // second call builds a new array and does not return the first one.
  restricted = 1;
  array_needs_making = 1;
  EXPECT_EQ(environment(), (std::vector<std::string>{"v=1"}));
}

TEST_F(StoreTest, InPlaceUpdatesReplaceOrAppendEntries) {
  exported("PWD", "/old");
  // This call builds the array, so that PWD has an entry to replace; the 4 passed next is the
  // length of "PWD=".
  environment();
  update_export_env_inplace("PWD=", 4, "/tmp");
  put_command_name_into_env("/bin/prog");
  std::vector<std::string> env;
  // The array is read directly here, since going through environment() could rebuild it and hide
  // what the in-place updates did.
  for (int i = 0; i < export_env_index; i++)
    env.emplace_back(export_env[i]);
  EXPECT_EQ(env, (std::vector<std::string>{"PWD=/tmp", "_=/bin/prog"}));
  // A function entry never replaces a variable entry of the same name.
  add_or_supercede_exported_var("f=x");
  add_or_supercede_exported_var("f=() { :; }");
  // Two entries were there, "f=x" made three, and the function text was appended as the fourth.
  // The next function text for f finds that one at index 3 and replaces it, so the count stays at
  // 4.
  EXPECT_EQ(export_env_index, 4);
  add_or_supercede_exported_var("f=() { true; }");
  EXPECT_EQ(export_env_index, 4);
  EXPECT_STREQ(export_env[3], "f=() { true; }");
}

// Listings.

std::vector<std::string> names(const std::optional<var_list> &list) {
  // An absent list and an empty one both give an empty vector, so a test that must tell them apart
  // looks at the optional itself.
  std::vector<std::string> out;
  if (list)
    for (shell_variable *v : *list)
      out.push_back(v->name);
  return out;
}

// In ASCII "A" is 0x41, "B" 0x42, "_" 0x5f and "a" 0x61. A locale's collation could put "a" next
// to "A", so this order shows that the sort does not follow one.
TEST_F(StoreTest, ListingsSortByByteValue) {
  for (const char *n : {"a", "_", "B", "A"})
    bind_variable(n, "1", 0);
  EXPECT_EQ(names(all_shell_variables()), (std::vector<std::string>{"A", "B", "_", "a"}));
}

// The new local has no value yet and is therefore invisible. The unfiltered list shows it in place
// of the global, while the visible list rejects it first and so still shows the global.
TEST_F(StoreTest, InnerVariablesHideOuterOnesOnlyWhenTheFilterKeepsThem) {
  shell_variable *g = bind_variable("x", "g", 0);
  push_context("f", 0, nullptr);
  shell_variable *l = make_local_variable("x");
  std::optional<var_list> all = all_shell_variables();
  ASSERT_TRUE(all && all->size() == 1);
  EXPECT_EQ((*all)[0], l);
  std::optional<var_list> visible = all_visible_variables();
  ASSERT_TRUE(visible && visible->size() == 1);
  EXPECT_EQ((*visible)[0], g);
  bind_variable("x", "l", 0);
  EXPECT_EQ(names(all_local_variables()), (std::vector<std::string>{"x"}));
  pop_context();
}

// With no variables at all the result is an empty optional; with variables of which none is
// exported it is a list of length zero. Callers must test the optional before they use the list.
TEST_F(StoreTest, EmptyListsDifferFromNoVariables) {
  EXPECT_FALSE(all_exported_variables());
  bind_variable("x", "1", 0);
  std::optional<var_list> e = all_exported_variables();
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->empty());
}

// The prefix itself counts as a match, HOME does not, and HISTX is left out for being invisible. A
// prefix that matches nothing gives an empty list, not an absent one.
TEST_F(StoreTest, PrefixMatchingListsVisibleNamesInOrder) {
  for (const char *n : {"HISTSIZE", "HISTFILE", "HOME", "HIST"})
    bind_variable(n, "1", 0);
  bind_variable("HISTX", std::nullopt, 0)->attributes |= ATTR_INVISIBLE;
  EXPECT_EQ(*all_variables_matching_prefix("HIST"),
            (std::vector<std::string>{"HIST", "HISTFILE", "HISTSIZE"}));
  EXPECT_TRUE(all_variables_matching_prefix("ZZ")->empty());
}

TEST_F(StoreTest, LocalsOutsideAFunctionIsAnInternalError) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(all_local_variables());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "yosk: all_local_variables: no function context at current scope\n");
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct PrintCase {
  const char *name;
  const char *value;
  int posix;
  const char *expected;
};

class PrintAssignment : public StoreTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintAssignment, ScalarsPrintInReReadableForm) {
  const PrintCase &c = GetParam();
  posixly_correct = c.posix;
  bind_variable("v", c.value, 0);
  testing::internal::CaptureStdout();
  print_assignment(find_variable("v"));
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
}

// The tab shows the effect of posix mode: normally it is written as an escape inside $'...', in
// posix mode as a raw tab between single quotes. An empty value prints with no quotes.
INSTANTIATE_TEST_SUITE_P(Cases, PrintAssignment,
                         ::testing::Values(PrintCase{"plain", "word", 0, "v=word\n"},
                                           PrintCase{"blank", "a b", 0, "v='a b'\n"},
                                           PrintCase{"tab", "\t", 0, "v=$'\\t'\n"},
                                           PrintCase{"tab_posix", "\t", 1, "v='\t'\n"},
                                           PrintCase{"empty", "", 0, "v=\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

std::string printed(shell_variable *v) {
  testing::internal::CaptureStdout();
  print_assignment(v);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Array output lists the indices in use, so 2 to 4 do not appear, and the "$" is escaped because
// it would expand inside double quotes when read back. A variable without a value prints nothing.
TEST_F(StoreTest, ArraysAndDeclaredVariablesPrint) {
  shell_variable *a = make_new_array_variable("a");
  array_insert(array_cell(a), 0, "a");
  array_insert(array_cell(a), 1, "b c");
  array_insert(array_cell(a), 5, "$x");
  EXPECT_EQ(printed(a), "a=([0]=\"a\" [1]=\"b c\" [5]=\"\\$x\")\n");
  shell_variable *h = make_new_assoc_variable("h");
  assoc_insert(assoc_cell(h), "k", "v");
  EXPECT_EQ(printed(h), "h=([k]=\"v\" )\n");
  EXPECT_EQ(printed(bind_variable("d", std::nullopt, 0)), "");
  testing::internal::CaptureStdout();
  var_list list{find_variable("d"), a};
  // The list holds pointers, so this marks "d" itself invisible; print_var_list must then skip it
  // and print just the array.
  list[0]->attributes |= ATTR_INVISIBLE;
  print_var_list(&list);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a=([0]=\"a\" [1]=\"b c\" [5]=\"\\$x\")\n");
}

// print_assignment writes the name as "f()", print_func_list as "f ()"; the bodies are the same.
TEST_F(StoreTest, FunctionsPrintWithAndWithoutABlankAfterTheName) {
  auto body = make_group_command(simple({"echo", "hi"}));
  shell_variable *f = bind_function("f", body.get());
  EXPECT_EQ(printed(f), "f() \n{ \n    echo hi\n}\n");
  var_list list{f};
  testing::internal::CaptureStdout();
  print_func_list(&list);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "f () \n{ \n    echo hi\n}\n");
}

// Start-up import.

class ImportTest : public StoreTest {
protected:
  void import(std::vector<std::string> entries, int privileged = 0) {
    // The strings are moved into the member before their addresses are taken, because moving a
    // short string afterwards would leave the pointers aimed at the old place. As a member the
    // text outlives the call, until the next import replaces it.
    storage_ = std::move(entries);
    std::vector<char *> env;
    for (std::string &s : storage_)
      env.push_back(s.data());
    env.push_back(nullptr);
    initialize_shell_variables(env.data(), privileged);
  }
  void TearDown() override {
    // The hook is a global that some tests replace, so it is put back here for the tests that use
    // the real import.
    import_function_hook = import_function_definition;
    StoreTest::TearDown();
  }
  std::vector<std::string> storage_;
};

// A null inherited level means that SHLVL is not in the environment. The warning is the whole of
// what stderr must hold, so an empty one demands silence.
struct ShlvlCase {
  const char *inherited;
  const char *expected;
  const char *warning;
};

class ShellLevel : public ImportTest, public ::testing::WithParamInterface<ShlvlCase> {};

TEST_P(ShellLevel, ShlvlCountsUpFromTheInheritedLevel) {
  const ShlvlCase &c = GetParam();
  testing::internal::CaptureStderr();
  if (c.inherited)
    import({std::string("SHLVL=") + c.inherited});
  else
    import({});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(value_of("SHLVL"), c.expected);
  EXPECT_TRUE(exported_p(find_variable("SHLVL")));
  EXPECT_EQ(err, c.warning);
}

// The new level is the inherited one plus one. 999 gives 1000, the highest accepted; 1000 gives
// 1001, which is reset to 1 with a warning. -5 would give -4 and becomes 0, while "abc" counts as
// 0 and gives 1. The largest 64-bit value appears unchanged in its warning, since adding one would
// overflow.
INSTANTIATE_TEST_SUITE_P(Values, ShellLevel,
                         ::testing::Values(ShlvlCase{nullptr, "1", ""},
                                           ShlvlCase{"999", "1000", ""},
                                           ShlvlCase{"1000", "1",
                                                     "yosk: warning: shell level (1001) too high, "
                                                     "resetting to 1\n"},
                                           ShlvlCase{"-5", "0", ""}, ShlvlCase{"abc", "1", ""},
                                           ShlvlCase{"5000000000", "1",
                                                     "yosk: warning: shell level (5000000001) too "
                                                     "high, resetting to 1\n"},
                                           ShlvlCase{"9223372036854775807", "1",
                                                     "yosk: warning: shell level "
                                                     "(9223372036854775807) too high, "
                                                     "resetting to 1\n"}));

// IFS, UID and EUID are set by the shell whatever the environment says, while TERM is taken over.
// No PATH is passed in, so the default appears.
TEST_F(ImportTest, DefaultsAndTheVariablesThatNeverComeFromOutside) {
  import({"IFS=:", "UID=12345", "EUID=0x", "TERM=vt100", "PS4=>> "});
  EXPECT_EQ(value_of("IFS"), " \t\n");
  EXPECT_EQ(value_of("UID"), std::to_string(getuid()));
  EXPECT_EQ(value_of("EUID"), std::to_string(geteuid()));
  EXPECT_TRUE(readonly_p(find_variable("UID")));
  EXPECT_FALSE(exported_p(find_variable("UID")));
  EXPECT_EQ(value_of("PATH"), "/usr/local/bin:/usr/local/sbin:/usr/bin:/usr/sbin:/bin:/sbin");
  EXPECT_EQ(value_of("TERM"), "vt100");
  // The inherited PS4 is kept only if the real and effective users agree and are not root, so the
  // expected value depends on who runs the tests.
  bool trusted = getuid() == geteuid() && geteuid() != 0;
  EXPECT_EQ(value_of("PS4"), trusted ? ">> " : "+ ");
  EXPECT_EQ(value_of("OPTIND"), "1");
  EXPECT_TRUE(integer_p(find_variable("OPTIND")));
  EXPECT_EQ(value_of("PPID"), std::to_string(getppid()));
  EXPECT_TRUE(readonly_p(find_variable("YOSK_VERSINFO")));
  // OLDPWD was not passed in, yet it exists: exported but invisible, as it has no value.
  shell_variable *old = find_variable("OLDPWD");
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(invisible_p(old) && exported_p(old));
}

TEST_F(ImportTest, PwdNamingAnotherDirectoryIsReplaced) {
  set_working_directory("/");
  import({"PWD=/nonexistent-dir"});
  EXPECT_NE(value_of("PWD"), "/nonexistent-dir");
}

// The name ends at the first "=", so LANGUAGE_X has the value "a=b". "A-B" is no identifier but
// must still reach the environment.
TEST_F(ImportTest, ImportedVariablesKeepTheirValuesAndEntries) {
  import({"HOME=/home/someone", "LANGUAGE_X=a=b", "EMPTY=", "A-B=c"});
  EXPECT_EQ(value_of("HOME"), "/home/someone");
  EXPECT_EQ(value_of("LANGUAGE_X"), "a=b");
  EXPECT_EQ(value_of("EMPTY"), "");
  shell_variable *home = find_variable("HOME");
  EXPECT_TRUE(exported_p(home) && imported_p(home));
  std::vector<std::string> env = environment();
  for (const char *e : {"HOME=/home/someone", "LANGUAGE_X=a=b", "EMPTY=", "A-B=c"})
    EXPECT_NE(std::find(env.begin(), env.end(), e), env.end()) << e;
  // The entry made for the environment is kept for the next one.
  ASSERT_TRUE(home->export_string);
  EXPECT_EQ(*home->export_string, "HOME=/home/someone");
}

// Takes exactly one definition, which pins down the text a hook receives: the name, a blank, then
// the entry's value. A nonzero return reports success; the null body is enough because the tests
// only look the function up.
int fake_define(std::string_view name, const std::string &text) {
  if (name != "f" || text != "f () { :; }")
    return 0;
  bind_function(name, nullptr);
  return 1;
}

TEST_F(ImportTest, ExportedFunctionIsDefinedByTheHook) {
  import_function_hook = fake_define;
  import({"YOSK_FUNC_f%%=() { :; }"});
  shell_variable *f = find_function("f");
  ASSERT_NE(f, nullptr);
  // fake_define sets no attributes itself, so these two must come from the code around the hook.
  EXPECT_TRUE(exported_p(f) && imported_p(f));
}

// The refused text is not lost: it stays in an invisible exported variable whose entry is the
// original, so child processes still receive it. The variable's name lacks the "%%", though the
// entry keeps it.
TEST_F(ImportTest, AFunctionTheHookRefusesIsKeptAsItCame) {
  import_function_hook = fake_define;
  testing::internal::CaptureStderr();
  import({"YOSK_FUNC_f%%=() { :; }; g() { :; }"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "yosk: error importing function definition for `f'\n");
  EXPECT_EQ(last_command_exit_value, 1);
  EXPECT_EQ(find_function("f"), nullptr);
  shell_variable *v = find_variable("YOSK_FUNC_f");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(invisible_p(v) && exported_p(v));
  EXPECT_EQ(*v->export_string, "YOSK_FUNC_f%%=() { :; }; g() { :; }");
}

// The real import parses the entry and runs nothing; only a lone definition of the entry's own
// name is taken.
TEST_F(ImportTest, ParsedImportTakesOnlyOneDefinitionOfItsOwnName) {
  import({"YOSK_FUNC_f%%=() {  echo hi\n}"});
  shell_variable *f = find_function("f");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(exported_p(f) && imported_p(f));
  // Only the first command of the text is run: a definition on a later line is not.
  import({"YOSK_FUNC_g%%=() { :; }\nh () { :; }"});
  EXPECT_NE(find_function("g"), nullptr);
  EXPECT_EQ(find_function("h"), nullptr);
  // Removes the g just defined; otherwise the checks below that g is absent would fail however the
  // entries were handled.
  unbind_func("g");
  // The three texts fail in different ways: a command after the definition, a redirection with a
  // second definition, and a body that is never closed. The message is searched for within stderr,
  // so other text there does not matter.
  for (const char *entry : {"YOSK_FUNC_g%%=() { :; }; echo injected",
                            "YOSK_FUNC_g%%=() { :; } >out; h () { :; }", "YOSK_FUNC_g%%=() { :"}) {
    testing::internal::CaptureStderr();
    import({entry});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error importing function definition for `g'"), std::string::npos) << entry;
    EXPECT_EQ(find_function("g"), nullptr) << entry;
    EXPECT_EQ(find_function("h"), nullptr) << entry;
  }
}

// The text is one that fake_define would accept, so the missing function shows that the privileged
// flag kept it from being defined. Unlike after a refusal by the hook, the variable's name here
// keeps its "%%".
TEST_F(ImportTest, PrivilegedShellsImportNoFunctions) {
  import_function_hook = fake_define;
  import({"YOSK_FUNC_f%%=() { :; }"}, 1);
  EXPECT_EQ(find_function("f"), nullptr);
  shell_variable *v = find_variable("YOSK_FUNC_f%%");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(invisible_p(v));
}

TEST_F(ImportTest, PosixModeImportsOnlyIdentifierNames) {
  posixly_correct = 1;
  static int calls;
  // The static is what lets a lambda without captures count its calls; it is reset because it
  // would keep its value if the test were repeated in one process.
  calls = 0;
  import_function_hook = [](std::string_view, const std::string &) {
    calls++;
    return 0;
  };
  testing::internal::CaptureStderr();
  import({"YOSK_FUNC_a-b%%=() { :; }"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "yosk: error importing function definition for `a-b'\n");
  // The name is rejected before the hook is called, so the error above does not come from the
  // hook's return of 0.
  EXPECT_EQ(calls, 0);
}

TEST_F(ImportTest, ShellPathFromADotSlashName) {
  const char *saved = shell_name;
  shell_name = "./yosk";
  import({"PWD=/tmp"});
  // PWD is bound again because the import replaces a PWD that does not name the current directory.
  // The "." of "./yosk" then gives way to /tmp.
  bind_variable("PWD", "/tmp", 0);
  EXPECT_EQ(get_yosk_name(), "/tmp/yosk");
  shell_name = saved;
}

// A name starting with "." that PATH does not find is made absolute against PWD; its
// canonical form would need every component to be a directory, the program included, so the
// joined text is kept.
TEST_F(ImportTest, ShellPathFromADotDotNameKeepsTheJoinedText) {
  temp_dir t;
  t.mkdirs("d/empty");
  std::string prog = t.file("d/prog", "", 0755);
  // An open descriptor for the starting directory lets fchdir return there without needing its
  // path.
  int here = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(here, 0);
  ASSERT_EQ(chdir((t / "d").c_str()), 0);
  const char *saved = shell_name;
  shell_name = "../d/prog";
  // PATH names just an empty directory, so the search finds nothing and the name has to be joined
  // to PWD.
  bind_variable("PATH", t / "d/empty", 0);
  bind_variable("PWD", t / "d", 0);
  std::string name = get_yosk_name();
  // The shell's name and the working directory are put back before the result is checked, and
  // before the temporary directory goes away at the end of the test.
  shell_name = saved;
  EXPECT_EQ(fchdir(here), 0);
  close(here);
  EXPECT_EQ(name, t / "d/../d/prog");
}

} // namespace
