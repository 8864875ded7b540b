// Array variables: subscript syntax, negative indices, element assignment and unset, values
// and keys, compound assignment and the printed assignment form.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "array.h"
#include "arrayfunc.h"
#include "assoc.h"
#include "command.h"
#include "execute_cmd.h"
#include "lib/sh/casemod.h"
#include "make_cmd.h"
#include "sig.h"
#include "subst.h"
#include "variables.h"

namespace {

// Fixture over the process-wide variable tables. SetUp clears the short names the tests share,
// make_indexed or the function under test fills an array, and elements and printed turn it back
// into text that can be compared. The tables outlive each test, so a test that binds a name
// outside SetUp's list, such as target, r or IFS, has to unset it itself.
class ArrayVarTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Creates the tables just for the first test that runs in the process; later tests find them
    // and go on using them.
    if (global_variables == nullptr)
      create_variable_tables();
    // Clearing before the test rather than after it means that a test which failed halfway cannot
    // pass its variables on to the next one.
    for (const char *name : {"a", "b", "h", "s", "u", "i"})
      unbind_variable(name);
    // Starts at zero so that the tests expecting status 1 see it set by their own failing
    // assignment.
    last_command_exit_value = 0;
  }

  // "index=value ..." of an indexed array variable.
  static std::string elements(const char *name) {
    shell_variable *v = find_variable(name);
    if (v == nullptr || array_cell(v) == nullptr)
      return "<none>";
    std::string out;
    const array *a = array_cell(v);
    // The elements form a ring with head as a sentinel that carries no element, so the walk starts
    // behind head and ends on coming back to it. With q at 4 and p at 0 the result is "0=p 4=q",
    // and gaps between indices stay visible.
    for (const array_element *e = a->head->next; e != a->head; e = e->next)
      out += (out.empty() ? "" : " ") + std::to_string(e->index) + "=" +
             (e->value ? *e->value : "<null>");
    return out;
  }

  // Stores each text under the index given, so arrays with gaps can be built without going through
  // the subscript parser under test. The index is an int here; larger ones have to be assigned as
  // text.
  static void make_indexed(const char *name,
                           std::initializer_list<std::pair<int, const char *>> c) {
    shell_variable *v = make_new_array_variable(name);
    for (const auto &[i, text] : c)
      array_insert(array_cell(v), i, text);
  }

  // Words as the lexer gives them inside name=( ... ): subscripted ones carry WF_ASSIGNMENT.
  static std::unique_ptr<word_list> words(std::initializer_list<const char *> texts) {
    std::unique_ptr<word_list> list;
    for (const char *t : texts) {
      auto w = make_bare_word(t);
      // Looks at the first character only, so a word like "[x" is flagged as well although it
      // never closes its bracket; the test of bad compound words depends on that.
      if (t[0] == '[')
        w->flags |= WF_ASSIGNMENT;
      // Each word goes in front of the list so far, which leaves the list backwards until
      // list_reverse puts it in the order of the arguments. That order matters, since words
      // without a subscript take their index from the words before them.
      list = make_word_list(std::move(w), std::move(list));
    }
    return list_reverse(std::move(list));
  }

  static std::string printed(shell_variable *v, int quoted) {
    ::testing::internal::CaptureStdout();
    // Indexed and associative arrays have separate print functions, so the variable's own kind
    // decides which one runs and callers need not know it.
    if (assoc_p(v))
      print_assoc_assignment(v, quoted);
    else
      print_array_assignment(v, quoted);
    // Pushes out what stdio still buffers while descriptor 1 points to the capture.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  // Searches for a part of the text, so the checks hold whatever prefix the shell puts before its
  // message.
  static bool stderr_has(const std::string &err, const std::string &text) {
    return err.find(text) != std::string::npos;
  }
};

// A text and the exact result wanted for it: the two are compared as ints, so a nonzero value
// other than 1 would not pass for valid.
struct reference_case {
  const char *text;
  int valid;
};

// Needs none of the variable setup, because the answer expected depends on the spelling of the
// reference alone and not on whether the array exists.
class ValidReferenceTest : public ::testing::TestWithParam<reference_case> {};

