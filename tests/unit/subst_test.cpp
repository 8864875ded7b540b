// Word expansion: the driver and engine on parsed words (quoting, parameters, "$@", splitting,
// assignments), the internal quoting helpers, IFS splitting and the string entry points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrayfunc.h"
#include "builtins/common.h"
#include "command.h"
#include "locale_guard.h"
#include "make_cmd.h"
#include "parse/parse.h"
#include "sig.h"
#include "expansion_fixture.h"
#include "subst.h"

namespace {

// Expands shell lines and compares the words with a string that puts each in brackets, so that
// empty words and word boundaries can be seen. Tests set variables and positional parameters
// first, then expand, and read assignments back from the variables. Expansion errors leave as a
// top_level_unwind, which jump_code turns into a number that can be compared. The fixture keeps
// the shell non-interactive unless a test says otherwise, because that setting decides which jump
// an error takes. The quoting helpers and string entry points are called directly, with dump_word
// showing the internal quoting bytes as ^A and ^?.
class SubstTest : public ExpansionTest {
protected:
  void SetUp() override {
    ExpansionTest::SetUp();
    // Set after the base class has run, so that its setup cannot override the value.
    interactive_shell = 0;
  }
  void TearDown() override {
    interactive_shell = 0;
    ExpansionTest::TearDown();
  }

