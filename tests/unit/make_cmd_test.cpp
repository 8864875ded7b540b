// The constructors: word flags, list building, the arithmetic for head, asynchronous lists,
// simple commands and redirections.
#include <fcntl.h>
#include <string>

#include <gtest/gtest.h>

#include "array.h"
#include "execute_cmd.h"
#include "input.h"
#include "locale_guard.h"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "tree_builders.h"
#include "variables.h"

namespace {

// Tests the functions the parser calls to build words, lists, commands, redirections and
// here-documents, by calling them directly and looking into the records they return. Several of
// them also read or write global state: parser_state, line_number, last_command_exit_value, the
// function table and the current input. The fixture therefore resets the parser's state before
// each test, and derived fixtures add variable tables or a string as input. Lists are mostly built
// by pushing at the front, so many checks are about which constructor restores source order.
class MakeCommand : public testing::Test {
protected:
  void SetUp() override {
    cmd_init();
    parser_state = 0;
    last_command_exit_value = 0;
  }
  // Reading here-document bodies counts lines; later tests must not see the count.
  void TearDown() override { line_number = 0; }
};

struct word_flags_case {
  const char *text;
  int flags;
};

class WordFlags : public testing::TestWithParam<word_flags_case> {};

TEST_P(WordFlags, FromText) {
  // This fixture does not derive from MakeCommand, so the test sets up the constructors itself.
  cmd_init();
  auto w = make_word(GetParam().text);
  EXPECT_EQ(w->text, GetParam().text);
  EXPECT_EQ(w->flags, GetParam().flags);
}

// Backquotes count as quoting just as the other quotes do, and the two flags are independent: the
// last row sets both.
INSTANTIATE_TEST_SUITE_P(Texts, WordFlags,
                         testing::Values(word_flags_case{"", 0}, word_flags_case{"plain", 0},
                                         word_flags_case{"a'b", WF_QUOTED},
                                         word_flags_case{"say\"hi\"", WF_QUOTED},
                                         word_flags_case{"`date`", WF_QUOTED},
                                         word_flags_case{"$x", WF_HAS_DOLLAR},
                                         word_flags_case{"\"$@\"", WF_QUOTED | WF_HAS_DOLLAR}));

TEST(WordFlagsMultibyte, CharactersAreSteppedOverWhole) {
  // Declared first and alive to the end of the test, so each word below is scanned under UTF-8,
  // and the destructor restores the old locale even when the test is skipped.
  scoped_locale utf8("C.UTF-8");
  if (!utf8.ok())
    GTEST_SKIP() << "no UTF-8 locale";
  cmd_init();
  // The first two bytes form one character; the scan must land exactly on the dollar sign after
  // them.
  EXPECT_EQ(make_word("\xc3\xa9$x")->flags, WF_HAS_DOLLAR);
  // An invalid or cut-off sequence advances one byte, so what follows is still seen.
  EXPECT_EQ(make_word("\xe2\x82'")->flags, WF_QUOTED);
  EXPECT_EQ(make_word("\xff$")->flags, WF_HAS_DOLLAR);
}

TEST_F(MakeCommand, WordsAndLists) {
  // A bare word is not scanned, so the quote in it sets no flag.
  auto bare = make_bare_word("a'b");
  EXPECT_EQ(bare->flags, 0);
  auto op = make_word_from_token('<');
  EXPECT_EQ(op->text, "<");

  std::unique_ptr<word_list> list;
  for (const char *t : {"a", "b", "c"})
    list = make_word_list(make_word(t), std::move(list));
  auto text_of = [](const word_list *l) {
    std::string s;
    for (; l; l = l->next.get())
      s += l->word->text;
    return s;
  };
  EXPECT_EQ(text_of(list.get()), "cba");
  list = list_reverse(std::move(list));
  EXPECT_EQ(text_of(list.get()), "abc");
}

struct arith_for_case {
  const char *head;
  const char *init;
  const char *test;
  const char *step;
};

class ArithForHead : public MakeCommand, public testing::WithParamInterface<arith_for_case> {};

// A part left empty in the head is replaced by 1, and each part becomes a list of exactly one
// word.
TEST_P(ArithForHead, SplitsIntoThree) {
  auto c = make_arith_for_command(words({GetParam().head}), simple({"x"}), 4);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->kind, CK_ARITH_FOR);
  const arith_for_record *a = c->value.ArithFor;
  EXPECT_EQ(a->line, 4);
  EXPECT_EQ(a->init->word->text, GetParam().init);
  EXPECT_EQ(a->test->word->text, GetParam().test);
  EXPECT_EQ(a->step->word->text, GetParam().step);
  for (const word_list *l : {a->init.get(), a->test.get(), a->step.get()}) {
    // Masking before comparing requires each bit of 0x80032 to be set but lets a part carry other
    // flags too, such as those that come from its text.
    EXPECT_EQ(l->word->flags & 0x80032, 0x80032);
    EXPECT_EQ(l->next, nullptr);
  }
}