TEST_P(ValidReferenceTest, Classifies) {
  EXPECT_EQ(valid_array_reference(GetParam().text), GetParam().valid) << GetParam().text;
}

// A valid reference is a legal name followed by a subscript that closes and is not blank. Inner
// brackets have to balance, as in "a[b[1]]". Text behind the closing bracket is accepted, as in
// "a[1]junk", so a valid result does not mean that the whole string was used.
INSTANTIATE_TEST_SUITE_P(Syntax, ValidReferenceTest,
                         ::testing::Values(reference_case{"a[1]", 1}, reference_case{"a[1]junk", 1},
                                           reference_case{"_x9[ i ]", 1},
                                           reference_case{"a[b[1]]", 1}, reference_case{"a[]", 0},
                                           reference_case{"a[ \t]", 0}, reference_case{"1a[0]", 0},
                                           reference_case{"a[0", 0}, reference_case{"a", 0},
                                           reference_case{"[1]", 0}));

TEST_F(ArrayVarTest, NameAndSubscriptAreSplit) {
  std::string_view sub;
  // Starts at -1 so that the 0 expected for "plain" proves that the function wrote it.
  int len = -1;
  EXPECT_EQ(array_variable_name("arr[12]x", &sub, &len), "arr");
  // The subscript keeps its closing bracket and the length counts it: "12]" is 3 characters, and
  // the x behind it belongs to neither.
  EXPECT_EQ(sub, "12]");
  EXPECT_EQ(len, 3);
  // Text without a bracket yields no name and a length of 0, whereas the empty subscript further
  // down also prints a message.
  EXPECT_EQ(array_variable_name("plain", &sub, &len), std::nullopt);
  EXPECT_EQ(len, 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(array_variable_name("a[]", &sub, &len), std::nullopt);
  EXPECT_TRUE(stderr_has(::testing::internal::GetCapturedStderr(), "a[]: bad array subscript"));
}

TEST_F(ArrayVarTest, NegativeIndexCountsFromTheEnd) {
  make_indexed("a", {{0, "p"}, {4, "q"}});
  // A negative subscript counts from one past the highest index. With 4 as the highest, -1 is
  // 4+1-1 = 4, -2 is 3, a gap without a value, and -5 is 0, which holds p.
  ASSERT_NE(assign_array_element("a[-1]", "x", 0), nullptr);
  EXPECT_EQ(elements("a"), "0=p 4=x");
  EXPECT_EQ(get_array_value("a[-2]", 0, nullptr, nullptr), std::nullopt);
  EXPECT_EQ(get_array_value("a[-5]", 0, nullptr, nullptr), "p");

  bind_variable("s", "old", 0);
  // A scalar counts as an array whose one element is at index 0, so -1 means 0. The assignment
  // turns s into an array and replaces the old value.
  ASSERT_NE(assign_array_element("s[-1]", "x", 0), nullptr);
  EXPECT_EQ(elements("s"), "0=x");

  ::testing::internal::CaptureStderr();
  // An unset name has no elements to count back from, so the assignment fails, and the last check
  // makes sure that the failed attempt did not leave an empty u behind.
  EXPECT_EQ(assign_array_element("u[-1]", "x", 0), nullptr);
  bind_variable("b", "scalar", 0);
  // Reading differs from assigning here: a negative subscript on a scalar is refused, though index
  // 0 reads its value. The message also names just the variable, without the subscript.
  EXPECT_EQ(get_array_value("b[-1]", 0, nullptr, nullptr), std::nullopt);
  EXPECT_EQ(get_array_value("b[0]", 0, nullptr, nullptr), "scalar");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stderr_has(err, "u[-1]: bad array subscript")) << err;
  EXPECT_TRUE(stderr_has(err, "b: bad array subscript")) << err;
  EXPECT_EQ(find_variable("u"), nullptr);
}

