// Unit tests of the variable store: lookup order, scopes and locals, name
// references, attributes, the temporary environment, unsetting and the pipeline
// status array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array.h"
#include "command.h"
#include "execute_cmd.h"
#include "flags.h"
#include "shell.h"
#include "sig.h"
#include "store_fixture.h"
#include "subst.h"
#include "unwind_prot.h"
#include "variables.h"

namespace {

// A null result from get_string_value becomes the text "<unset>", so a variable without a value
// and one holding the empty string compare differently in the expectations.
std::string value_of(std::string_view name) {
  const std::string *s = get_string_value(name);
  return s ? *s : std::string("<unset>");
}

// A function call with the current temporary environment as its scope, as the
// executor makes it.
void call_function(const char *name) { push_context(name, 0, std::move(temporary_env)); }

// The word carries the whole assignment with its operator, as in "x=1" or "x+=b". The flag is
// raised only around the call. The result of assign_in_env is dropped here, so a test that expects
// a refusal must call assign_in_env itself. Repeated calls add to the same temporary_env until
// something takes it over or disposes of it.
void set_temp(std::string_view assignment_text) {
  word_desc w;
  w.text = std::string(assignment_text);
  assigning_in_environment = 1;
  assign_in_env(&w, 0);
  assigning_in_environment = 0;
}

TEST_F(StoreTest, GlobalBindAndLookupGiveTheStoredRecord) {
  // The checks below compare addresses, not texts, so a lookup that handed out a copy of the
  // record or of its value would fail them.
  shell_variable *v = bind_variable("x", "abc", 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(find_variable("x"), v);
  EXPECT_EQ(get_string_value("x"), value_cell(v));
  EXPECT_EQ(v->context, 0);
  EXPECT_EQ(find_variable("nope"), nullptr);
  // Names are looked up as views: a name inside a longer text needs no copy of its own.
  std::string_view text = "x[1]";
  EXPECT_EQ(find_variable(text.substr(0, 1)), v);
}

// One setting of the three globals that decide whether temporary_env is consulted, with the value
// x must then show. The name becomes the suffix of the generated test, so it must be unique and
// hold only letters, digits and underscores.
struct LookupCase {
  const char *name;
  int builtin;
  int redir;
  int subshell;
  const char *expected;
};

class LookupOrder : public StoreTest, public ::testing::WithParamInterface<LookupCase> {};

// Builds three layers of x, "global", "local" and "temp", then reads the same name under different
// flags. The function must be entered before set_temp runs, because call_function would otherwise
// take the temporary environment as the function's own scope and leave nothing in temporary_env to
// search.
TEST_P(LookupOrder, TemporaryEnvironmentIsSearchedOnlyWhenTheSituationAsks) {
  const LookupCase &c = GetParam();
  bind_variable("x", "global", 0);
  call_function("f");
  make_local_variable("x");
  bind_variable("x", "local", 0);
  set_temp("x=temp");
  executing_builtin = c.builtin;
  expanding_redir = c.redir;
  subshell_environment = c.subshell;
  EXPECT_EQ(value_of("x"), c.expected);
  // With the flags cleared and the temporary environment gone, the remaining two layers are
  // checked from the inside out, which shows that reading "temp" did not alter the local or the
  // global.
  executing_builtin = expanding_redir = subshell_environment = 0;
  dispose_used_env_vars();
  EXPECT_EQ(value_of("x"), "local");
  pop_context();
  EXPECT_EQ(value_of("x"), "global");
}

// A running builtin or a subshell uncovers "temp", and expanding a redirection hides it again in
// both situations. With builtin=1 and redir=0 the lookup gives "temp"; with builtin=1 and redir=1
// it gives "local".
INSTANTIATE_TEST_SUITE_P(Cases, LookupOrder,
                         ::testing::Values(LookupCase{"plain", 0, 0, 0, "local"},
                                           LookupCase{"builtin", 1, 0, 0, "temp"},
                                           LookupCase{"builtin_redir", 1, 1, 0, "local"},
                                           LookupCase{"subshell", 0, 0, 1, "temp"},
                                           LookupCase{"subshell_redir", 0, 1, 1, "local"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreTest, AssignmentBeforeAFunctionLivesInItsScopeAndEndsWithIt) {
  set_temp("x=1");
  call_function("f");
  shell_variable *v = find_variable("x");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*value_cell(v), "1");
  // The function's scope sits one level above the global one, whose variables carry context 0.
  EXPECT_EQ(v->context, 1);
  EXPECT_TRUE(tempvar_p(v));
  pop_context();
  EXPECT_EQ(find_variable("x"), nullptr);
}

TEST_F(StoreTest, ExportedTemporaryVariableReachesTheGlobalScopeWithoutTemporaryMarks) {
  set_temp("x=1");
  call_function("f");
  // This mark makes the difference between dying with the scope, as in the test before, and moving
  // outward when pop_context removes it. The move has to strip both the temporary mark and this
  // one, or the global would keep being treated as temporary.
  find_variable("x")->attributes |= ATTR_PROPAGATE;
  pop_context();
  shell_variable *v = find_variable("x");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*value_cell(v), "1");
  EXPECT_TRUE(exported_p(v));
  EXPECT_FALSE(v->attributes & (ATTR_TEMP_VAR | ATTR_PROPAGATE));
}

TEST_F(StoreTest, PosixModeKeepsAssignmentsBeforeAFunction) {
  // No variable is marked here: the mode alone makes pop_context keep the assignment.
  posixly_correct = 1;
  set_temp("x=1");
  call_function("f");
  pop_context();
  EXPECT_EQ(value_of("x"), "1");
}

// The new local has no value yet, so it is invisible, but it takes the exported attribute over
// from the global it hides. A second declaration in the same function returns the same record
// instead of stacking another one on top.
TEST_F(StoreTest, LocalShadowsGlobalAndStartsInvisibleButExported) {
  shell_variable *g = bind_variable("x", "g", 0);
  g->attributes |= ATTR_EXPORTED;
  call_function("f");
  shell_variable *l = make_local_variable("x");
  ASSERT_NE(l, nullptr);
  EXPECT_NE(l, g);
  EXPECT_TRUE(invisible_p(l));
  EXPECT_TRUE(local_p(l));
  EXPECT_TRUE(exported_p(l));
  EXPECT_EQ(find_variable("x"), l);
  EXPECT_EQ(make_local_variable("x"), l);
  pop_context();
  EXPECT_EQ(find_variable("x"), g);
}

// If the local were simply removed, the next lookup would fall through to the global and show "g"
// inside the function. The emptied record stays in place to stop that, and the later assignment of
// "2" fills this same record, so it is still local and still ends with the function.
TEST_F(StoreTest, UnsettingALocalLeavesAPlaceholderUntilTheFunctionReturns) {
  bind_variable("x", "g", 0);
  call_function("f");
  make_local_variable("x");
  bind_variable("x", "1", 0);
  EXPECT_EQ(unbind_variable("x"), 0);
  shell_variable *p = find_variable("x");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(invisible_p(p));
  EXPECT_TRUE(local_p(p));
  EXPECT_TRUE(var_isnull(p));
  bind_variable("x", "2", 0);
  EXPECT_EQ(find_variable("x"), p);
  EXPECT_EQ(value_of("x"), "2");
  pop_context();
  EXPECT_EQ(value_of("x"), "g");
}

// While g runs, y belongs to the outer function f and is not a local of the current one, so no
// placeholder is left and the name disappears at once. The last unbind finds nothing and reports
// -1. Two scopes were pushed, so two pops are needed.
TEST_F(StoreTest, UnsettingAGlobalOrAnOuterLocalRemovesIt) {
  bind_variable("x", "g", 0);
  call_function("f");
  make_local_variable("y");
  bind_variable("y", "outer", 0);
  call_function("g");
  EXPECT_EQ(unbind_variable("y"), 0);
  EXPECT_EQ(find_variable("y"), nullptr);
  EXPECT_EQ(unbind_variable("x"), 0);
  EXPECT_EQ(find_variable("x"), nullptr);
  EXPECT_EQ(unbind_variable("x"), -1);
  pop_context();
  pop_context();
}

// A readonly local of a calling function does not stop the called function from declaring its own
// r, whereas a readonly global g stops any local of that name and yields null. The attribute is
// added after the value is bound, because a bind in the other order would be refused.
TEST_F(StoreTest, LocalOfAnOuterReadonlyLocalShadowsButGlobalReadonlyRefuses) {
  bind_variable("g", "1", 0)->attributes |= ATTR_READONLY;
  call_function("f");
  shell_variable *outer = make_local_variable("r");
  bind_variable("r", "1", 0);
  outer->attributes |= ATTR_READONLY;
  call_function("h");
  shell_variable *inner = make_local_variable("r");
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner, outer);
  testing::internal::CaptureStderr();
  EXPECT_EQ(make_local_variable("g"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yosk: g: readonly variable\n");
  pop_context();
  pop_context();
}

// The assignment already sits in the function's own scope, so the declaration finds that record
// and returns it with its value, instead of making an empty local.
TEST_F(StoreTest, LocalOfAnAssignmentBeforeTheCallKeepsItsValue) {
  bind_variable("x", "g", 0);
  set_temp("x=1");
  call_function("f");
  shell_variable *t = find_variable("x");
  EXPECT_EQ(make_local_variable("x"), t);
  EXPECT_EQ(value_of("x"), "1");
  pop_context();
  EXPECT_EQ(value_of("x"), "g");
}

TEST_F(StoreTest, KillingTheLocalsUncoversTheOuterVariables) {
  bind_variable("x", "g", 0);
  call_function("f");
  make_local_variable("x");
  bind_variable("x", "l", 0);
  // Only the variables go. The function's scope stays on the chain, so pop_context is still due
  // afterwards.
  kill_all_local_variables();
  EXPECT_EQ(value_of("x"), "g");
  pop_context();
}

// Unlike set_temp, this passes 1 as the second argument of assign_in_env, and the new IFS must
// then show in getifs at once. Disposing of the temporary environment has to bring the splitting
// characters back to the global value " ", not merely drop the variable.
TEST_F(StoreTest, IfsBeforeABuiltinActsWhileItRunsAndEndsWithIt) {
  bind_variable("IFS", " ", 0);
  stupidly_hack_special_variables("IFS");
  word_desc w;
  w.text = "IFS=:";
  assigning_in_environment = 1;
  assign_in_env(&w, 1);
  assigning_in_environment = 0;
  EXPECT_EQ(getifs(), ":");
  dispose_used_env_vars();
  EXPECT_EQ(getifs(), " ");
}

// No function was entered, so the chain holds no scope that could own a local. The result is null,
// and a caller must check for it.
TEST_F(StoreTest, LocalOutsideAFunctionIsAnInternalError) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(make_local_variable("x"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "yosk: make_local_variable: no function context at current scope\n");
}

// Only the global scope is on the chain, and it is neither a function's scope nor a temporary one.
// Both calls must report this and leave the head alone, since removing it would take the global
// variables off the search path.
TEST_F(StoreTest, PoppingTheWrongKindOfScopeChangesNothing) {
  testing::internal::CaptureStderr();
  pop_var_context();
  pop_scope(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "yosk: pop_var_context: head of shell_variables not a function context\n"
            "yosk: pop_scope: head of shell_variables not a temporary environment "
            "scope\n");
  EXPECT_EQ(shell_variables, global_variables);
}

// Name references.

shell_variable *make_ref(const char *name, const char *target) {
  // The target is stored as an ordinary value first and the attribute is added afterwards. Once
  // the attribute is set, a bind to this name would go to the target. The target is not checked
  // here, which lets tests build empty and circular references.
  shell_variable *r = bind_variable(name, target, 0);
  r->attributes |= ATTR_NAMEREF;
  return r;
}

// The target v does not exist until the assignment through r creates it, and the returned record
// is the target's, not the reference's. Unsetting follows the same path: unbind_variable("r")
// removes v and leaves r, so removing the reference itself takes unbind_nameref.
TEST_F(StoreTest, NameReferenceAssignsAndReadsItsTarget) {
  make_ref("r", "v");
  shell_variable *v = bind_variable("r", "1", 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name, "v");
  EXPECT_EQ(value_of("v"), "1");
  EXPECT_EQ(find_variable("r"), find_variable("v"));
  EXPECT_EQ(find_variable_noref("r")->name, "r");
  EXPECT_EQ(unbind_variable("r"), 0);
  EXPECT_EQ(find_variable("v"), nullptr);
  EXPECT_NE(find_variable_noref("r"), nullptr);
  EXPECT_EQ(unbind_nameref("r"), 0);
  EXPECT_EQ(find_variable_noref("r"), nullptr);
}

TEST_F(StoreTest, CircularNameReferenceWarnsAndResolvesToNothing) {
  // The reference names itself, so following it would never end. The lookup must give up with a
  // warning and null.
  make_ref("a", "a");
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_variable("a"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yosk: warning: a: circular name reference\n");
}

TEST_F(StoreTest, EightReferencesResolveAndANinthFailsSilently) {
  // r1 -> r2 -> ... -> r9 -> target
  for (int i = 1; i <= 9; i++) {
    // The names are new when they are bound, so no bind in this loop is diverted through a
    // reference made earlier.
    std::string name = "r" + std::to_string(i);
    std::string next = i == 9 ? "target" : "r" + std::to_string(i + 1);
    make_ref(name.c_str(), next.c_str());
  }
  bind_variable("target", "t", 0);
  testing::internal::CaptureStderr();
  // From r2 the path passes r2 to r9, which is eight references, and reaches the target. Starting
  // at r1 makes it nine, one too many, and the result is null without the warning that a circular
  // reference gives.
  EXPECT_EQ(find_variable("r2")->name, "target");
  EXPECT_EQ(find_variable("r1"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StoreTest, EmptyReferenceResolvesToNothing) {
  // An empty target names no variable, and the lookup gives null rather than falling back to the
  // reference's own record.
  make_ref("e", "");
  EXPECT_EQ(find_variable("e"), nullptr);
}

// The refusal names the variable that keeps its value, not the reference that led to it.
TEST_F(StoreTest, ReadonlyTargetOfAReferenceIsNamedInTheRefusal) {
  bind_variable("rov", "1", 0)->attributes |= ATTR_READONLY;
  bind_variable("rr", "rov", 0)->attributes |= ATTR_NAMEREF;
  testing::internal::CaptureStderr();
  // rr itself is not readonly. The bind is redirected to rov first and only then meets the
  // attribute, which is why the message names rov.
  bind_variable("rr", "2", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yosk: rov: readonly variable\n");
  EXPECT_EQ(value_of("rov"), "1");
}

// An integer assignment that cannot be evaluated abandons the command and first runs the
// clean-ups its callers registered, such as leaving a function's scope.
TEST_F(StoreTest, FailedIntegerAssignmentRunsTheCleanups) {
  // A lambda without captures cannot reach an automatic local, so the counter is static. It is set
  // to 0 explicitly because a static keeps its count if the test runs again in the same process.
  static int cleaned;
  cleaned = 0;
  add_unwind_protect([](void *) { cleaned++; }, nullptr);
  make_new_variable("n", global_variables->table.get())->attributes |= ATTR_INTEGER;
  testing::internal::CaptureStderr();
  int code = 0;
  // The expression lacks its right operand. The failure leaves bind_variable as an exception that
  // carries the code, so control reaches the expectations below only through this handler.
  try {
    bind_variable("n", "1 +", 0);
  } catch (const top_level_unwind &u) {
    code = u.code;
  }
  // The text is not compared, but the capture must be ended: the test library allows only one
  // capture of stderr at a time.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, TL_DROP_COMMAND);
  EXPECT_EQ(cleaned, 1);
}

// No g exists when the function assigns through its local reference. The assignment must create g
// in the global scope, since a variable made in the function's scope would be gone after
// pop_context.
TEST_F(StoreTest, ReferenceInsideAFunctionAssignsTheGlobalItNames) {
  call_function("f");
  make_local_variable("r");
  shell_variable *r = bind_variable("r", "g", 0);
  r->attributes |= ATTR_NAMEREF;
  bind_variable("r", "5", 0);
  pop_context();
  EXPECT_EQ(value_of("g"), "5");
}

// Attributes.

struct AttrCase {
  const char *name;
  int attrs;
  std::vector<std::pair<const char *, int>> assignments;
  const char *expected;
};

class Attributes : public StoreTest, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(Attributes, ValuesAreConvertedAsTheAttributesSay) {
  const AttrCase &c = GetParam();
  // Binding std::nullopt creates the variable without a value, so the first text is already
  // converted under the attributes and an append can be tried on an unset variable.
  shell_variable *v = bind_variable("v", std::nullopt, 0);
  v->attributes |= c.attrs;
  for (const auto &[text, flags] : c.assignments)
    bind_variable("v", text, flags);
  EXPECT_EQ(value_of("v"), c.expected);
}

// For integers, appending adds: 2+3 gives 5, and appending 4 gives 9. In integer_append_unset the
// text x is read as the name of an unset variable and counts as 0, so 7 stays 7. Appended text is
// converted too, so "ab" and "cd" give "ABCD". When attributes are combined, capitalizing beats
// upper case ("aBC" gives "Abc") and integer beats upper case ("1+1" gives "2").
INSTANTIATE_TEST_SUITE_P(
    Cases, Attributes,
    ::testing::Values(
        AttrCase{"integer", ATTR_INTEGER, {{"2+3", 0}}, "5"},
        AttrCase{"integer_append", ATTR_INTEGER, {{"2+3", 0}, {"4", ASSIGN_APPEND}}, "9"},
        AttrCase{"integer_append_unset", ATTR_INTEGER, {{"7", 0}, {"x", ASSIGN_APPEND}}, "7"},
        AttrCase{"upper_append", ATTR_UPPERCASE, {{"ab", 0}, {"cd", ASSIGN_APPEND}}, "ABCD"},
        AttrCase{"lower", ATTR_LOWERCASE, {{"AbC", 0}}, "abc"},
        AttrCase{"capitalize", ATTR_CAPITALIZE, {{"aBCD", 0}}, "Abcd"},
        AttrCase{"capitalize_wins", ATTR_CAPITALIZE | ATTR_UPPERCASE, {{"aBC", 0}}, "Abc"},
        AttrCase{"integer_wins", ATTR_INTEGER | ATTR_UPPERCASE, {{"1+1", 0}}, "2"},
        AttrCase{"append_new", 0, {{"y", ASSIGN_APPEND}}, "y"},
        AttrCase{"append", 0, {{"a", 0}, {"b", ASSIGN_APPEND}}, "ab"}),
    [](const auto &info) { return std::string(info.param.name); });

// The expression is evaluated before anything is stored, so the failure leaves the old value "1"
// in place.
TEST_F(StoreTest, BadIntegerExpressionAbandonsTheCommand) {
  bind_variable("n", "1", 0)->attributes |= ATTR_INTEGER;
  testing::internal::CaptureStderr();
  EXPECT_THROW(bind_variable("n", "1+", 0), top_level_unwind);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(value_of("n"), "1");
}

TEST_F(StoreTest, ReadonlyRefusesWithItsMessageButHooksStillRun) {
  bind_variable("r", "1", 0)->attributes |= ATTR_READONLY;
  testing::internal::CaptureStderr();
  // A refusal still returns the existing variable, not null, so a caller cannot tell it from
  // success by the pointer.
  shell_variable *v = bind_variable("r", "2", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yosk: r: readonly variable\n");
  EXPECT_EQ(v, find_variable("r"));
  EXPECT_EQ(value_of("r"), "1");

  static int hook_calls = 0;
  // A variable with an assign_hook takes a different path: the hook is called despite the readonly
  // attribute, and it decides what happens to the value.
  shell_variable *h = bind_variable("h", std::nullopt, 0);
  h->attributes |= ATTR_READONLY;
  h->assign_hook = [](shell_variable *self, opt_value, std::int64_t, opt_value) {
    hook_calls++;
    return self;
  };
  bind_variable("h", "x", 0);
  EXPECT_EQ(hook_calls, 1);
}

// This attribute keeps the old value as readonly does, but prints nothing, so the empty message is
// the point that separates the two.
TEST_F(StoreTest, NoAssignIsSilentlyIgnored) {
  bind_variable("q", "1", 0)->attributes |= ATTR_NO_ASSIGN;
  testing::internal::CaptureStderr();
  bind_variable("q", "2", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(value_of("q"), "1");
}

// The array is sparse: index 3 exists before the scalar assignment adds index 0, which makes two
// elements, not four. Reading the plain name of the associative array gives back what the scalar
// assignment stored.
TEST_F(StoreTest, ScalarAssignmentToArraysGoesToElementZeroOrKeyZero) {
  shell_variable *a = make_new_array_variable("a");
  array_insert(array_cell(a), 3, "three");
  bind_variable("a", "zero", 0);
  EXPECT_EQ(*array_reference(array_cell(a), 0), "zero");
  EXPECT_EQ(array_num_elements(array_cell(a)), 2);
  make_new_assoc_variable("h");
  bind_variable("h", "v", 0);
  EXPECT_EQ(value_of("h"), "v");
}

TEST_F(StoreTest, AllexportMarksAssignmentsExported) {
  mark_modified_vars = 1;
  EXPECT_TRUE(exported_p(bind_variable("x", "1", 0)));
  EXPECT_TRUE(exported_p(bind_function("f", nullptr)));
}

// The number is stored as the text "-42", and the variable must still count as an integer
// afterwards, so later assignments are evaluated again.
TEST_F(StoreTest, IntegerBindKeepsTheAttributeWithoutEvaluatingAgain) {
  bind_variable("n", "0", 0)->attributes |= ATTR_INTEGER;
  shell_variable *v = bind_var_to_int("n", -42);
  EXPECT_EQ(*value_cell(v), "-42");
  EXPECT_TRUE(integer_p(v));
}

// The same call on a readonly variable stores nothing, and the refusal must not cost the variable
// its integer attribute either.
TEST_F(StoreTest, ARefusedNumberAssignmentKeepsTheIntegerAttribute) {
  shell_variable *n = bind_variable("n", "1", 0);
  n->attributes |= ATTR_INTEGER | ATTR_READONLY;
  testing::internal::CaptureStderr();
  bind_var_to_int("n", 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yosk: n: readonly variable\n");
  EXPECT_TRUE(integer_p(n));
  EXPECT_EQ(value_of("n"), "1");
}

// The bind is confined to the one table that is passed in, and both the reference and its target
// live there. It has to find the existing v and overwrite it; the unchanged entry count shows that
// no second record was added. The table pointer is borrowed from the scope and ends with
// pop_context.
TEST_F(StoreTest, BindingThroughAReferenceInOneTableReusesItsTarget) {
  call_function("f");
  make_local_variable("v");
  bind_variable("v", "old", 0);
  make_local_variable("r");
  shell_variable *r = bind_variable("r", "v", 0);
  r->attributes |= ATTR_NAMEREF;
  var_table *table = shell_variables->table.get();
  int before = hash_size(table);
  shell_variable *v = bind_variable_internal("r", "new", table, 0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name, "v");
  EXPECT_EQ(hash_size(table), before);
  EXPECT_EQ(value_of("v"), "new");
  pop_context();
}

// With ASSIGN_NAMEREF the value goes into the reference itself and must be a valid name. A
// rejected value gives null and leaves r invisible, while an accepted one returns r.
TEST_F(StoreTest, NamerefValueMustNameAVariable) {
  shell_variable *r = bind_variable("r", std::nullopt, 0);
  r->attributes |= ATTR_NAMEREF | ATTR_INVISIBLE;
  EXPECT_EQ(bind_variable_value(r, "not a name", ASSIGN_NAMEREF), nullptr);
  EXPECT_TRUE(invisible_p(r));
  EXPECT_EQ(bind_variable_value(r, "ok", ASSIGN_NAMEREF), r);
  EXPECT_EQ(*value_cell(r), "ok");
}

TEST_F(StoreTest, ReadonlyAtStartupCreatesAnInvisibleVariable) {
  // The name was never bound, so the record exists only to carry the attribute, and it stays
  // invisible because it has no value.
  set_var_read_only("PATHX");
  shell_variable *v = find_variable("PATHX");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(readonly_p(v));
  EXPECT_TRUE(invisible_p(v));
}

// Temporary environment.

TEST_F(StoreTest, TemporaryAssignmentsAreOneEntryPerNameAndLeaveTheShellAlone) {
  // The second assignment replaces the first instead of adding an entry, and the ready-made export
  // text follows it to "x=2". The shell's own x is not touched, so "a" is back as soon as the
  // temporary environment is disposed of.
  bind_variable("x", "a", 0);
  set_temp("x=1");
  set_temp("x=2");
  EXPECT_EQ(hash_size(temporary_env.get()), 1);
  shell_variable *t = find_tempenv_variable("x");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(*value_cell(t), "2");
  EXPECT_EQ(*t->export_string, "x=2");
  EXPECT_TRUE(exported_p(t) && tempvar_p(t));
  dispose_used_env_vars();
  EXPECT_EQ(temporary_env, nullptr);
  EXPECT_EQ(value_of("x"), "a");
}

// No temporary x exists yet, so the append starts from the shell variable: "a" and "b" give "ab".
// An assignment with nothing after the equals sign stores an empty string, not a missing value.
TEST_F(StoreTest, TemporaryAppendSeesTheOldValue) {
  bind_variable("x", "a", 0);
  set_temp("x+=b");
  EXPECT_EQ(*value_cell(find_tempenv_variable("x")), "ab");
  set_temp("e=");
  EXPECT_EQ(*value_cell(find_tempenv_variable("e")), "");
}

TEST_F(StoreTest, TemporaryAssignmentToReadonlyIsRefused) {
  bind_variable("r", "1", 0)->attributes |= ATTR_READONLY;
  word_desc w;
  w.text = "r=2";
  testing::internal::CaptureStderr();
  // Zero reports the refusal, and no entry for r is left behind.
  EXPECT_EQ(assign_in_env(&w, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yosk: r: readonly variable\n");
  EXPECT_EQ(find_tempenv_variable("r"), nullptr);
}

// Merging turns the temporary entry into an ordinary variable: the export attribute stays and the
// temporary mark goes. No function is active, so the current scope is the global one.
TEST_F(StoreTest, MergingKeepsAssignmentsExportedInTheCurrentScope) {
  set_temp("x=5");
  merge_temporary_env();
  shell_variable *v = find_variable("x");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*value_cell(v), "5");
  EXPECT_TRUE(exported_p(v));
  EXPECT_FALSE(tempvar_p(v));
}

TEST_F(StoreTest, ExportedTemporaryVariableSurvivesTheCommand) {
  set_temp("x=1");
  // Without this mark dispose_used_env_vars would drop x, as it does in the first test of this
  // group.
  find_tempenv_variable("x")->attributes |= ATTR_PROPAGATE;
  dispose_used_env_vars();
  EXPECT_EQ(value_of("x"), "1");
}

// The temporary environment becomes the innermost scope, so the unset meets the temporary x first
// and stops there. The global x must survive both the unset and the removal of the scope.
TEST_F(StoreTest, BuiltinScopeOfUnsetRemovesOnlyTheTemporaryVariable) {
  bind_variable("x", "g", 0);
  set_temp("x=1");
  push_scope(CTX_BUILTIN_ENV, std::move(temporary_env));
  EXPECT_EQ(unbind_variable("x"), 0);
  pop_scope(1);
  EXPECT_EQ(value_of("x"), "g");
}

// The two temporary variables differ only in the mark. When the scope is popped with 0, x moves
// outward without its temporary marks and y is lost. The marks have to go, or the surviving x
// would still be taken for a temporary one.
TEST_F(StoreTest, ABuiltinReachedThroughCommandKeepsOnlyExportedMarkedVariables) {
  set_temp("x=1");
  set_temp("y=2");
  find_tempenv_variable("x")->attributes |= ATTR_PROPAGATE;
  push_scope(CTX_BUILTIN_ENV, std::move(temporary_env));
  pop_scope(0);
  shell_variable *x = find_variable("x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(*value_cell(x), "1");
  EXPECT_TRUE(exported_p(x));
  EXPECT_FALSE(x->attributes & (ATTR_TEMP_VAR | ATTR_PROPAGATE));
  EXPECT_EQ(find_variable("y"), nullptr);
}

// The assignment must reach both records. The temporary copy gets "2" and loses its export text,
// which still said "x=1" and would pass the old value on. The global also holds "2", which shows
// once the temporary copy is gone.
TEST_F(StoreTest, AssignmentWhileABuiltinRunsUpdatesTheTemporaryCopy) {
  bind_variable("x", "g", 0);
  set_temp("x=1");
  bind_variable("x", "2", 0);
  EXPECT_EQ(*value_cell(find_tempenv_variable("x")), "2");
  EXPECT_FALSE(find_tempenv_variable("x")->export_string);
  dispose_used_env_vars();
  EXPECT_EQ(value_of("x"), "2");
}

// Functions.

TEST_F(StoreTest, FunctionsLiveInTheirOwnTable) {
  // A null body is enough here, because only the table is under test. The variable lookup of the
  // same name must find nothing, and a second removal reports -1.
  shell_variable *f = bind_function("f", nullptr);
  EXPECT_TRUE(function_p(f));
  EXPECT_EQ(find_function("f"), f);
  EXPECT_EQ(find_variable("f"), nullptr);
  EXPECT_EQ(unbind_func("f"), 0);
  EXPECT_EQ(unbind_func("f"), -1);
}

// Pipeline status.

std::vector<std::pair<std::int64_t, std::string>> pipestatus() {
  // The list is circular with a head that holds no element, so the walk ends when it comes back to
  // the head. Indexes are kept beside the values to make gaps visible. PIPESTATUS must already
  // exist as an array, since the lookup is not checked.
  std::vector<std::pair<std::int64_t, std::string>> out;
  array *a = array_cell(find_variable("PIPESTATUS"));
  for (array_element *e = array_first_element(a); e != a->head; e = e->next)
    out.emplace_back(e->index, *e->value);
  return out;
}

// The status list ends with -1, which the count leaves out: three statuses are passed as four ints
// and the count 3. A shorter pipeline must remove the leftover element 2, and a single exit status
// leaves only element 0.
TEST_F(StoreTest, PipestatusFollowsThePipelines) {
  int three[] = {0, 1, 0, -1};
  set_pipestatus_array(three, 3);
  EXPECT_EQ(pipestatus(), (decltype(pipestatus()){{0, "0"}, {1, "1"}, {2, "0"}}));
  int two[] = {4, 5, -1};
  set_pipestatus_array(two, 2);
  EXPECT_EQ(pipestatus(), (decltype(pipestatus()){{0, "4"}, {1, "5"}}));
  set_pipestatus_from_exit(1);
  EXPECT_EQ(pipestatus(), (decltype(pipestatus()){{0, "1"}}));
}

// Existing elements are reused in index order and keep their indexes. With elements 0 and 5, the
// statuses 1 and 2 land at 0 and 5. With three statuses, 7 and 8 again go to 0 and 5, and the
// third, having no element left, is inserted at its own position 2, so the walk shows 7, 9, 8.
TEST_F(StoreTest, PipestatusRewritesExistingElementsInIndexOrder) {
  set_pipestatus_from_exit(0);
  array_insert(array_cell(find_variable("PIPESTATUS")), 5, "x");
  int two[] = {1, 2, -1};
  set_pipestatus_array(two, 2);
  EXPECT_EQ(pipestatus(), (decltype(pipestatus()){{0, "1"}, {5, "2"}}));
  int three[] = {7, 8, 9, -1};
  set_pipestatus_array(three, 3);
  EXPECT_EQ(pipestatus(), (decltype(pipestatus()){{0, "7"}, {2, "9"}, {5, "8"}}));
}

// The saved array is independent of the later update to 4, and restoring it takes over its
// ownership. Once the user has replaced the array with a scalar, an update finds no array to write
// to and must leave the "x" alone.
TEST_F(StoreTest, ScalarPipestatusStopsUpdatesAndSaveRestoreRoundTrips) {
  set_pipestatus_from_exit(3);
  array_ptr saved = save_pipestatus_array();
  set_pipestatus_from_exit(4);
  restore_pipestatus_array(std::move(saved));
  EXPECT_EQ(pipestatus(), (decltype(pipestatus()){{0, "3"}}));
  unbind_variable("PIPESTATUS");
  bind_variable("PIPESTATUS", "x", 0);
  set_pipestatus_from_exit(5);
  EXPECT_EQ(value_of("PIPESTATUS"), "x");
}

// Positional parameters.

TEST_F(StoreTest, FunctionCallsSaveAndRestoreThePositionalParameters) {
  // Each pop must bring back the caller's parameters, including a missing one: after g returns,
  // the second parameter is unset as f left it, not the "b" of the outermost level. The final
  // pop_dollar_vars finds nothing saved and must change nothing.
  dollar_vars[1] = "a";
  dollar_vars[2] = "b";
  call_function("f");
  dollar_vars[1] = "x";
  dollar_vars[2].reset();
  call_function("g");
  dollar_vars[1] = "y";
  pop_context();
  EXPECT_EQ(dollar_vars[1], "x");
  EXPECT_FALSE(dollar_vars[2]);
  pop_context();
  EXPECT_EQ(dollar_vars[1], "a");
  EXPECT_EQ(dollar_vars[2], "b");
  pop_dollar_vars();
  EXPECT_EQ(dollar_vars[1], "a");
}

} // namespace