// Only a semicolon at the outer level separates parts. Those inside quotes, a command substitution
// or a braced expansion stay in the text, so x=$(f;g) remains one part. Leading blanks and tabs
// are dropped, as in the third row.
INSTANTIATE_TEST_SUITE_P(Heads, ArithForHead,
                         testing::Values(arith_for_case{";;", "1", "1", "1"},
                                         arith_for_case{"i=0; i<3; i++", "i=0", "i<3", "i++"},
                                         arith_for_case{"  ;\ti<2;", "1", "i<2", "1"},
                                         arith_for_case{"a=';'; b; c", "a=';'", "b", "c"},
                                         arith_for_case{"x=$(f;g); \"y;z\"; w", "x=$(f;g)",
                                                        "\"y;z\"", "w"},
                                         arith_for_case{"x=${v:-;};y;z", "x=${v:-;}", "y", "z"}));

// Either mistake gives a null result, exit value 2 and two messages: what is wrong, then the whole
// head as written.
TEST_F(MakeCommand, ArithForWithTooFewOrTooManyParts) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(make_arith_for_command(words({"i=0; i<3"}), simple({"x"}), 2), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("syntax error: arithmetic expression required"), std::string::npos);
  EXPECT_NE(err.find("syntax error: `((i=0; i<3))'"), std::string::npos);
  EXPECT_EQ(last_command_exit_value, 2);

  // Cleared so that the 2 checked below must come from the second call.
  last_command_exit_value = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(make_arith_for_command(words({"a;b;c;d"}), nullptr, 2), nullptr);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("syntax error: `;' unexpected"), std::string::npos);
  EXPECT_NE(err.find("syntax error: `((a;b;c;d))'"), std::string::npos);
  EXPECT_EQ(last_command_exit_value, 2);
}

TEST_F(MakeCommand, AsyncListBackgroundsOnlyTheLastOfASemicolonChain) {
  // a; b; c &
  auto c = connect_async_list(seq(seq(simple({"a"}), simple({"b"})), simple({"c"})), nullptr, '&');
  // The input is the connection of a; b with c. The top stays a semicolon connection, and only its
  // second operand is replaced by a new & connection with c as its first operand and nothing as
  // its second.
  const connection *top = c->value.Connection;
  EXPECT_EQ(top->connector, ';');
  ASSERT_EQ(top->second->kind, CK_CONNECTION);
  EXPECT_EQ(top->second->value.Connection->connector, '&');
  EXPECT_EQ(top->second->value.Connection->first->value.Simple->words->word->text, "c");
  EXPECT_EQ(top->second->value.Connection->second, nullptr);

  // The right spine is followed through nested ; connections.
  auto right =
      connect_async_list(seq(simple({"a"}), seq(simple({"b"}), simple({"c"}))), simple({"d"}), '&');
  // Here the semicolon chain leans to the right, so the function has to go down one level further:
  // c is wrapped together with d, and the connection holding b stays a semicolon.
  const command *inner = right->value.Connection->second.get();
  ASSERT_EQ(inner->value.Connection->connector, ';');
  EXPECT_EQ(inner->value.Connection->second->value.Connection->connector, '&');

  // (a; b) &: a list marked for a subshell goes to the background whole.
  auto sub = seq(simple({"a"}), simple({"b"}));
  // The flag has to be set before the call, as it is what stops the search for the last command.
  sub->flags |= CF_WANT_SUBSHELL;
  auto whole = connect_async_list(std::move(sub), nullptr, '&');
  EXPECT_EQ(whole->value.Connection->connector, '&');

  // A single command is simply connected.
  auto single = connect_async_list(simple({"a"}), nullptr, '&');
  EXPECT_EQ(single->value.Connection->connector, '&');
  EXPECT_EQ(single->value.Connection->first->kind, CK_SIMPLE);

  // a && b &
  auto andlist =
      connect_async_list(command_connect(simple({"a"}), simple({"b"}), tok_and_and), nullptr, '&');
  // An and-list is not split: the semicolon is the only connector the search goes through, so a &&
  // b becomes the first operand as a unit.
  EXPECT_EQ(andlist->value.Connection->connector, '&');
  EXPECT_EQ(andlist->value.Connection->first->value.Connection->connector, tok_and_and);
}