// The largest index is as good as any other: counting back from it and past it never
// overflows, and there is no element after it.
TEST_F(ArrayVarTest, LargestIndexCountsBackAndHasNoNext) {
  ASSERT_NE(assign_array_element("a[9223372036854775807]", "x", 0), nullptr);
  // One past the highest index does not fit a signed 64-bit integer, yet -1 has to come out as the
  // same index again, so y replaces x and no second element appears.
  ASSERT_NE(assign_array_element("a[-1]", "y", 0), nullptr);
  EXPECT_EQ(elements("a"), "9223372036854775807=y");
  EXPECT_EQ(get_array_value("a[-1]", 0, nullptr, nullptr), "y");
  shell_variable *b = find_or_make_array_variable("b", FMAV_REFUSE_READONLY);
  ::testing::internal::CaptureStderr();
  // The word y would need the index after the largest one. It is refused with a message while x
  // stays stored, so a failing word does not undo the ones before it.
  assign_compound_array_list(b, words({"[9223372036854775807]=x", "y"}).get(), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stderr_has(err, "y: bad array subscript")) << err;
  EXPECT_EQ(elements("b"), "9223372036854775807=x");
}

// An element assigned through a reference to a variable not set yet lands in that variable.
TEST_F(ArrayVarTest, ElementThroughAReferenceToAnUnsetName) {
  // Neither target nor r is in SetUp's list, so the test clears target first and removes both
  // names at the end.
  unbind_variable("target");
  shell_variable *r = bind_variable("r", "target", 0);
  // The attribute is added after the value is bound, so "target" is stored in r itself and becomes
  // the name that r refers to.
  r->attributes |= ATTR_NAMEREF;
  ASSERT_NE(assign_array_element("r[1]", "x", 0), nullptr);
  EXPECT_EQ(elements("target"), "1=x");
  // Looks r up without following it: the assignment must have left r a reference and not made it
  // an array.
  EXPECT_TRUE(nameref_p(find_variable_noref("r")));
  // With the attribute gone r is an ordinary variable again, so unbinding the name removes r
  // itself, which the following check confirms.
  r->attributes &= ~ATTR_NAMEREF;
  unbind_variable("r");
  EXPECT_EQ(find_variable_noref("r"), nullptr);
  unbind_variable("target");
}

TEST_F(ArrayVarTest, WholeArraySubscriptsCannotBeAssigned) {
  ::testing::internal::CaptureStderr();
  // The subscripts @ and * stand for all elements, so there is no single place to store to. The
  // call returns null and the message repeats the whole reference.
  EXPECT_EQ(assign_array_element("a[@]", "x", 0), nullptr);
  EXPECT_EQ(assign_array_element("a[*]", "x", 0), nullptr);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stderr_has(err, "a[@]: bad array subscript")) << err;
  EXPECT_TRUE(stderr_has(err, "a[*]: bad array subscript")) << err;
}

TEST_F(ArrayVarTest, ValuesAndKeys) {
  make_indexed("a", {{1, "x"}, {3, "y z"}});
  // The values are joined with a space, so the two elements x and "y z" look like three words in
  // the result.
  EXPECT_EQ(array_value("a[@]", 0, 0, nullptr, nullptr), "x y z");
  int kind = -1;
  std::int64_t ind = -1;
  // The subscript is evaluated as arithmetic, 1+2 = 3, and the index found is handed back together
  // with the kind of reference.
  EXPECT_EQ(array_value("a[1+2]", 0, 0, &kind, &ind), "y z");
  EXPECT_EQ(kind, ARRAY_REF_ELEMENT);
  EXPECT_EQ(ind, 3);
  // With AV_USE_INDEX the index is an input: the text between the brackets is not evaluated, and
  // the 1 set here selects x.
  ind = 1;
  EXPECT_EQ(array_value("a[ignored]", 0, AV_USE_INDEX, nullptr, &ind), "x");
  EXPECT_EQ(array_keys("a[@]", 0), "1 3");
  array_value("a[*]", 0, 0, &kind, nullptr);
  EXPECT_EQ(kind, ARRAY_REF_STAR);

  make_new_array_variable("b");
  // An array without elements gives no value at all rather than an empty string.
  EXPECT_EQ(array_value("b[@]", 0, 0, nullptr, nullptr), std::nullopt);
  bind_variable("s", "v", 0);
  // A scalar answers like an array with one element, so its only key is 0.
  EXPECT_EQ(array_keys("s[@]", 0), "0");
  EXPECT_EQ(array_value("s[*]", 0, 0, nullptr, nullptr), "v");
  shell_variable *u = bind_variable("u", std::nullopt, 0);
  // A variable that is bound without a value and marked invisible has no keys, unlike the scalar s
  // above.
  u->attributes |= ATTR_INVISIBLE;
  EXPECT_EQ(array_keys("u[@]", 0), std::nullopt);

  ::testing::internal::CaptureStderr();
  // This call wants exactly one element, so @ is an error here although array_value accepts it.
  EXPECT_EQ(get_array_value("a[@]", 0, nullptr, nullptr), std::nullopt);
  EXPECT_TRUE(stderr_has(::testing::internal::GetCapturedStderr(), "a[@]: bad array subscript"));
}