  // The status of the jump an expansion left by, 0 when it returned. With raw set the line is
  // one word as written, not parsed.
  static int jump_code(std::string_view line, bool raw = false) {
    // Only top_level_unwind is caught here; another exception would pass through and fail the
    // test.
    try {
      if (raw) {
        // The raw form is for text such as a lone backquote, which has to reach the expansion code
        // without going through the parser. The list is owned here, so it is freed when the
        // expansion throws.
        std::unique_ptr<word_list> w = make_word_list(make_bare_word(line), nullptr);
        expand_words(w.get());
      } else {
        expand(line);
      }
    } catch (const top_level_unwind &u) {
      return u.code;
    }
    return 0;
  }
};

// An empty result makes a word only if something in it was quoted: of the last two items of the
// second case, "$e" gives [] and $e gives nothing. $'...' is decoded outside double quotes and
// stays literal inside them.
TEST_F(SubstTest, QuotingAndQuoteRemoval) {
  set("e", "");
  struct {
    const char *line, *words;
  } cases[] = {
      {"echo a 'b c' \"d e\" f\\ g", "[echo][a][b c][d e][f g]"},
      {"'' \"\" a\"\" $e\"\" \"$e\" $e", "[][][a][][]"},
      {"\\a \"\\a\" \"\\$\" 'x\\y'", "[a][\\a][$][x\\y]"},
      {"$'a\\tb' \"x$'y'\"", "[a\tb][x$'y']"},
      {"a\\\nb \"c\\\nd\"", "[ab][cd]"},
      {"$ $% \"$\"", "[$][$%][$]"},
  };
  for (auto &c : cases)
    EXPECT_EQ(expand(c.line), c.words) << c.line;
}

TEST_F(SubstTest, ParametersAndSpecialParameters) {
  set("x", "1");
  set("y", "a  b");
  set_params({"p1", "p2", "", "p4", "p5", "p6", "p7", "p8", "p9", "p10"});
  last_command_exit_value = 3;
  EXPECT_EQ(expand("echo \"$x\" $x ${x}z $xz"), "[echo][1][1][1z]");
  EXPECT_EQ(expand("$y \"$y\""), "[a][b][a  b]");
  // $10 is $1 followed by the character 0, which here spells p10, the same text as the tenth
  // parameter that ${10} names.
  EXPECT_EQ(expand("$# $? $1 ${10} $10"), "[10][3][p1][p10][p10]");
  EXPECT_EQ(expand("${#} ${#x} ${#y}"), "[10][1][4]");
  set("x", "*");
  set("c", "a\x01"
           "b\x7f");
  EXPECT_EQ(expand("\"$x\" \"${x}\""), "[*][*]");
  // The value holds the same bytes the expansion uses for its own quoting; they must come out as
  // data, neither dropped nor taken as marks.
  EXPECT_EQ(dump_word(expand("\"$c\" \"$c$x\"")), "[a^Ab^?][a^Ab^?*]");
}

TEST_F(SubstTest, DollarAtKeepsEmptyParameters) {
  set_params({"a b", "", "c"});
  EXPECT_EQ(expand("\"$@\""), "[a b][][c]");
  // Text next to "$@" joins only the first and last parameters, and the empty one in the middle
  // remains a word.
  EXPECT_EQ(expand("\"x$@y\""), "[xa b][][cy]");
  EXPECT_EQ(expand("$@"), "[a][b][c]");
  // The parameters are joined with the first character of IFS, so the empty one shows as two
  // separators in a row: two blanks here, two dashes next, and with an empty IFS nothing at all.
  EXPECT_EQ(expand("\"$*\""), "[a b  c]");
  set("IFS", "-");
  EXPECT_EQ(expand("\"$*\""), "[a b--c]");
  set("IFS", "");
  EXPECT_EQ(expand("\"$*\" \"$@\""), "[a bc][a b][][c]");
  set_params({});
  // With no parameters "$@" yields no word, even beside an empty unquoted $e. Adding "" to it does
  // give an empty word, and x remains by itself.
  EXPECT_EQ(expand("\"$@\" \"$@\"$e x\"$@\" \"$@\"\"\""), "[x][]");
}

TEST_F(SubstTest, FieldSplitting) {
  set("x", " a  b ");
  EXPECT_EQ(expand("$x"), "[a][b]");
  set("IFS", ":");
  set("x", "a::b:");
  // Two colons in a row enclose an empty field, but a trailing colon adds none. The a:b written in
  // the line is not split, since only results of expansion are.
  EXPECT_EQ(expand("$x a:b"), "[a][][b][a:b]");
  set("x", ":a");
  EXPECT_EQ(expand("$x"), "[][a]");
  set("x", "c:d");
  // The quoted colon does not split, and the first field of $x is attached to the text before it.
  EXPECT_EQ(expand("\"a:b\"$x"), "[a:bc][d]");
  set("IFS", " :");
  set("x", "a : b");
  // A blank in IFS next to the colon is part of the same separator, so no empty field arises
  // between a and b.
  EXPECT_EQ(expand("$x"), "[a][b]");
  set("IFS", "");
  set("x", "a b");
  EXPECT_EQ(expand("$x"), "[a b]");
  // An unset IFS differs from an empty one: splitting goes back to the default blanks, so the tab
  // separates again. The special-variable hook is called here by hand after the unbinding.
  unbind_variable("IFS");
  stupidly_hack_special_variables("IFS");
  set("x", "a\tb");
  EXPECT_EQ(expand("$x"), "[a][b]");
}

TEST_F(SubstTest, DefaultValueOperators) {
  set("s", "v");
  set("n", "");
  // The colon makes an empty value count as unset: ${n-w} gives the empty n and therefore no word,
  // while ${n:-w} gives w. The + forms choose the other way round.
  struct {
    const char *line, *words;
  } cases[] = {
      {"${s-w} ${u-w} ${n-w} ${n:-w} ${u:-w}", "[v][w][w][w]"},
      {"${s+w} ${u+w} ${n+w} ${n:+w} \"${s+}\"", "[w][w][]"},
      {"\"${u-a b}\" ${u-a b}", "[a b][a][b]"},
  };
  for (auto &c : cases)
    EXPECT_EQ(expand(c.line), c.words) << c.line;
  // The assigned value keeps its blank; only the unquoted result of the expansion is split, as the
  // quoted $u shows.
  EXPECT_EQ(expand("${u=a b} \"$u\""), "[a][b][a b]");
  EXPECT_EQ(expand("\"${q:=\"a*\"}\" $q"), "[a*][a*]");
}

TEST_F(SubstTest, ErrorsLeaveByTheRightJump) {
  // A non-interactive shell gives up its input on an expansion error, while an interactive one,
  // set next, drops just the command.
  EXPECT_EQ(jump_code("${u?gone}"), TL_END_INPUT);
  interactive_shell = 1;
  EXPECT_EQ(jump_code("${u:?}"), TL_DROP_COMMAND);
  EXPECT_EQ(jump_code("${1=x}"), TL_DROP_COMMAND);
  EXPECT_EQ(jump_code("${x:}"), TL_DROP_COMMAND);
  EXPECT_EQ(jump_code("a`b", true), TL_DROP_COMMAND);
  // A backquote as the last character is no error, unlike the unclosed one with text after it in
  // the line above.
  EXPECT_EQ(jump_code("a`", true), 0);
  unbound_vars_is_error = 1;
  EXPECT_EQ(jump_code("$u"), TL_DROP_COMMAND);
  EXPECT_EQ(jump_code("${u}"), TL_DROP_COMMAND);
  // $*, $@ and the operators that supply a default are exempt from the unset-variable error.
  EXPECT_EQ(jump_code("$* $@ ${u:-x} ${u-}"), 0);
  interactive_shell = 0;
  EXPECT_EQ(jump_code("$u"), TL_END_INPUT);
  EXPECT_EQ(last_command_exit_value, 1);
}

// The 300 levels are all closed, so the refusal comes from the depth and not from a missing brace.
// The raw form keeps the parser from handling the word first.
TEST_F(SubstTest, DeepNestingIsRefused) {
  std::string word;
  for (int i = 0; i < 300; i++)
    word += "${x:-";
  word += "y";
  word += std::string(300, '}');
  EXPECT_EQ(jump_code(word, true), TL_DROP_COMMAND);
  std::string quotes;
  for (int i = 0; i < 2000; i++)
    quotes += "\"${x:-";
  EXPECT_NE(jump_code(quotes, true), 0);
}

// A prompt must still be shown when its expansion fails, so the text comes back unchanged instead
// of a jump. The cases cover an unclosed brace, ? errors, a stray backquote and a division by
// zero.
TEST_F(SubstTest, PromptsNeverJump) {
  for (const char *p : {"${a[0]:-x", "${u?x}", "${u:-${v?y}}", "a`b", "$((1/0))"}) {
    std::unique_ptr<word_list> l = expand_prompt_string(p, QF_DOUBLE_QUOTES, 0);
    ASSERT_TRUE(l) << p;
    EXPECT_EQ(l->word->text, p);
  }
}

TEST_F(SubstTest, IndirectionAndNameReferences) {
  set("p", "HOME");
  set("HOME", "/h");
  set("q", "a b");
  set_params({"one", "two"});
  // The value of q, "a b", cannot be a variable name, so the indirection yields an empty string.
  EXPECT_EQ(expand("${!p} \"${!q}\""), "[/h][]");
  set("p", "@");
  // Indirection through @ acts like "$@" and keeps the parameters as separate words.
  EXPECT_EQ(expand("\"${!p}\""), "[one][two]");
  set("p", " 1");
  EXPECT_EQ(expand("${!p}"), "[one]");
  set("pa", "1");
  set("pb", "2");
  EXPECT_EQ(expand("\"${!p*}\" \"${!p@}\""), "[p pa pb][p][pa][pb]");
  shell_variable *r = bind_variable("r", std::string_view("v"), 0);
  // The attribute is added after the binding, so the text v is stored in r itself and then serves
  // as the name it refers to. As v is still unset, x${r} gives just x, while ${!r} gives the name.
  r->attributes |= ATTR_NAMEREF;
  EXPECT_EQ(expand("x${r} ${!r}"), "[x][v]");
  set("v", "val");
  EXPECT_EQ(expand("$r"), "[val]");
}

TEST_F(SubstTest, Arrays) {
  assign_array_from_string("a", "(x '' 'y z')", 0);
  // The empty element counts towards the 3 and survives as a word in the quoted form. The unquoted
  // ${a[2]} is split into y and z, and $a alone means element 0.
  EXPECT_EQ(expand("\"${a[@]}\" ${#a[@]} ${a[2]} $a"), "[x][][y z][3][y][z][x]");
  EXPECT_EQ(expand("\"${!a[@]}\" \"${a[*]}\""), "[0][1][2][x  y z]");
}

TEST_F(SubstTest, AssignmentWords) {
  set("y", "a  b");
  set("HOME", "/h");
  // The right side of an assignment is neither split nor matched against file names, and a tilde
  // is expanded after the = and after a colon.
  EXPECT_EQ(expand("x=$y z=~/p:~/q w=*"), "");
  EXPECT_EQ(*get_string_value("x"), "a  b");
  EXPECT_EQ(*get_string_value("z"), "/h/p:/h/q");
  EXPECT_EQ(*get_string_value("w"), "*");
  EXPECT_EQ(expand("x+=c"), "");
  EXPECT_EQ(*get_string_value("x"), "a  bc");
  // The words are expanded before the assignment can be seen, so $t is empty, and as a command
  // word remains, t is not set in the shell itself.
  EXPECT_EQ(expand("t=1 echo $t"), "[echo]");
  EXPECT_EQ(get_string_value("t"), nullptr);
  // Here $e leaves no command word, so the assignment takes effect in the shell.
  EXPECT_EQ(expand("t=2 $e"), "");
  EXPECT_EQ(*get_string_value("t"), "2");
  EXPECT_EQ(expand("echo x=$y"), "[echo][x=a][b]");
}

TEST(SubstQuoteTest, QuotingHelpers) {
  // This test has no fixture, so it selects the default IFS itself; quoting can depend on it.
  setifs(nullptr);
  EXPECT_EQ(dump_word(quote_string("")), "^?");
  EXPECT_EQ(dump_word(quote_string("ab")), "^Aa^Ab");
  // A lone ^? stands for a quoted empty string and vanishes, but after other text the byte is
  // kept.
  EXPECT_EQ(dequote_string("\x7f"), "");
  EXPECT_EQ(dump_word(dequote_string("a\x7f")), "a^?");
  std::string s = "\x7f"
                  "a\x7f";
  EXPECT_EQ(remove_quoted_nulls(s), "a");
  s = "\x01\x7f";
  // The ^? after a ^A is an escaped data byte and not a mark for an empty string, so it stays.
  EXPECT_EQ(dump_word(remove_quoted_nulls(s)), "^A^?");
  EXPECT_EQ(string_quote_removal("a\"b\\$c\"'d\\e'", 0), "ab$cd\\e");
  EXPECT_EQ(string_quote_removal("a\\", 0), "a\\");
  EXPECT_EQ(string_quote_removal("\\\"x", 0), "\"x");
}

// The test for quoting bytes looks at eight bytes at a time: every length and position, with
// neighbours one bit away from the bytes it looks for.
TEST(SubstQuoteTest, QuotingBytesFoundAnywhere) {
  for (char fill : {'\x00', '\x02', '\x03', '\x7e', '\x80', '\x81', '\xfe', '\xff', 'a'})
    for (std::size_t len = 0; len <= 19; len++) {
      std::string text(len, fill);
      EXPECT_FALSE(has_quoting_bytes(text)) << int(fill) << " " << len;
      for (std::size_t at = 0; at < len; at++)
        for (char q : {quote_escape_char, quoted_null_char}) {
          std::string marked = text;
          marked[at] = q;
          EXPECT_TRUE(has_quoting_bytes(marked)) << int(fill) << " " << len << " " << at;
        }
    }
}

TEST_F(SubstTest, EscapesRespectIfs) {
  set("IFS", ":\x01");
  // With \x01 in IFS the byte gets no extra escape in front. The literal is cut in two because b
  // is a hex digit and would otherwise join the escape.
  EXPECT_EQ(dump_word(quote_escapes("a\x01"
                                    "b")),
            "a^Ab");
  EXPECT_EQ(dump_word(dequote_escapes("\x01\x01"
                                      "b")),
            "^Ab");
}

TEST_F(SubstTest, StringEntryPoints) {
  set("x", "a  b");
  set_params({"p", "q"});
  std::unique_ptr<word_list> l = expand_string_unsplit("$x", 0);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->word->text, "a  b");
  // The same value gives two words here and a single one from expand_string_unsplit, which keeps
  // both blanks.
  EXPECT_EQ(list_length(expand_string("$x", 0).get()), 2);
  EXPECT_EQ(expand_string_unsplit("$*", 0)->word->text, "p q");
  EXPECT_EQ(expand_string_if_necessary("'a b'", 0, expand_string_unsplit), "a b");
  // Inside double quotes single quotes are ordinary characters, so they stay.
  EXPECT_EQ(expand_string_if_necessary("'a b'", QF_DOUBLE_QUOTES, expand_string_unsplit), "'a b'");
  set("n", "2");
  // The expression is only expanded, not evaluated: $n+1 becomes 2+1. A nested $((...)) is an
  // expansion of its own and is computed, as the last line shows.
  EXPECT_EQ(expand_arith_string("1+2", 0), "1+2");
  EXPECT_EQ(expand_arith_string("$n+1", 0), "2+1");
  EXPECT_EQ(expand_assignment_string_to_string("$x", 0), "a  b");
  l = expand_prompt_string("${a[0]:-x", QF_DOUBLE_QUOTES, 0);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->word->text, "${a[0]:-x");
  EXPECT_EQ(expand_arith_string("$((n*3))", 0), "6");
}