TEST_F(MakeCommand, SimpleCommandIsBuiltReversedAndCleaned) {
  line_number = 12;
  auto c = make_simple_command(element{nullptr, redir_to(1, RI_OUTPUT, "o")}, nullptr);
  // The parser state is raised while the command holds only redirections, and the first word
  // clears it.
  EXPECT_TRUE(parser_state & PS_REDIR_LIST);
  c = make_simple_command(element{make_word("echo"), nullptr}, std::move(c));
  EXPECT_FALSE(parser_state & PS_REDIR_LIST);
  c = make_simple_command(element{make_word("hi"), nullptr}, std::move(c));
  c = make_simple_command(element{nullptr, redir_to(0, RI_INPUT, "i")}, std::move(c));
  // An element with neither word nor redirection must add nothing to the command.
  c = make_simple_command(element{}, std::move(c));
  // Raised again by hand, because the earlier word had already cleared it and the check after
  // cleaning would otherwise prove nothing.
  parser_state |= PS_REDIR_LIST;
  // Elements were pushed at the front as they came, so words and redirections are both in reverse
  // until this call puts them in source order.
  c = clean_simple_command(std::move(c));
  EXPECT_FALSE(parser_state & PS_REDIR_LIST);
  const simple_record *s = c->value.Simple;
  EXPECT_EQ(s->line, 12);
  EXPECT_EQ(s->words->word->text, "echo");
  EXPECT_EQ(s->words->next->word->text, "hi");
  EXPECT_EQ(s->redirects->target.filename->text, "o");
  EXPECT_EQ(s->redirects->next->target.filename->text, "i");
  // The redirections belong to the simple record; the list on the enclosing command stays empty.
  EXPECT_EQ(c->redirects, nullptr);
  line_number = 0;
}

TEST_F(MakeCommand, ConstructorsClearFlagsAndRecordLines) {
  line_number = 5;
  auto arith = make_arith_command(words({"1"}));
  EXPECT_EQ(arith->value.Arith->line, 5);
  auto node = make_cond_node(CN_TERM, make_word("x"), nullptr, nullptr);
  EXPECT_EQ(node->line, 5);
  line_number = 8;
  auto cond = make_cond_command(std::move(node));
  EXPECT_EQ(cond->line, 5);
  EXPECT_EQ(make_cond_command(nullptr)->line, 0);
  line_number = 0;

  auto rec = std::make_unique<group_record>();
  // Filled with stray bits to show that make_command clears the flags of the record it is given.
  rec->flags = 0x7;
  auto g = make_command(CK_GROUP, std::move(rec));
  EXPECT_EQ(g->value.Group->flags, 0);
  EXPECT_EQ(g->flags, 0);
  EXPECT_EQ(g->redirects, nullptr);

  auto co = make_coproc_command("NAME", simple({"a"}));
  EXPECT_EQ(co->value.Coproc->name, "NAME");
}