TEST_F(ArrayVarTest, UnsetOneElement) {
  make_indexed("a", {{0, "p"}, {2, "q"}, {5, "r"}});
  shell_variable *a = find_variable("a");
  // The subscript is passed as the text after the opening bracket, with the closing one still on
  // it. Here -1 is 5+1-1 = 5, which removes r.
  EXPECT_EQ(unbind_array_element(a, "-1]"), 0);
  EXPECT_EQ(elements("a"), "0=p 2=q");
  // Unsetting an index that holds nothing succeeds and changes nothing.
  EXPECT_EQ(unbind_array_element(a, "9]"), 0);
  EXPECT_EQ(elements("a"), "0=p 2=q");
  ::testing::internal::CaptureStderr();
  // Index 2 is the highest by now, so -7 gives 2+1-7 = -4, which lies before the start and is an
  // error. The two calls below fail on a missing closing bracket and on an empty subscript.
  EXPECT_EQ(unbind_array_element(a, "-7]"), -1);
  EXPECT_EQ(unbind_array_element(a, "1"), -1);
  EXPECT_EQ(unbind_array_element(a, "]"), -1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stderr_has(err, "[-7]: bad array subscript")) << err;
  EXPECT_TRUE(stderr_has(err, "a[1: bad array subscript")) << err;
  EXPECT_TRUE(stderr_has(err, "a[]: bad array subscript")) << err;
  // The subscript @ removes the whole variable, so the pointer a must not be used after this call.
  EXPECT_EQ(unbind_array_element(a, "@]"), 0);
  EXPECT_EQ(find_variable("a"), nullptr);
}

TEST_F(ArrayVarTest, ArithmeticErrorInSubscriptAbandonsTheCommand) {
  make_indexed("a", {{0, "p"}});
  ::testing::internal::CaptureStderr();
  int code = 0;
  try {
    // A subscript that cannot be evaluated leaves by an exception instead of a null result, so
    // callers that hold state have to be ready to unwind. The old element survives because nothing
    // is stored before the index is known.
    assign_array_element("a[1+]", "x", 0);
  } catch (const top_level_unwind &u) {
    code = u.code;
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, TL_DROP_COMMAND);
  EXPECT_EQ(last_command_exit_value, 1);
  EXPECT_TRUE(stderr_has(err, "1+: syntax error: operand expected")) << err;
  EXPECT_EQ(elements("a"), "0=p");
}

TEST_F(ArrayVarTest, ConversionKeepsTheScalarValue) {
  shell_variable *s = bind_variable("s", "v", 0);
  // The conversion works in place: s stays the same variable and its old value becomes the element
  // with key "0", or index 0 for an indexed array.
  convert_var_to_assoc(s);
  EXPECT_TRUE(assoc_p(s));
  EXPECT_EQ(*assoc_reference(assoc_cell(s), "0"), "v");
  shell_variable *b = bind_variable("b", "w", 0);
  convert_var_to_array(b);
  EXPECT_EQ(elements("b"), "0=w");
}

