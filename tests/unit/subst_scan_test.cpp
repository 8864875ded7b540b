// The expansion scanners: where quoted strings and nested constructs end, cutting text at
// unquoted delimiters, and whether a position is quoted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/common.h"
#include "command.h"
#include "execute_cmd.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "variables.h"

namespace {

// Runs the scanners on short literal texts and checks the text cut out, the index where the scan
// stopped, or both. Extractors take a position by pointer, read from there and write the stopping
// place back, so a test resets pos before using it again; the skip functions take a start index
// and return the stopping one. An unterminated construct ends in a top_level_unwind or in a plain
// result, depending on no_longjmp_on_fatal_error or a flag. That variable is a global shared with
// later tests, so a test that sets it puts it back to 0.
TEST(StringExtract, StopsAtUnescapedMember) {
  std::size_t pos = 0;
  // The brace at index 2 is escaped and passed over, and its backslash stays in the value. The
  // position ends on the closing brace at index 4, not after it.
  string_expansion r = string_extract("a\\}b}", &pos, "}", 0);
  EXPECT_EQ(r.value.value_or("<none>"), "a\\}b");
  EXPECT_EQ(pos, 4u);

  pos = 0;
  // XF_VARNAME makes the subscript [x}] one unit, so the brace at index 3 is skipped and the one
  // at index 5 ends the scan.
  r = string_extract("a[x}]}", &pos, "}", XF_VARNAME);
  EXPECT_EQ(r.value.value_or("<none>"), "a[x}]");
  EXPECT_EQ(pos, 5u);

  // Without XF_VARNAME the subscript is no unit.
  pos = 0;
  r = string_extract("a[x}]}", &pos, "}", 0);
  EXPECT_EQ(r.value.value_or("<none>"), "a[x");

  pos = 0;
  // XF_NO_ALLOC moves the position without building a value, so a missing value alone does not
  // mean failure; failed() tells the two apart.
  r = string_extract("abc}", &pos, "}", XF_NO_ALLOC);
  EXPECT_FALSE(r.value.has_value());
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(pos, 3u);
}

TEST(StringExtract, MissingBackquoteUnderRequireMatch) {
  std::size_t pos = 0;
  // No backquote occurs, so the scan runs to index 7, the length of the text, and XF_REQUIRE_MATCH
  // turns that into a failure.
  string_expansion r = string_extract("echo hi", &pos, "`", XF_REQUIRE_MATCH);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(pos, 7u);
  // A backslash at the very end stops the scan without a match.
  pos = 0;
  r = string_extract("ab\\", &pos, "`", XF_REQUIRE_MATCH);
  EXPECT_TRUE(r.failed());
}

TEST(DoubleQuoted, OnlyTheBackslashBeforeTheQuoteGoes) {
  std::string s = "a\\\"b\\$c\"rest";
  std::size_t pos = 0;
  EXPECT_EQ(string_extract_double_quoted(s, &pos, 0), "a\"b\\$c");
  // The closing quote is at index 7 and the position ends one past it, unlike string_extract,
  // which stays on the delimiter. The backslash before $ is kept for a later expansion step.
  EXPECT_EQ(pos, 8u);
  EXPECT_EQ(skip_double_quoted(s, 0), 8u);
}

// The quotes inside ${...} and $(...) belong to those constructs. Taken as the end of the string,
// the first of them would cut the result down to x${a:-.
TEST(DoubleQuoted, NestedConstructsAreCopiedWhole) {
  std::string s = "x${a:-\"}\"}$(echo \")\")y\"z";
  std::size_t pos = 0;
  EXPECT_EQ(string_extract_double_quoted(s, &pos, 0), "x${a:-\"}\"}$(echo \")\")y");
  EXPECT_EQ(pos, s.size() - 1);
  EXPECT_EQ(skip_double_quoted(s, 0), s.size() - 1);
}

TEST(DoubleQuoted, StripRemovesEmbeddedQuotes) {
  // Inside embedded quotes a backslash stays only before one of newline " $ \ `.
  std::string s = "a\\b\"c\\d\\$\"}";
  std::size_t pos = 0;
  // Outside the embedded quotes \b keeps its backslash; inside them \d loses it and \$ keeps it.
  // The embedded quotes only toggle that state and are dropped, so the scan goes on to the end of
  // the text.
  EXPECT_EQ(string_extract_double_quoted(s, &pos, 1), "a\\bcd\\$}");
  EXPECT_EQ(pos, s.size());
}

// A backslash has no meaning here, so the quote at index 3 closes the string and the position
// moves past it to 4. With no closing quote the result is the length of the text.
TEST(SingleQuoted, NoEscapes) {
  std::size_t pos = 0;
  EXPECT_EQ(string_extract_single_quoted("a\\b'c", &pos), "a\\b");
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(skip_single_quoted("abc", 0), 3u);
}

TEST(Verbatim, QuotingBytesProtectTheirCharacter) {
  std::string s = std::string("a\001:b:c");
  std::size_t pos = 0;
  // The \001 at index 1 shields the colon after it, so the scan stops at the second colon, index
  // 4. The escape byte itself stays in the result.
  EXPECT_EQ(string_extract_verbatim(s, &pos, ":", 0), "a\001:b");
  EXPECT_EQ(pos, 4u);
  // When IFS holds the escape byte itself, the byte is ordinary.
  pos = 0;
  EXPECT_EQ(string_extract_verbatim(s, &pos, ":\001", XF_ESCAPE_IS_IFS), "a");
  // The single-quote stop set leaves the position on the quote.
  pos = 0;
  EXPECT_EQ(string_extract_verbatim("ab'c", &pos, "'", 0), "ab");
  EXPECT_EQ(pos, 2u);
}

// Each text starts just after the opening ${, and a brace inside quotes, a nested expansion, a
// command substitution or behind a backslash must not end it. In a${b}c} the brace at index 4
// closes the inner ${b and the one at index 6 ends the scan.
TEST(DollarBrace, EndsAtTheMatchingBrace) {
  struct brace_case {
    const char *text;
    int quoted;
    int flags;
    const char *result;
  };
  const brace_case cases[] = {
      {"x:-\"}\"}", 0, 0, "x:-\"}\""},
      {"x:-'}'}", 0, 0, "x:-'}'"},
      {"x:-'}'}", QF_DOUBLE_QUOTES, 0, "x:-'}'"},
      {"a${b}c}", 0, 0, "a${b}c"},
      {"x:-$(echo })}", 0, 0, "x:-$(echo })"},
      {"x:-`echo }`}", 0, 0, "x:-`echo }`"},
      {"x\\}y}", 0, 0, "x\\}y"},
  };
  for (const brace_case &c : cases) {
    std::string s = c.text;
    std::size_t pos = 0;
    std::optional<std::string> r = extract_dollar_brace_string(s, &pos, c.quoted, c.flags);
    EXPECT_EQ(r.value_or("<none>"), c.result) << c.text;
    // A std::string may be read at its own length, where it holds a zero byte, so a scan that ran
    // to the end shows up here as a mismatch.
    EXPECT_EQ(s[pos], '}') << c.text;
  }
}

// In POSIX mode inside double quotes the meaning of a single quote depends on the operator. In
// x:-'}'} the first brace, at index 4, already ends the scan, while after # the quoted brace is
// skipped.
TEST(DollarBrace, PosixSingleQuotesInDoubleQuotes) {
  posixly_correct = 1;
  shell_compatibility_level = 43;
  std::size_t pos = 0;
  // The quote is ordinary in the word of a default-value operator...
  EXPECT_EQ(extract_dollar_brace_string("x:-'}'}", &pos, QF_DOUBLE_QUOTES, 0).value_or("<none>"),
            "x:-'");
  // ...but still quotes in a pattern word.
  pos = 0;
  EXPECT_EQ(extract_dollar_brace_string("x#'}'}", &pos, QF_DOUBLE_QUOTES, 0).value_or("<none>"),
            "x#'}'");
  pos = 0;
  // The text here is the bare word with no name or operator before it, so only the flags tell the
  // scanner the context. With both set, the quotes still protect the first brace.
  EXPECT_EQ(
      extract_dollar_brace_string("'}'}", &pos, QF_DOUBLE_QUOTES, XF_OPERATOR_WORD | XF_BRACE_WORD)
          .value_or("<none>"),
      "'}'");
  posixly_correct = 0;
}

TEST(DollarBrace, UnterminatedReportsOrReturnsNone) {
  std::size_t pos = 0;
  // The status is cleared first, so that the 1 checked below must come from the failed extraction.
  last_command_exit_value = 0;
  EXPECT_THROW(extract_dollar_brace_string("a${b", &pos, 0, 0), top_level_unwind);
  EXPECT_EQ(last_command_exit_value, 1);

  // With jumps turned off, the same text gives no value, and the position is left at its length,
  // 4.
  no_longjmp_on_fatal_error = 1;
  pos = 0;
  EXPECT_FALSE(extract_dollar_brace_string("a${b", &pos, 0, 0).has_value());
  EXPECT_EQ(pos, 4u);
  no_longjmp_on_fatal_error = 0;
}

// Counting parentheses would not find these ends: the one in the comment, the case pattern x) at
// index 11 and the quoted ones all look like closers. The position ends on the real closer, which
// is why it equals the length of the body.
TEST(CommandSubst, TheParserFindsTheEnd) {
  struct comsub_case {
    const char *text;
    const char *body;
  };
  const comsub_case cases[] = {
      {"echo a # )\necho b)rest", "echo a # )\necho b"},
      {"case x in x) echo y;; esac)z", "case x in x) echo y;; esac"},
      {"echo \")\" ')')", "echo \")\" ')'"},
      {"(a+(b)))", "(a+(b))"},
  };
  for (const comsub_case &c : cases) {
    std::string s = c.text;
    std::size_t pos = 0;
    std::optional<std::string> r = extract_command_subst(s, &pos, 0);
    EXPECT_EQ(r.value_or("<none>"), c.body) << c.text;
    EXPECT_EQ(pos, std::string(c.body).size()) << c.text;
  }
}

TEST(CommandSubst, UnterminatedUnderNoLongjmp) {
  no_longjmp_on_fatal_error = 1;
  std::string s = "echo a";
  std::size_t pos = 0;
  EXPECT_FALSE(extract_command_subst(s, &pos, 0).has_value());
  EXPECT_EQ(pos, s.size());
  no_longjmp_on_fatal_error = 0;
}

TEST(Delimited, ArithmeticAndBrackets) {
  std::size_t pos = 0;
  // The inner pair [1] is balanced first, so the bracket at index 3 does not end the expression
  // and the one at index 6 does.
  EXPECT_EQ(extract_arithmetic_subst("a[1]+2]x", &pos).value_or("<none>"), "a[1]+2");
  EXPECT_EQ(pos, 6u);
  pos = 0;
  last_command_exit_value = 0;
  EXPECT_THROW(extract_arithmetic_subst("1+2", &pos), top_level_unwind);
  EXPECT_EQ(last_command_exit_value, 1);
}

// The start index is that of the opening bracket, and the result is the index of its partner, or
// the length of the text if there is none. In a[b[1]]=x the bracket at 5 closes the inner pair and
// the one at 6 the outer.
TEST(Skipsubscript, StepsOverQuotesAndSubstitutions) {
  EXPECT_EQ(skipsubscript("a[b[1]]=x", 1, 0), 6u);
  EXPECT_EQ(skipsubscript("a[\"]\"]", 1, 0), 5u);
  EXPECT_EQ(skipsubscript("a[$(echo ])]", 1, 0), 11u);
  EXPECT_EQ(skipsubscript("a[${x/]/}]", 1, 0), 9u);
  EXPECT_EQ(skipsubscript("a[`echo ]`]", 1, 0), 10u);
  // Unterminated constructs never jump here.
  EXPECT_EQ(skipsubscript("a[$(echo", 1, 0), 8u);
  EXPECT_EQ(skipsubscript("a[1", 1, 0), 3u);
  // The scan must leave the global as it found it, or later expansions would fail without a jump.
  // The next test checks the same with the value 1, which a plain reset to 0 would break.
  EXPECT_EQ(no_longjmp_on_fatal_error, 0);
}

TEST(Skipsubscript, KeepsTheCallersNoJumpSetting) {
  no_longjmp_on_fatal_error = 1;
  skipsubscript("a[1]", 1, 0);
  EXPECT_EQ(no_longjmp_on_fatal_error, 1);
  no_longjmp_on_fatal_error = 0;
}

// Neither text closes any of its 600 levels. The first scan starts at 2, past the outermost ${,
// and throws; the second runs under SKIP_NO_LONGJMP and must give the full length, 1800, instead.
TEST(Scanners, DeeplyNestedInputIsCutShort) {
  std::string s;
  for (int i = 0; i < 600; i++)
    s += "${";
  std::size_t pos = 2;
  EXPECT_THROW(extract_dollar_brace_string(s, &pos, 0, 0), top_level_unwind);
  std::string q;
  for (int i = 0; i < 600; i++)
    q += "\"$(";
  EXPECT_EQ(skip_to_delim(q, 0, ":", SKIP_NO_LONGJMP), q.size());
}

TEST(DeBackslash, OnlyBeforeBackquoteBackslashDollar) {
  std::string s = "\\$x \\n \\\\ \\`";
  EXPECT_EQ(de_backslash(s), "$x \\n \\ `");
}

TEST(ArrayAssignmentList, NeedsTheFinalParenthesis) {
  // The scan starts at 1, past the opening parenthesis, and ends on the closing one at index 4.
  // Without that last parenthesis there is no value.
  std::size_t pos = 1;
  EXPECT_EQ(extract_array_assignment_list("(a b)", &pos).value_or("<none>"), "a b");
  EXPECT_EQ(pos, 4u);
  pos = 1;
  EXPECT_FALSE(extract_array_assignment_list("(a b", &pos).has_value());
}

// The result is the index of the first delimiter that counts, or the length of the text when there
// is none, as with ab giving 2. In a'/'b/c the slash at 2 is quoted and the one at 5 is found. A
// quote character listed among the delimiters stops the scan itself, as the last case shows.
TEST(SkipToDelim, QuotedAndSubstitutedDelimitersDoNotCount) {
  struct delim_case {
    const char *text;
    const char *delims;
    int flags;
    std::size_t result;
  };
  const delim_case cases[] = {
      {"a'/'b/c", "/", 0, 5},
      {"${x/a/b}/c", "/", 0, 8},
      {"`a/b`/c", "/", 0, 5},
      {"a\\/b/c", "/", 0, 4},
      {"\"a/b\"/c", "/", 0, 5},
      {"a$(echo ;);b", ";", 0, 10},
      {"a$((1;2));b", ";", 0, 9},
      {"a<(echo ;);b", ";", SKIP_NO_LONGJMP, 10},
      {"a$(b;c", ";", SKIP_NO_LONGJMP, 6},
      {"a${b;c", ";", SKIP_NO_LONGJMP, 6},
      {"ab", ";", 0, 2},
      {"a'b\"c", "\"", SKIP_QUOTES_NOT_DELIMS, 5},
      {"a\"b\"'c", "'\"", 0, 1},
  };
  for (const delim_case &c : cases)
    EXPECT_EQ(skip_to_delim(c.text, 0, c.delims, c.flags), c.result) << c.text;
  EXPECT_EQ(no_longjmp_on_fatal_error, 0);
}

// The group @(a:b) hides its colon at index 3 only when both the flag and the extended_glob
// setting are on; with either one off, the scan stops there.
TEST(SkipToDelim, ExtendedGroupsUnderExtglob) {
  extended_glob = 1;
  EXPECT_EQ(skip_to_delim("@(a:b):c", 0, ":", SKIP_EXTGLOB), 6u);
  EXPECT_EQ(skip_to_delim("@(a:b):c", 0, ":", 0), 3u);
  extended_glob = 0;
  EXPECT_EQ(skip_to_delim("@(a:b):c", 0, ":", SKIP_EXTGLOB), 3u);
}

TEST(SkipToDelim, UnterminatedBraceJumpsWithoutNoLongjmp) {
  last_command_exit_value = 0;
  EXPECT_THROW(skip_to_delim("a${b/c", 0, "/", 0), top_level_unwind);
  EXPECT_EQ(last_command_exit_value, 1);
}

TEST(CharIsQuoted, QuotesAndBackslashes) {
  const std::string s = "echo \"a b\"";
  // The blank at index 7 lies inside the quotes, and the quote characters at 5 and 9 count as
  // quoted too. A backslash does not count, only the character after it, and a negative index
  // gives 0.
  EXPECT_EQ(char_is_quoted(s, 7), 1);
  EXPECT_EQ(char_is_quoted(s, 5), 1);
  EXPECT_EQ(char_is_quoted(s, 9), 1);
  EXPECT_EQ(char_is_quoted(s, 4), 0);
  EXPECT_EQ(char_is_quoted("a\\b", 2), 1);
  EXPECT_EQ(char_is_quoted("a\\b", 1), 0);
  EXPECT_EQ(char_is_quoted("a'b", 2), 1);
  EXPECT_EQ(char_is_quoted("ab", -1), 0);
  EXPECT_EQ(no_longjmp_on_fatal_error, 0);
}

// The index is a cursor position: the answer is 1 while a backquote opened before it is still
// open. One inside single quotes does not open a pair, and a second one closes it.
TEST(UnclosedPair, Backquotes) {
  EXPECT_EQ(unclosed_pair("echo `ls", 7, "`"), 1);
  EXPECT_EQ(unclosed_pair("echo '`ls", 8, "`"), 0);
  EXPECT_EQ(unclosed_pair("echo `ls` x", 10, "`"), 0);
}

// Copies the texts and leaves the list with its owner. A null list gives an empty vector.
std::vector<std::string> words_of(const word_list *list) {
  std::vector<std::string> v;
  for (const word_list *l = list; l; l = l->next.get())
    v.push_back(l->word->text);
  return v;
}

// The cursor word counts from 1. A cursor among blanks with no word touching it adds an empty word
// there, as in "a   b" at 2, whereas in "a  b" the cursor at 2 is right before b and belongs to
// it. Delimiters that are not blanks become words, with a run such as || kept together.
TEST(SplitAtDelims, WordsAndTheCursorWord) {
  struct split_case {
    const char *text;
    int cursor;
    std::vector<std::string> words;
    int cw;
  };
  const split_case cases[] = {
      {"ls -l | wc", 10, {"ls", "-l", "|", "wc"}, 4},
      {"ls  ", 4, {"ls", ""}, 2},
      {"ls  ", 1, {"ls"}, 1},
      {"a  b", 2, {"a", "b"}, 2},
      {"a   b", 2, {"a", "", "b"}, 2},
      {"a||b", 2, {"a", "||", "b"}, 2},
  };
  for (const split_case &c : cases) {
    // The value -5 can be neither a count nor a word number, so an output left unwritten is
    // noticed.
    int nw = -5, cw = -5;
    std::string s = c.text;
    std::unique_ptr<word_list> l =
        split_at_delims(s, static_cast<int>(s.size()), " \t|", c.cursor, 0, &nw, &cw);
    EXPECT_EQ(words_of(l.get()), c.words) << c.text << " @" << c.cursor;
    EXPECT_EQ(nw, static_cast<int>(c.words.size())) << c.text;
    EXPECT_EQ(cw, c.cw) << c.text << " @" << c.cursor;
  }
  int nw = -5, cw = -5;
  EXPECT_EQ(split_at_delims("", 0, " ", 0, 0, &nw, &cw), nullptr);
  EXPECT_EQ(nw, 0);
  EXPECT_EQ(cw, 0);
}

TEST(SplitAtDelims, IfsSplitting) {
  bind_variable("IFS", ":", 0);
  setifs(find_variable("IFS"));
  // Passing std::nullopt for the delimiters selects splitting by IFS. The cursor is -1 and both
  // outputs are null, as for a caller that wants only the words.
  std::unique_ptr<word_list> l = split_at_delims("x:y", 3, std::nullopt, -1, 0, nullptr, nullptr);
  EXPECT_EQ(words_of(l.get()), (std::vector<std::string>{"x", "y"}));
  l = split_at_delims(":x", 2, std::nullopt, -1, 0, nullptr, nullptr);
  EXPECT_EQ(words_of(l.get()), (std::vector<std::string>{"", "x"}));
  unbind_variable("IFS");
  setifs(nullptr);
}

} // namespace