TEST_F(MakeCommand, CaseClausesAndPatternsKeepSourceOrder) {
  std::unique_ptr<pattern_list> arms;
  for (const char *p : {"p1", "p2", "p3"}) {
    auto arm = make_pattern_list(make_word_list(make_word(p), nullptr), nullptr);
    // Pushes each arm at the front, as a parser would, so the chain arrives as p3, p2, p1 and
    // make_case_command has to turn it round.
    arm->next = std::move(arms);
    arms = std::move(arm);
  }
  auto c = make_case_command(make_word("x"), std::move(arms), 3);
  std::string order;
  for (const pattern_list *p = c->value.Case->clauses.get(); p; p = p->next.get())
    order += p->patterns->word->text;
  EXPECT_EQ(order, "p1p2p3");

  std::unique_ptr<word_list> pats;
  for (const char *p : {"a", "b"})
    pats = make_word_list(make_word(p), std::move(pats));
  auto arm = make_pattern_list(std::move(pats), nullptr);
  // The patterns were pushed as b, a; make_pattern_list reversed them, so a is first again.
  EXPECT_EQ(arm->patterns->word->text, "a");
  EXPECT_EQ(arm->flags, 0);
}

class FunctionDefinition : public MakeCommand {
protected:
  void SetUp() override {
    MakeCommand::SetUp();
    // The tables are global and may already exist from an earlier test, so they are created only
    // when missing.
    if (global_variables == nullptr)
      create_variable_tables();
    unbind_variable("YOSK_SOURCE");
  }
  // Both names live in global tables; a source array left behind would give functions of later
  // tests a defining file.
  void TearDown() override {
    unbind_variable("YOSK_SOURCE");
    unbind_function_def("fn");
  }
};

TEST_F(FunctionDefinition, IsBoundAtOnceWithItsLines) {
  auto f = make_function_def(make_word("fn"), make_group_command(simple({"a"})), 3, 4);
  ASSERT_EQ(f->kind, CK_FUNCTION_DEF);
  EXPECT_EQ(f->value.Function_def->line, 3);
  EXPECT_EQ(f->value.Function_def->body->line, 4);
  EXPECT_EQ(f->value.Function_def->name->text, "fn");
  EXPECT_FALSE(f->value.Function_def->defining_file.has_value());
  // The definition can be found although nothing has executed the command: the constructor itself
  // binds it. The two numbers passed are the line of the function and the line of its body.
  const function_def *bound = find_function_def("fn");
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->line, 3);
}

TEST_F(FunctionDefinition, RecordsTheFileBeingSourced) {
  shell_variable *v = make_new_array_variable("YOSK_SOURCE");
  // Element 0 is the file being read now and element 1 the one that sourced it, so lib.sh is
  // recorded and not main.sh.
  array_insert(array_cell(v), 0, "lib.sh");
  array_insert(array_cell(v), 1, "main.sh");
  auto f = make_function_def(make_word("fn"), make_group_command(simple({"a"})), 1, 1);
  EXPECT_EQ(f->value.Function_def->defining_file, "lib.sh");
  const function_def *bound = find_function_def("fn");
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->defining_file, "lib.sh");
}

// Here-documents read their bodies from the current input, here a string.
class HereDocument : public MakeCommand {
protected:
  // Makes a redirection whose target is the delimiter as written, then lets make_here_document
  // replace that word with the body, which is returned. Input text and redirection are kept in
  // members, so the buffer outlives the call and tests can look at the delimiter afterwards. The 5
  // is the line a warning names as the start of the document.
  std::string read_body(const char *written, int instruction, const char *input, int flags = 0) {
    text_ = input;
    with_input_from_string(text_.data(), "heredoc test");
    auto w = make_word(written);
    w->flags |= flags;
    redirect_ = make_redirection(0, instruction, std::move(w), 0);
    make_here_document(redirect_.get(), 5);
    return redirect_->target.filename->text;
  }
  std::string text_;
  std::unique_ptr<redirect> redirect_;
};