TEST_F(ArrayVarTest, CompoundListsFillConsecutiveIndices) {
  shell_variable *a = find_or_make_array_variable("a", FMAV_REFUSE_READONLY);
  // A word without a subscript goes one past the index stored last, and a subscript moves that
  // position: x goes to 0, y to 5 and z to 6.
  assign_compound_array_list(a, words({"x", "[5]=y", "z"}).get(), 0);
  EXPECT_EQ(elements("a"), "0=x 5=y 6=z");
  // Appending starts one past the highest index, so w lands at 7; without the flag the old
  // elements are dropped first.
  assign_compound_array_list(a, words({"w"}).get(), ASSIGN_APPEND);
  EXPECT_EQ(elements("a"), "0=x 5=y 6=z 7=w");
  // Negative subscripts count over what the list itself has stored so far. After p at 2, -1 is
  // 2+1-1 = 2, so q replaces p.
  assign_compound_array_list(a, words({"[2]=p", "[-1]=q"}).get(), 0);
  EXPECT_EQ(elements("a"), "2=q");
  // With nothing at index 1 the += form simply stores its value.
  assign_compound_array_list(a, words({"[1]+=x"}).get(), 0);
  EXPECT_EQ(elements("a"), "1=x");
  // ASSIGN_APPEND keeps the old x, so += makes it xy; next follows z at 3 and takes 4.
  assign_compound_array_list(a, words({"[1]+=y", "[3]=z", "next"}).get(), ASSIGN_APPEND);
  EXPECT_EQ(elements("a"), "1=xy 3=z 4=next");
  EXPECT_EQ(printed(a, 0), "a=([1]=\"xy\" [3]=\"z\" [4]=\"next\")\n");
  // The quoted form puts the whole list in single quotes and keeps the double quotes around each
  // value.
  EXPECT_EQ(printed(a, 1), "a='([1]=\"xy\" [3]=\"z\" [4]=\"next\")'\n");
}

TEST_F(ArrayVarTest, BadCompoundWordsAreSkipped) {
  shell_variable *a = find_or_make_array_variable("a", FMAV_REFUSE_READONLY);
  ::testing::internal::CaptureStderr();
  // A refused word uses up no index. The unclosed "[x" is no subscript, so it is stored as plain
  // text at 0 and ok follows at 1. The status still ends as 1 although two words were stored.
  assign_compound_array_list(a, words({"[*]=1", "[]=2", "[x", "ok"}).get(), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(last_command_exit_value, 1);
  EXPECT_TRUE(stderr_has(err, "[*]=1: cannot assign to non-numeric index")) << err;
  EXPECT_TRUE(stderr_has(err, "[]=2: bad array subscript")) << err;
  EXPECT_EQ(elements("a"), "0=[x 1=ok");
}

TEST_F(ArrayVarTest, AssociativeCompoundLists) {
  shell_variable *h = find_or_make_array_variable("h", FMAV_REFUSE_READONLY | FMAV_ASSOC);
  ASSERT_TRUE(assoc_p(h));
  // The words are applied in order, so += finds the v stored earlier in the same list and makes it
  // vw. A key may contain a blank.
  assign_compound_array_list(h, words({"[k]=v", "[b c]=x", "[k]+=w"}).get(), 0);
  EXPECT_EQ(*assoc_reference(assoc_cell(h), "k"), "vw");
  EXPECT_EQ(*assoc_reference(assoc_cell(h), "b c"), "x");
  // Accepts either order, so the check does not depend on which buckets the keys hash to. A key
  // with a blank is printed in double quotes, and a blank precedes the closing parenthesis.
  std::string text = printed(h, 0);
  EXPECT_TRUE(text == "h=([k]=\"vw\" [\"b c\"]=\"x\" )\n" ||
              text == "h=([\"b c\"]=\"x\" [k]=\"vw\" )\n")
      << text;

  ::testing::internal::CaptureStderr();
  // Without ASSIGN_APPEND the table is emptied even though both words are then refused, which is
  // why no entry is left below.
  assign_compound_array_list(h, words({"k", "v"}).get(), 0);
  assign_compound_array_list(h, words({"[@]=1"}).get(), ASSIGN_APPEND);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(h->value.index(), 3u);
  EXPECT_EQ(assoc_cell(h)->entry_count, 0);
  EXPECT_TRUE(stderr_has(err, "h: k: must use subscript when assigning associative array")) << err;
  EXPECT_TRUE(stderr_has(err, "h: v: must use subscript when assigning associative array")) << err;
  EXPECT_TRUE(stderr_has(err, "[@]=1: invalid associative array key")) << err;

  make_indexed("a", {{0, "p"}});
  ::testing::internal::CaptureStderr();
  // Asking for an associative array under the name of an indexed one returns null with a message,
  // so callers have to check the result.
  EXPECT_EQ(find_or_make_array_variable("a", FMAV_REFUSE_READONLY | FMAV_ASSOC), nullptr);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stderr_has(err, "a: cannot convert indexed to associative array")) << err;
}