TEST_F(SubstTest, GetWordFromString) {
  set("IFS", " :");
  std::string_view text = "a : b";
  // The view is advanced past the word and the whole separator " : ", so the next call starts at
  // b. After the last word it is empty.
  EXPECT_EQ(get_word_from_string(&text, getifs(), nullptr), "a");
  EXPECT_EQ(text, "b");
  EXPECT_EQ(get_word_from_string(&text, getifs(), nullptr), "b");
  EXPECT_TRUE(text.empty());
}

} // namespace

namespace {

TEST_F(SubstTest, PositionalRanges) {
  dollar_vars[0] = "zero";
  set_params({"a", "b", "c"});
  // The end index is exclusive, and index 0 stands for dollar_vars[0], which number_of_args does
  // not count.
  EXPECT_EQ(pos_params("@", 0, 2, 0), "zero a");
  // In double quotes the characters of the parameters are escaped one by one, but the blank
  // joining them is not.
  EXPECT_EQ(dump_word(pos_params("*", 2, 4, QF_DOUBLE_QUOTES).value_or("?")), "^Ab ^Ac");
  EXPECT_EQ(pos_params("@", 4, 6, 0), std::nullopt);
  EXPECT_EQ(number_of_args(), 3);
  EXPECT_EQ(get_dollar_var_value(-1), std::nullopt);
  set_params({});
  EXPECT_EQ(pos_params("@", 0, 1, 0), "zero");
  EXPECT_EQ(pos_params("@", 1, 2, 0), std::nullopt);
}

TEST_F(SubstTest, CondWordsAndPatterns) {
  auto w = make_word("\"*\"");
  // A quoted star comes out with a backslash, so that the pattern matcher takes it literally.
  EXPECT_EQ(cond_expand_word(w.get(), CW_PATTERN), "\\*");
  w = make_word("\"\"");
  EXPECT_EQ(cond_expand_word(w.get(), CW_PATTERN), "");
  set("x", "a b");
  w = make_word("$x");
  EXPECT_EQ(cond_expand_word(w.get(), CW_STRING), "a b");
}

TEST_F(SubstTest, VarAndType) {
  set("s", "v");
  assign_array_from_string("a", "(x y)", 0);
  EXPECT_EQ(get_var_and_type("s", "v", no_array_index, 0, 0).kind, VK_SCALAR);
  EXPECT_EQ(get_var_and_type("a[@]", "x y", no_array_index, 0, 0).kind, VK_ARRAY);
  EXPECT_EQ(get_var_and_type("a[*]", "x y", no_array_index, 0, 0).kind, VK_ARRAY | VK_STAR);
  EXPECT_EQ(get_var_and_type("*", "", no_array_index, 0, 0).kind, VK_POSITIONAL | VK_STAR);
  var_and_type e = get_var_and_type("a", "x", no_array_index, 0, 0);
  EXPECT_EQ(e.kind, VK_ELEMENT);
  EXPECT_EQ(e.value, "x");
  // A [@] subscript on a plain variable still counts as a scalar, while an array name without a
  // subscript, as above, means one element.
  EXPECT_EQ(get_var_and_type("s[@]", "v", no_array_index, 0, 0).kind, VK_SCALAR);
  e = get_var_and_type("a[1]", "y", no_array_index, 0, 0);
  EXPECT_EQ(e.kind, VK_ELEMENT);
  EXPECT_EQ(e.value, "y");
}

TEST_F(SubstTest, MultibyteCharactersStayWhole) {
  scoped_locale utf8("C.UTF-8");
  if (!utf8.ok())
    GTEST_SKIP() << "no C.UTF-8 locale";
  // One escape goes before each character, not each byte, so the two bytes of the first character
  // stay together.
  EXPECT_EQ(dump_word(quote_string("\xc3\xa9x")), "^A\xc3\xa9^Ax");
  set("IFS", "\xc3\xa9 ");
  set_params({"a", "b"});
  EXPECT_EQ(expand("\"$*\""), "[a\xc3\xa9"
                              "b]");
  set("x", "p\xc3\xa9q\xc3\xa0r");
  // The characters \xc3\xa9 and \xc3\xa0 share their first byte. Splitting byte by byte would also
  // break the value at the second one, which is not in IFS.
  EXPECT_EQ(expand("$x"), "[p][q\xc3\xa0r]");
}

} // namespace