TEST_F(HereDocument, QuotedDelimiterKeepsTextLiterally) {
  line_number = 1;
  EXPECT_EQ(read_body("'EOF'", RI_HEREDOC, "a\\\nb $x\nEOF\nnext\n"), "a\\\nb $x\n");
  EXPECT_EQ(redirect_->heredoc_delimiter, "EOF");
  EXPECT_EQ(redirect_->target.filename->flags & WF_QUOTED, WF_QUOTED);
  // Three lines are consumed, two of body and the delimiter, so the count goes from 1 to 4; the
  // line after the delimiter is left unread.
  EXPECT_EQ(line_number, 4);
  // A backslash quotes the delimiter just as quotes do, and it too is removed before lines are
  // compared.
  EXPECT_EQ(read_body("\\EOF", RI_HEREDOC, "$y\nEOF\n"), "$y\n");
  EXPECT_EQ(redirect_->heredoc_delimiter, "EOF");
}

TEST_F(HereDocument, UnquotedDelimiterJoinsContinuedLines) {
  // With an unquoted delimiter a backslash before a newline removes both, so a and b become one
  // line.
  EXPECT_EQ(read_body("EOF", RI_HEREDOC, "a\\\nb\nEOF\n"), "ab\n");
}

TEST_F(HereDocument, StrippedFormDropsLeadingTabs) {
  // Only tabs are stripped, and before the comparison: the line with two spaces before EOF is body
  // text, while the one with a tab ends the document.
  EXPECT_EQ(read_body("EOF", RI_HEREDOC_STRIP, "\t\tx\n  y\n  EOF\n\tEOF\nz\n"), "x\n  y\n  EOF\n");
}

TEST_F(HereDocument, EndOfInputGivesWarningAndPartialBody) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_body("EOF", RI_HEREDOC, "a\nb\n"), "a\nb\n");
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "warning: here-document at line 5 delimited by end-of-file (wanted `EOF')"),
            std::string::npos);
}

TEST_F(HereDocument, EmptyDelimiterEndsAtAnEmptyLine) {
  // The empty delimiter matches the first empty line, so b is never part of the body.
  EXPECT_EQ(read_body("''", RI_HEREDOC, "a\n\nb\n"), "a\n");
  EXPECT_EQ(redirect_->heredoc_delimiter, "");
}

struct redirection_case {
  int instruction;
  const char *target;
  // May differ from the instruction passed in, since the target's text can turn a duplication into
  // a move.
  int result;
  int open_flags;
  // Null when the target is expected to be a descriptor number; only then is number compared.
  const char *text;
  int number;
};

class Redirection : public MakeCommand, public testing::WithParamInterface<redirection_case> {};

TEST_P(Redirection, InstructionTargetAndOpenFlags) {
  const auto &p = GetParam();
  auto r = make_redirection(0, p.instruction, make_word(p.target), 0);
  EXPECT_EQ(r->instruction, p.result);
  EXPECT_EQ(r->open_flags, p.open_flags);
  EXPECT_EQ(r->next, nullptr);
  if (p.text) {
    ASSERT_NE(r->target.filename, nullptr);
    EXPECT_EQ(r->target.filename->text, p.text);
  } else {
    EXPECT_EQ(r->target.filename, nullptr);
    EXPECT_EQ(r->target.dest, p.number);
  }
}