TEST_F(ArrayVarTest, CompoundAssignmentFromText) {
  bind_variable("i", "2", 0);
  // Arithmetic in a subscript sees shell variables: i*2 is 4. The quoted "p q" stays one word and
  // takes the next index, 5.
  ASSERT_NE(assign_array_from_string("a", "([3]=x y [i*2]=v \"p q\")", 0), nullptr);
  EXPECT_EQ(elements("a"), "3=x 4=v 5=p q");
  assign_array_from_string("a", "(w)", ASSIGN_APPEND);
  EXPECT_EQ(elements("a"), "3=x 4=v 5=p q 6=w");
  EXPECT_EQ(printed(find_variable("a"), 0), "a=([3]=\"x\" [4]=\"v\" [5]=\"p q\" [6]=\"w\")\n");

  // ASSIGN_MAKE_ASSOC makes the unset h associative, so k and j are keys and are not evaluated.
  shell_variable *h = assign_array_from_string("h", "([k]=v [j]=w)", ASSIGN_MAKE_ASSOC);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(assoc_p(h));
  EXPECT_EQ(*assoc_reference(assoc_cell(h), "k"), "v");
  EXPECT_EQ(assoc_cell(h)->entry_count, 2);
  // "j" (hash 106, bucket 42) is listed before "k" (107, bucket 43).
  EXPECT_EQ(printed(h, 0), "h=([j]=\"w\" [k]=\"v\" )\n");
}

TEST_F(ArrayVarTest, MixedCompoundAssignmentForBothKinds) {
  // An indexed array evaluates [k] arithmetically (k unset is 0); an associative one takes
  // "k" as the key and refuses the unsubscripted word.
  assign_array_from_string("a", "([3]=x y [k]=v)", 0);
  // Printing follows the indices and not the order of the text, so v, assigned last but at 0,
  // comes first.
  EXPECT_EQ(printed(find_variable("a"), 0), "a=([0]=\"v\" [3]=\"x\" [4]=\"y\")\n");
  ::testing::internal::CaptureStderr();
  shell_variable *h = assign_array_from_string("h", "([3]=x y [k]=v)", ASSIGN_MAKE_ASSOC);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stderr_has(err, "h: y: must use subscript when assigning associative array")) << err;
  // "3" (hash 51, bucket 51) comes after "k" (107, bucket 43).
  EXPECT_EQ(printed(h, 0), "h=([k]=\"v\" [3]=\"x\" )\n");
  assign_array_from_string("h", "([k]+=w)", ASSIGN_APPEND | ASSIGN_MAKE_ASSOC);
  EXPECT_EQ(*assoc_reference(assoc_cell(h), "k"), "vw");
}

