// The lexer's services beyond the grammar: aliases, POSIX-mode rules, the byte-class table,
// the end of a $( ) found by the parser, the string re-parsers and the state savers.
#include <gtest/gtest.h>

#include <string>

#include "alias.h"
#include "builtins/common.h"
#include "dispose_cmd.h"
#include "locale_guard.h"
#include "make_cmd.h"
#include "parse/parse.h"
#include "parse/parse_text.h"
#include "parse/shell_input.h"
#include "parse_helpers.h"
#include "print_cmd.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "syntax.h"

namespace {

// Sets a global for the lifetime of the guard.
class scoped_int {
public:
  scoped_int(int &var, int value) : var_(var), saved_(var) { var_ = value; }
  ~scoped_int() { var_ = saved_; }
  scoped_int(const scoped_int &) = delete;
  scoped_int &operator=(const scoped_int &) = delete;

private:
  int &var_;
  int saved_;
};

class Aliases : public ::testing::Test {
protected:
  void SetUp() override { initialize_aliases(); }
  void TearDown() override { delete_all_aliases(); }
};

TEST_F(Aliases, ExpandInCommandPositionOnly) {
  scoped_int on(expand_aliases, 1);
  add_alias("ll", "ls -l");
  parse_text_result r = parse_text("ll x; echo ll\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "ls -l x; echo ll");
}

TEST_F(Aliases, TrailingBlankExpandsTheNextWordAndRecursionStops) {
  scoped_int on(expand_aliases, 1);
  add_alias("run", "nice ");
  add_alias("ls", "ls -a");
  add_alias("a", "a");
  parse_text_result r = parse_text("run ls\na b\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "nice ls -a\na b");
}

TEST_F(Aliases, QuotedWordsAndCasePatternsAreNotExpanded) {
  scoped_int on(expand_aliases, 1);
  add_alias("x", "y");
  parse_text_result r = parse_text("'x'; case x in x) x;; esac\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "'x'; case x in \n    x)\n        y\n    ;;\nesac");
}

TEST_F(Aliases, ReservedWordWinsOnlyInPosixMode) {
  scoped_int on(expand_aliases, 1);
  add_alias("if", "echo");
  {
    parse_text_result r = parse_text("if x\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(printed(r), "echo x");
  }
  scoped_int posix(posixly_correct, 1);
  parse_text_result r = parse_text("if true; then :; fi\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "if true; then\n    :;\nfi");
}

TEST(PosixMode, TimeDashPAndProcessSubstitution) {
  scoped_int posix(posixly_correct, 1);
  parse_text_result r = parse_text("time -p ls\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "time -p ls");
  EXPECT_FALSE(r.commands[0]->flags & CF_TIME_PIPELINE);
  parse_text_result p = parse_text("cat <(ls)\n");
  EXPECT_NE(p.status, 0);
}

TEST(Lexer, QuotedReservedWordsAndLocaleStrings) {
  parse_text_result r = parse_text("\"i\"f x; \\then y; echo $\"hello\"\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "\"i\"f x; \\then y; echo \"hello\"");
}

TEST(Lexer, ExtglobPatternsAreOneWord) {
  scoped_int on(extended_glob, 1);
  parse_text_result r = parse_text("echo @(a|b) !(x)\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "echo @(a|b) !(x)");
}

TEST(Lexer, ConditionalPatternOperandForcesExtglob) {
  scoped_int off(extended_glob, 0);
  parse_text_result r = parse_text("[[ a == @(a|b) ]]\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "[[ a == @(a|b) ]]");
  EXPECT_EQ(extended_glob, 0);
}

TEST(Lexer, DeeplyNestedLoopsShareTheLastLineSlot) {
  std::string text;
  for (int i = 0; i < 130; i++)
    text += "for x in a\ndo\n";
  text += ":\n";
  for (int i = 0; i < 130; i++)
    text += "done\n";
  parse_text_result r = parse_text(text);
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0]->value.For->line, 1);
}

TEST(Lexer, ReservedWordAfterTokens) {
  last_read_token = TOK_WORD;
  token_before_that = TOK_FUNCTION;
  EXPECT_EQ(reserved_word_acceptable(TOK_WORD), 1);
  token_before_that = TOK_CASE;
  EXPECT_EQ(reserved_word_acceptable(TOK_WORD), 0);
  for (int t : std::initializer_list<int>{0, '\n', ';', '|', TOK_THEN, TOK_DO, TOK_BANG,
                                          TOK_AND_AND, TOK_PIPE_AND_ERR})
    EXPECT_EQ(reserved_word_acceptable(t), 1) << t;
  for (int t : std::initializer_list<int>{TOK_CASE, TOK_FOR, TOK_SELECT, TOK_IN, '<'})
    EXPECT_EQ(reserved_word_acceptable(t), 0) << t;
  last_read_token = token_before_that = 0;
}

TEST(Lexer, ReservedWordTable) {
  EXPECT_EQ(find_reserved_word("if"), 0);
  EXPECT_EQ(find_reserved_word("coproc"), 21);
  EXPECT_EQ(find_reserved_word("echo"), -1);
  EXPECT_EQ(*error_token_from_token(TOK_CASE_CONTINUE), ";;&");
  EXPECT_EQ(*error_token_from_token('\n'), "newline");
  EXPECT_EQ(*error_token_from_token(TOK_EOF), "EOF");
}

TEST(SyntaxTable, InitialClasses) {
  EXPECT_EQ(sh_syntabsiz, 256);
  struct {
    unsigned char c;
    std::uint32_t mask;
  } rows[] = {{'\t', 0x2002}, {'\n', 0x0042}, {' ', 0x2002},  {'"', 0x0448},  {'$', 0x08e0},
              {'&', 0x0003},  {'*', 0x0b00},  {'<', 0x0023},  {'?', 0x1b00},  {'\\', 0x04c0},
              {'`', 0x04cc},  {'|', 0x0003},  {0x01, 0x0010}, {0x7f, 0x0010}, {'a', 0},
              {'_', 0},       {'~', 0},       {'9', 0}};
  for (const auto &row : rows)
    EXPECT_EQ(sh_syntaxtab[row.c], row.mask) << static_cast<int>(row.c);
}

TEST(SingleByteFlags, MultibyteCharactersAreNotSyntax) {
  scoped_locale utf8("C.UTF-8");
  if (!utf8.ok())
    GTEST_SKIP() << "no UTF-8 locale";
  shell_input_line = std::string("a\xc3\xa9;\n");
  set_line_mbstate();
  ASSERT_NE(shell_input_line_property, nullptr);
  const char expected[] = {1, 0, 0, 1, 1, 1};
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(shell_input_line_property[i], expected[i]) << i;

  shell_input_line = std::string("\xff\xc3\xa9\n");
  set_line_mbstate();
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(shell_input_line_property[i], 1) << i;
  reset_parser();
  token_to_read = 0;
}

TEST(SingleByteFlags, WordsWithMultibyteCharactersParse) {
  scoped_locale utf8("C.UTF-8");
  if (!utf8.ok())
    GTEST_SKIP() << "no UTF-8 locale";
  parse_text_result r = parse_text("echo \xc3\xa9t\xc3\xa9 | cat\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "echo \xc3\xa9t\xc3\xa9 | cat");
}

TEST(EndOfInput, IgnoreeofCountsThenExits) {
  scoped_int inter(interactive, 1);
  scoped_int ign(ignoreeof, 1);
  scoped_int limit(eof_encountered_limit, 2);
  eof_encountered = 0;
  ::testing::internal::CaptureStderr();
  handle_eof_input_unit();
  handle_eof_input_unit();
  int code = 0;
  try {
    handle_eof_input_unit();
  } catch (const top_level_unwind &jump) {
    code = jump.code;
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  // The third end of input leaves through exit, which an interactive shell announces.
  EXPECT_EQ(err, "Use \"exit\" to leave the shell.\nUse \"exit\" to leave the shell.\nexit\n");
  EXPECT_EQ(code, TL_EXIT_SHELL);
  eof_encountered = 0;
  token_to_read = 0;
}

TEST(EndOfInput, NonInteractiveNotesTheEnd) {
  scoped_int inter(interactive, 0);
  EOF_Reached = 0;
  handle_eof_input_unit();
  EXPECT_EQ(EOF_Reached, 1);
  EOF_Reached = 0;
}

TEST(HistoryJoining, SeparatorBetweenLinesOfOneCommand) {
  struct {
    int before, two_ago;
    const char *expected;
  } cases[] = {
      {')', '(', " "},      {')', TOK_WORD, "; "}, {TOK_WORD, TOK_FUNCTION, " "},
      {TOK_DO, 0, " "},     {TOK_AND_AND, 0, " "}, {TOK_WORD, TOK_WORD, "; "},
      {'|', TOK_WORD, " "},
  };
  for (const auto &c : cases) {
    token_before_that = c.before;
    two_tokens_ago = c.two_ago;
    EXPECT_STREQ(history_delimiting_chars("x"), c.expected) << c.before << " " << c.two_ago;
  }
  push_delimiter('"');
  EXPECT_STREQ(history_delimiting_chars("x"), "\n");
  pop_delimiter();
  token_before_that = two_tokens_ago = 0;
}

TEST(CommandSubstitution, ParserFindsTheClosingParenthesis) {
  std::string base = "echo $(case x in x) echo ')';; esac) tail";
  std::size_t start = base.find("$(") + 2;
  int index = 0;
  auto text = xparse_dolparen(base.c_str(), base.data() + start, &index, 0);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "case x in x) echo ')';; esac");
  EXPECT_EQ(base[index], ')');
  EXPECT_EQ(base.substr(index + 1), " tail");

  std::string empty = "$()";
  index = 0;
  text = xparse_dolparen(empty.c_str(), empty.data() + 2, &index, XF_NO_ALLOC);
  EXPECT_FALSE(text);
  EXPECT_EQ(index, 2);
}

TEST(CommandSubstitution, SyntaxErrorWithoutJumpEndsTheScan) {
  std::string base = "$(echo ; ; ) rest";
  int index = 0;
  auto text = xparse_dolparen(base.c_str(), base.data() + 2, &index, XF_NO_LONGJMP);
  EXPECT_TRUE(text);
}

TEST(Reparse, StringToWordList) {
  std::unique_ptr<word_list> words = parse_string_to_word_list("a 'b c' [1]=d e=f", 1, "test");
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(*string_list_internal(words.get(), "|"), "a|'b c'|[1]=d|e=f");
  const word_list *w = words.get();
  EXPECT_EQ(w->next->next->word->flags & (WF_ASSIGNMENT | WF_NO_SPLIT | WF_NO_GLOB),
            WF_ASSIGNMENT | WF_NO_SPLIT | WF_NO_GLOB);
  EXPECT_EQ(parse_string_to_word_list("", 0, "test"), nullptr);
}

TEST(Reparse, SyntaxErrorAbandonsTheCommand) {
  int code = 0;
  try {
    parse_string_to_word_list("a ; b", 1, "test");
  } catch (const top_level_unwind &jump) {
    code = jump.code;
  }
  EXPECT_EQ(code, TL_DROP_COMMAND);
  reset_parser();
}

TEST(Reparse, DeclarationArgumentsTakeCompoundValues) {
  parse_text_result r = parse_text("declare a=(1 2) b=x\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  const word_list *w = r.commands[0]->value.Simple->words->next.get();
  EXPECT_EQ(w->word->text, "a=(1 2)");
  EXPECT_EQ(w->word->flags & (WF_ASSIGNMENT | WF_COMPOUND_ASSIGN | WF_NO_SPLIT),
            WF_ASSIGNMENT | WF_COMPOUND_ASSIGN);
  EXPECT_EQ(make_command_string(r.commands[0].get()), "declare a=(1 2) b=x");
}

TEST(Reparse, CompoundAssignmentWordsAcrossLines) {
  parse_text_result r = parse_text("a=(1 2\n3) b=() c=([k]=v)\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  const word_list *w = r.commands[0]->value.Simple->words.get();
  EXPECT_EQ(w->word->text, "a=(1 2 3)");
  EXPECT_TRUE(w->word->flags & WF_COMPOUND_ASSIGN);
  EXPECT_EQ(w->next->word->text, "b=()");
  EXPECT_TRUE(w->next->word->flags & WF_COMPOUND_ASSIGN);
  EXPECT_EQ(w->next->next->word->text, "c=([k]=v)");
}

TEST(ParserState, SaveAndRestoreAroundANestedParse) {
  parser_state = PS_CASE_STATEMENT;
  last_read_token = TOK_IN;
  token = "partial";
  need_here_doc = 0;
  parser_state_rec saved;
  save_parser_state(&saved);
  EXPECT_TRUE(token.empty());

  parse_text_result nested = parse_text("cat <<E\nx\nE\n");
  EXPECT_EQ(nested.status, 0);

  restore_parser_state(&saved);
  EXPECT_EQ(parser_state, PS_CASE_STATEMENT);
  EXPECT_EQ(last_read_token, TOK_IN);
  EXPECT_EQ(token, "partial");
  reset_parser();
  token_to_read = 0;
}

TEST(ParserState, InputLineSaveDetachesTheLine) {
  shell_input_line = std::string("abc\n");
  shell_input_line_index = 2;
  input_line_state saved;
  save_input_line_state(&saved);
  EXPECT_FALSE(shell_input_line);
  EXPECT_EQ(shell_input_line_index, 0u);
  restore_input_line_state(&saved);
  ASSERT_TRUE(shell_input_line);
  EXPECT_EQ(*shell_input_line, "abc\n");
  EXPECT_EQ(shell_input_line_index, 2u);
  reset_parser();
  token_to_read = 0;
}

} // namespace