// A trailing dash turns a duplication into a move and is cut off. If what remains is a number that
// fits, it becomes the descriptor, as 3- gives 3. The row of eleven nines is too large for an int
// and stays a word, as does $fd. A dash alone leaves an empty word, and a target without a dash
// keeps its instruction.
INSTANTIATE_TEST_SUITE_P(
    Instructions, Redirection,
    testing::Values(
        redirection_case{RI_OUTPUT, "f", RI_OUTPUT, O_TRUNC | O_WRONLY | O_CREAT, "f", 0},
        redirection_case{RI_OUTPUT_FORCE, "f", RI_OUTPUT_FORCE, O_TRUNC | O_WRONLY | O_CREAT, "f",
                         0},
        redirection_case{RI_ERR_AND_OUT, "f", RI_ERR_AND_OUT, O_TRUNC | O_WRONLY | O_CREAT, "f", 0},
        redirection_case{RI_APPEND, "f", RI_APPEND, O_APPEND | O_WRONLY | O_CREAT, "f", 0},
        redirection_case{RI_APPEND_ERR_AND_OUT, "f", RI_APPEND_ERR_AND_OUT,
                         O_APPEND | O_WRONLY | O_CREAT, "f", 0},
        redirection_case{RI_INPUT, "f", RI_INPUT, O_RDONLY, "f", 0},
        redirection_case{RI_INPUT_NULL, "f", RI_INPUT_NULL, O_RDONLY, "f", 0},
        redirection_case{RI_INPUT_OUTPUT, "f", RI_INPUT_OUTPUT, O_RDWR | O_CREAT, "f", 0},
        redirection_case{RI_HERESTRING, "w", RI_HERESTRING, 0, "w", 0},
        redirection_case{RI_HEREDOC, "EOF", RI_HEREDOC, 0, "EOF", 0},
        redirection_case{RI_DUP_INPUT_WORD, "3-", RI_MOVE_INPUT, 0, nullptr, 3},
        redirection_case{RI_DUP_OUTPUT_WORD, "12-", RI_MOVE_OUTPUT, 0, nullptr, 12},
        redirection_case{RI_DUP_INPUT_WORD, "$fd-", RI_MOVE_INPUT_WORD, 0, "$fd", 0},
        redirection_case{RI_DUP_OUTPUT_WORD, "99999999999-", RI_MOVE_OUTPUT_WORD, 0, "99999999999",
                         0},
        redirection_case{RI_DUP_OUTPUT_WORD, "file", RI_DUP_OUTPUT_WORD, 0, "file", 0},
        redirection_case{RI_DUP_OUTPUT_WORD, "-", RI_MOVE_OUTPUT_WORD, 0, "", 0},
        redirection_case{RI_DUP_OUTPUT_WORD, "", RI_DUP_OUTPUT_WORD, 0, "", 0}));

TEST_F(MakeCommand, DescriptorRedirections) {
  auto dup = make_redirection(2, RI_DUP_OUTPUT, 1, 0);
  EXPECT_EQ(dup->source.dest, 2);
  EXPECT_EQ(dup->target.dest, 1);
  EXPECT_EQ(dup->open_flags, 0);

  auto close = make_redirection(make_word("fd"), RI_CLOSE, 0, RF_VARNAME);
  EXPECT_EQ(close->instruction, RI_CLOSE);
  EXPECT_EQ(close->redir_flags, RF_VARNAME);
  // With RF_VARNAME the source is a word holding a variable's name, not a descriptor number.
  EXPECT_EQ(close->source.filename->text, "fd");
  EXPECT_FALSE(close->heredoc_delimiter.has_value());
}

// EXPECT_DEATH runs each call in a child process, so the fatal error does not end the test
// program. The 9 in the second message is the kind of the group command passed in.
TEST(MakeCommandDeathTest, Errors) {
  cmd_init();
  EXPECT_DEATH(make_redirection(1, 20, make_word("f"), 0),
               "make_redirection: redirection instruction `20' out of range");
  EXPECT_DEATH(clean_simple_command(make_group_command(nullptr)),
               "clean_simple_command: bad command type: 9");
}

TEST_F(MakeCommand, HereDocumentWithWrongInstruction) {
  auto r = make_redirection(1, RI_OUTPUT, make_word("f"), 0);
  testing::internal::CaptureStderr();
  // Unlike the errors in the death test, this one is only reported: the call returns and leaves
  // the target and the delimiter as they were.
  make_here_document(r.get(), 1);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("make_here_document: bad instruction type 0"),
      std::string::npos);
  EXPECT_EQ(r->target.filename->text, "f");
  EXPECT_FALSE(r->heredoc_delimiter.has_value());
}

} // namespace