TEST_F(ArrayVarTest, SubscriptsInCompoundWordsAreProtected) {
  // Only the brackets around the subscript get a backslash; the * in the subscript and in the
  // value stay bare. Text without an assignment has its pattern character escaped, as the next
  // check shows.
  EXPECT_EQ(quote_assign("[a*b]=c*d"), "\\[a*b\\]=c*d");
  EXPECT_EQ(quote_assign("x?y"), "x\\?y");
  std::unique_ptr<word_list> list = words({"[1]=v", "plain*"});
  // Changes only words flagged WF_ASSIGNMENT, so "plain*" keeps its active *. The changed word
  // also gets WF_NO_GLOB.
  quote_array_assignment_chars(list.get());
  EXPECT_EQ(list->word->text, "\\[1\\]=v");
  EXPECT_TRUE(list->word->flags & WF_NO_GLOB);
  EXPECT_EQ(list->next->word->text, "plain*");
}

TEST_F(ArrayVarTest, PatternOperatorsWorkOnCopies) {
  make_indexed("a", {{0, "aXb"}, {2, "cXd"}});
  array *a = array_cell(find_variable("a"));
  EXPECT_EQ(array_patsub(a, "X", "-", MF_GLOBAL), "a-b c-d");
  // Without a pattern every letter is changed.
  EXPECT_EQ(array_modcase(a, std::nullopt, CASEMOD_UPPER, 0), "AXB CXD");
  EXPECT_EQ(elements("a"), "0=aXb 2=cXd");
  bind_variable("IFS", ":", 0);
  // Each change of IFS is followed by this call, so that the shell takes up the new value before
  // the next join.
  stupidly_hack_special_variables("IFS");
  // X is replaced by nothing, and MF_STAR_JOIN puts the first character of IFS between the
  // elements.
  EXPECT_EQ(array_patsub(a, "X", "", MF_STAR_JOIN), "ab:cd");
  // MF_QUOTED marks each character of a value with a \001 before it. The separator is added
  // afterwards and stays unmarked, so it can still split the result.
  EXPECT_EQ(array_patsub(a, "X", "", MF_QUOTED), "\001a\001b:\001c\001d");
  bind_variable("IFS", "", 0);
  stupidly_hack_special_variables("IFS");
  EXPECT_EQ(array_patsub(a, "X", "", MF_STAR_JOIN), "abcd");
  // With an empty IFS the quoted form still separates the elements by a space, whereas
  // MF_STAR_JOIN runs them together.
  EXPECT_EQ(array_patsub(a, "X", "", MF_QUOTED), "\001a\001b \001c\001d");
  unbind_variable("IFS");
  stupidly_hack_special_variables("IFS");
  // No elements means no value, even though a replacement was asked for.
  EXPECT_EQ(array_patsub(array_cell(make_new_array_variable("b")), "X", "", 0), std::nullopt);

  shell_variable *h = find_or_make_array_variable("h", FMAV_ASSOC);
  assign_compound_array_list(h, words({"[k]=aXa"}).get(), 0);
  EXPECT_EQ(assoc_patsub(assoc_cell(h), "X", "-", 0), "a-a");
  EXPECT_EQ(assoc_modcase(assoc_cell(h), "a", CASEMOD_UPPER, 0), "AXA");
  EXPECT_EQ(*assoc_reference(assoc_cell(h), "k"), "aXa");
}

TEST_F(ArrayVarTest, EmptyArraysPrintAsEmptyLists) {
  shell_variable *a = make_new_array_variable("a");
  // An array that is set but empty still prints a list, so it can be told from an unset name.
  EXPECT_EQ(printed(a, 0), "a=()\n");
  EXPECT_EQ(printed(a, 1), "a='()'\n");
}

TEST_F(ArrayVarTest, ReadonlyArraysAreLeftAlone) {
  make_indexed("a", {{0, "p"}});
  // Set only after the element is stored, because an assignment to a readonly array is refused.
  find_variable("a")->attributes |= ATTR_READONLY;
  ::testing::internal::CaptureStderr();
  assign_array_element("a[0]", "x", 0);
  EXPECT_EQ(find_or_make_array_variable("a", FMAV_REFUSE_READONLY), nullptr);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stderr_has(err, "a: readonly variable")) << err;
  EXPECT_EQ(elements("a"), "0=p");
  // Dropped again so that no readonly variable stays in the shared table for the next test.
  find_variable("a")->attributes &= ~ATTR_READONLY;
}

} // namespace
