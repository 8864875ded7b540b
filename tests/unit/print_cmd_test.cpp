// The printer: the text of every command kind, every redirection, here-documents in lists and
// pipelines, function texts, and the guards against malformed and very deep trees.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "copy_cmd.h"
#include "print_cmd.h"
#include "sig.h"
#include "tree_builders.h"

namespace {

using builder = std::function<std::unique_ptr<command>()>;

// A row holds a function that builds the tree, not the tree itself: trees are owned by unique_ptr
// and cannot be copied, while test parameters are. The name becomes part of the test's name, so it
// must be unique and made of letters and digits.
struct print_case {
  const char *name;
  builder build;
  const char *text;
};

std::unique_ptr<command> with_redirect(std::unique_ptr<redirect> r) {
  return simple({"cmd"}, std::move(r));
}

// The bits are added with OR, so flags that the builder has already set on the command survive.
std::unique_ptr<command> flagged(std::unique_ptr<command> c, int flags) {
  c->flags |= flags;
  return c;
}

// Each pattern is put in front of those before it, so {"a", "b"} is passed on as b, a. The
// expected text "a | b" relies on that order being turned round again. The flags choose the
// terminator: 0 prints ";;", PF_FALLTHROUGH ";&" and PF_TEST_NEXT ";;&".
std::unique_ptr<pattern_list> clause(std::initializer_list<const char *> patterns,
                                     std::unique_ptr<command> action, int flags = 0) {
  std::unique_ptr<word_list> reversed;
  for (const char *p : patterns)
    reversed = make_word_list(make_word(p), std::move(reversed));
  auto c = make_pattern_list(std::move(reversed), std::move(action));
  c->flags = flags;
  return c;
}

// Clauses are handed to make_case_command last first, as the parser collects them.
std::unique_ptr<pattern_list> clauses(std::unique_ptr<pattern_list> a,
                                      std::unique_ptr<pattern_list> b) {
  // Meant for two single clauses: the assignment would destroy anything that already followed b.
  b->next = std::move(a);
  return b;
}

// The expected text is compared byte for byte, doubled and trailing spaces included. Duplicating
// descriptor 1 to a plain word prints as "&>", since that form sends both streams to a file. With
// an expansion, a quote, a backslash or another source descriptor, ">&" has to stay, because the
// word may turn out to be a descriptor number when the command runs.
const print_case print_cases[] = {
    {"SimpleCommand",
     [] {
       return simple({"echo", "hi"});
     },
     "echo hi"},
    {"DupToNumberShowsSource", [] { return simple({"true"}, redir(1, RI_DUP_OUTPUT, 2)); },
     "true 1>&2"},
    {"DupToPlainWordIsErrAndOut",
     [] { return simple({"true"}, redir_to(1, RI_DUP_OUTPUT_WORD, "/dev/null")); },
     "true &> /dev/null"},
    {"DupToExpansionKeepsDup",
     [] { return simple({"true"}, redir_to(1, RI_DUP_OUTPUT_WORD, "$fd")); }, "true 1>&$fd"},
    {"DupToQuotedWordKeepsDup",
     [] {
       // Printed as "&>", this would write to a file named after the number in fd instead of
       // duplicating that descriptor.
       return simple({"echo", "x"}, redir_to(1, RI_DUP_OUTPUT_WORD, "\"$fd\""));
     },
     "echo x 1>&\"$fd\""},
    {"DupToWordWithQuoteInsideKeepsDup",
     [] { return simple({"echo"}, redir_to(1, RI_DUP_OUTPUT_WORD, "a'2'")); }, "echo 1>&a'2'"},
    {"DupToEscapedWordKeepsDup",
     [] { return simple({"echo"}, redir_to(1, RI_DUP_OUTPUT_WORD, "\\1")); }, "echo 1>&\\1"},
    {"DupOfOtherSourceKeepsDup",
     [] { return simple({"echo"}, redir_to(2, RI_DUP_OUTPUT_WORD, "file")); }, "echo 2>&file"},
    {"ReadWriteDefaultSource", [] { return with_redirect(redir_to(0, RI_INPUT_OUTPUT, "f")); },
     "cmd <> f"},
    {"ReadWriteOtherSource", [] { return with_redirect(redir_to(1, RI_INPUT_OUTPUT, "f")); },
     "cmd 1<> f"},
    {"Output", [] { return with_redirect(redir_to(1, RI_OUTPUT, "f")); }, "cmd > f"},
    {"OutputOtherSource", [] { return with_redirect(redir_to(2, RI_OUTPUT, "f")); }, "cmd 2> f"},
    {"Input", [] { return with_redirect(redir_to(0, RI_INPUT, "f")); }, "cmd < f"},
    {"InputOtherSource", [] { return with_redirect(redir_to(3, RI_INPUT, "f")); }, "cmd 3< f"},
    {"InputNull", [] { return with_redirect(redir_to(0, RI_INPUT_NULL, "/dev/null")); }, "cmd &"},
    {"Append", [] { return with_redirect(redir_to(1, RI_APPEND, "f")); }, "cmd >> f"},
    {"AppendOtherSource", [] { return with_redirect(redir_to(4, RI_APPEND, "f")); }, "cmd 4>> f"},
    {"Clobber", [] { return with_redirect(redir_to(1, RI_OUTPUT_FORCE, "f")); }, "cmd >| f"},
    {"HereString", [] { return with_redirect(redir_to(0, RI_HERESTRING, "$x")); }, "cmd <<< $x"},
    {"HereStringOtherSource", [] { return with_redirect(redir_to(5, RI_HERESTRING, "w")); },
     "cmd 5<<< w"},
    {"DupInput", [] { return with_redirect(redir(0, RI_DUP_INPUT, 3)); }, "cmd 0<&3"},
    {"DupInputWord", [] { return with_redirect(redir_to(0, RI_DUP_INPUT_WORD, "$x")); },
     "cmd 0<&$x"},
    {"MoveInput", [] { return with_redirect(redir_to(0, RI_DUP_INPUT_WORD, "3-")); }, "cmd 0<&3-"},
    {"MoveOutput", [] { return with_redirect(redir_to(1, RI_DUP_OUTPUT_WORD, "3-")); },
     "cmd 1>&3-"},
    {"MoveInputWord", [] { return with_redirect(redir_to(0, RI_DUP_INPUT_WORD, "$x-")); },
     "cmd 0<&$x-"},
    {"MoveOutputWord", [] { return with_redirect(redir_to(1, RI_DUP_OUTPUT_WORD, "$x-")); },
     "cmd 1>&$x-"},
    {"CloseOutput", [] { return simple({"exec"}, redir(3, RI_CLOSE, 0)); }, "exec 3>&-"},
    {"CloseVarname",
     [] { return simple({"exec"}, redir(make_word("fd"), RI_CLOSE, 0, RF_VARNAME)); },
     "exec {fd}>&-"},
    {"VarnameOutput",
     [] { return simple({"exec"}, redir(make_word("fd"), RI_OUTPUT, make_word("f"), RF_VARNAME)); },
     "exec {fd}> f"},
    {"VarnameDup",
     [] { return simple({"exec"}, redir(make_word("fd"), RI_DUP_OUTPUT, 1, RF_VARNAME)); },
     "exec {fd}>&1"},
    {"ErrAndOut", [] { return with_redirect(redir_to(1, RI_ERR_AND_OUT, "f")); }, "cmd &> f"},
    {"AppendErrAndOut", [] { return with_redirect(redir_to(1, RI_APPEND_ERR_AND_OUT, "f")); },
     "cmd &>> f"},
    {"SeveralRedirections",
     [] {
       // Order carries meaning: here descriptor 2 gets the old standard output before 1 moves to
       // the file. Printed the other way round, both would go to "out".
       return simple({"cmd"}, chain(redir(2, RI_DUP_OUTPUT, 1), redir_to(1, RI_OUTPUT, "out")));
     },
     "cmd 2>&1 > out"},
    {"RedirectionsOnly", [] { return simple({}, redir_to(1, RI_OUTPUT, "f")); }, " > f"},

    {"QuotedHeredoc", [] { return simple({"cat"}, heredoc("'EOF'", "EOF", "x\n")); },
     "cat  <<'EOF'\nx\nEOF\n"},
    {"StrippedHeredoc",
     [] { return simple({"cat"}, heredoc("EOF", "EOF", "x\n", 0, RI_HEREDOC_STRIP)); },
     "cat  <<-EOF\nx\nEOF\n"},
    {"HeredocOtherSource", [] { return simple({"cat"}, heredoc("E", "E", "", 3)); },
     "cat  3<<E\nE\n"},
    {"HeredocAfterOtherRedirection",
     [] { return simple({"cat"}, chain(heredoc("E", "E", "a\n"), redir_to(1, RI_OUTPUT, "o"))); },
     "cat  > o <<E\na\nE\n"},
    {"TwoHeredocsKeepHeadersTogether",
     [] { return simple({"cat"}, chain(heredoc("A", "A", "a\n"), heredoc("B", "B", "b\n"))); },
     "cat   <<A <<B\na\nA\nb\nB\n"},
    {"HeredocInPipeline",
     [] {
       // The "|" must stand on the header line, because the lines after it belong to the document
       // up to the delimiter. The second command can follow only after the body.
       return command_connect(simple({"cat"}, heredoc("EOF", "EOF", "x\n")), simple({"wc"}), '|');
     },
     "cat  <<EOF |\nx\nEOF\n  wc"},
    {"HeredocBeforeSemicolon",
     [] { return seq(simple({"cat"}, heredoc("EOF", "EOF", "x\n")), simple({"echo"})); },
     "cat  <<EOF\nx\nEOF\n echo"},
    {"HeredocThenList",
     [] {
       // The newline after the delimiter already ends the first command, so no ";" is written
       // there; one would start a line and be a syntax error. Between "a" and "b" it returns.
       return seq(seq(simple({"cat"}, heredoc("EOF", "EOF", "x\n")), simple({"a"})), simple({"b"}));
     },
     "cat  <<EOF\nx\nEOF\n a; b"},
    {"HeredocPipelineThenList",
     [] {
       // The body comes out right after the "|", inside the pipeline, so by the time the list adds
       // "b" no document is waiting and the ordinary "; " is used.
       return seq(
           command_connect(simple({"cat"}, heredoc("EOF", "EOF", "x\n")), simple({"wc"}), '|'),
           simple({"b"}));
     },
     "cat  <<EOF |\nx\nEOF\n  wc; b"},
    {"HeredocBeforeAndAnd",
     [] {
       // As with the pipe, "&&" goes on the header line ahead of the body, and "b" comes after the
       // delimiter.
       return command_connect(simple({"cat"}, heredoc("E", "E", "x\n")), simple({"b"}),
                              tok_and_and);
     },
     "cat  <<E && \nx\nE\n b"},

    {"AndOr",
     [] {
       // The tree leans left, (a && b) || c. The shell gives both operators the same precedence
       // and groups them from the left, so the text needs no braces to keep its meaning.
       return command_connect(command_connect(simple({"a"}), simple({"b"}), tok_and_and),
                              simple({"c"}), tok_or_or);
     },
     "a && b || c"},
    {"Semicolon", [] { return seq(simple({"a"}), simple({"b"})); }, "a; b"},
    {"Background", [] { return command_connect(simple({"a"}), nullptr, '&'); }, "a &"},
    {"BackgroundThenCommand", [] { return command_connect(simple({"a"}), simple({"b"}), '&'); },
     "a & b"},
    {"Pipe", [] { return command_connect(simple({"a"}), simple({"b"}), '|'); }, "a | b"},
    {"Subshell", [] { return make_subshell_command(seq(simple({"a"}), simple({"b"}))); },
     "( a; b )"},
    {"Group", [] { return make_group_command(seq(simple({"a"}), simple({"b"}))); }, "{ a; b; }"},
    {"GroupWithRedirection",
     [] {
       // The redirection hangs on the group and not on "a", so it has to appear after the closing
       // brace.
       auto g = make_group_command(simple({"a"}));
       g->redirects = redir_to(1, RI_OUTPUT, "f");
       return g;
     },
     "{ a; } > f"},
    {"TimePosixInverted",
     [] { return flagged(simple({"true"}), CF_TIME_PIPELINE | CF_TIME_POSIX | CF_INVERT_STATUS); },
     "time -p ! true"},
    {"TimedPipeline",
     [] { return flagged(command_connect(simple({"a"}), simple({"b"}), '|'), CF_TIME_PIPELINE); },
     "time a | b"},
    {"InvertedListElement",
     [] {
       // The flag sits on the connection that forms the pipeline, not on "a"; the "!" therefore
       // inverts the status of the whole pipeline and leaves "c" alone.
       return seq(flagged(command_connect(simple({"a"}), simple({"b"}), '|'), CF_INVERT_STATUS),
                  simple({"c"}));
     },
     "! a | b; c"},

    {"For",
     [] {
       return make_for_command(make_word("x"), words({"a", "b"}), simple({"echo", "$x"}), 1);
     },
     "for x in a b;\ndo\n    echo $x;\ndone"},
    {"ForWithoutWords",
     [] { return make_for_command(make_word("x"), nullptr, simple({"echo"}), 1); },
     "for x in ;\ndo\n    echo;\ndone"},
    {"Select",
     [] { return make_select_command(make_word("x"), words({"a"}), simple({"echo"}), 1); },
     "select x in a;\ndo\n    echo;\ndone"},
    {"ArithFor",
     [] {
       // The three expressions go in as one word, and the head must show them with the same "; "
       // between them.
       return make_arith_for_command(words({"i=0; i<3; i++"}), simple({"echo", "$i"}), 1);
     },
     "for ((i=0; i<3; i++))\ndo\n    echo $i;\ndone"},
    {"While", [] { return make_while_command(simple({"a"}), simple({"b"})); },
     "while a; do\n    b;\ndone"},
    {"Until", [] { return make_until_command(simple({"a"}), simple({"b"})); },
     "until a; do\n    b;\ndone"},
    {"IfElse", [] { return make_if_command(simple({"a"}), simple({"b"}), simple({"c"})); },
     "if a; then\n    b;\nelse\n    c;\nfi"},
    {"IfWithoutElse", [] { return make_if_command(simple({"a"}), simple({"b"}), nullptr); },
     "if a; then\n    b;\nfi"},
    {"Elif",
     [] {
       // The tree is an if command placed in the else branch, so it prints as a nested if with its
       // own "fi" rather than as "elif".
       return make_if_command(simple({"a"}), simple({"b"}),
                              make_if_command(simple({"c"}), simple({"d"}), nullptr));
     },
     "if a; then\n    b;\nelse\n    if c; then\n        d;\n    fi;\nfi"},
    {"NestedLoopIndents",
     [] {
       // Each level adds four columns: the inner loop starts at 4 and its body at 8. The inner
       // "done" gets a ";" because it is a command in the outer body.
       return make_while_command(simple({"a"}),
                                 make_for_command(make_word("x"), words({"1"}), simple({"b"}), 1));
     },
     "while a; do\n    for x in 1;\n    do\n        b;\n    done;\ndone"},
    {"Case",
     [] {
       // An action gets no ";" of its own, as the terminator on the next line ends it. Clauses
       // print in the order given here although they are linked last first.
       return make_case_command(
           make_word("$v"),
           clauses(clause({"a", "b"}, simple({"x"})), clause({"*"}, simple({"y"}), PF_FALLTHROUGH)),
           1);
     },
     "case $v in \n    a | b)\n        x\n    ;;\n    *)\n        y\n    ;&\nesac"},
    {"CaseTestNextAndEmptyAction",
     [] {
       // A clause without an action still gets its line, which stays blank between the pattern and
       // the terminator.
       return make_case_command(
           make_word("w"), clauses(clause({"a"}, nullptr, PF_TEST_NEXT), clause({"b"}, nullptr)),
           1);
     },
     "case w in \n    a)\n\n    ;;&\n    b)\n\n    ;;\nesac"},
    {"CaseWithoutClauses", [] { return make_case_command(make_word("w"), nullptr, 1); },
     "case w in \nesac"},
    {"Arith", [] { return make_arith_command(words({"x = 1"})); }, "((x = 1))"},
    {"Cond",
     [] {
       // Operators are words on the node and operands are child nodes. Inversion is a flag,
       // printed as "!" before the operand it belongs to, and CN_EXPR keeps its content on the
       // left and prints the parentheses.
       auto unary = make_cond_node(CN_UNARY, make_word("-f"), term("x"), nullptr);
       auto binary = make_cond_node(CN_BINARY, make_word("=="), term("a"), term("b"));
       binary->flags |= CF_INVERT_STATUS;
       auto both = make_cond_node(CN_AND, nullptr, std::move(unary), std::move(binary));
       auto paren = make_cond_node(CN_EXPR, nullptr, term("c"), nullptr);
       return make_cond_command(make_cond_node(CN_OR, nullptr, std::move(both), std::move(paren)));
     },
     "[[ -f x && ! a == b || ( c ) ]]"},
    {"Coproc", [] { return make_coproc_command("NAME", make_group_command(simple({"a"}))); },
     "coproc NAME { a; }"},
    {"FunctionInCommand",
     [] {
       // The braces of the group serve as the braces of the function body. Inside them the last
       // command has no ";", unlike in a plain group, which prints as "{ a; }".
       return make_function_def(make_word("f"), make_group_command(simple({"echo", "hi"})), 1, 1);
     },
     "function f () \n{ \n    echo hi\n}"},
    {"FunctionWithRedirectedBody",
     [] {
       // The redirection belongs to the body as a whole, so it follows the closing brace and is
       // not attached to "echo".
       auto g = make_group_command(simple({"echo"}));
       g->redirects = redir_to(1, RI_OUTPUT, "out");
       return make_function_def(make_word("f"), std::move(g), 1, 1);
     },
     "function f () \n{ \n    echo\n} > out"},
    {"GroupInsideFunctionBody",
     [] {
       // The outer group supplies the function's braces and the inner one is a command in the
       // body. Inside a function a group is spread over several indented lines, where elsewhere it
       // stays on one.
       return make_function_def(
           make_word("f"),
           make_group_command(make_group_command(seq(simple({"a"}), simple({"b"})))), 1, 1);
     },
     "function f () \n{ \n    { \n        a;\n        b\n    }\n}"},
};

class PrintCommand : public testing::TestWithParam<print_case> {
protected:
  // Runs before the test body and so before the row's tree is built and printed.
  void SetUp() override { cmd_init(); }
};

TEST_P(PrintCommand, Text) {
  auto c = GetParam().build();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(make_command_string(c.get()), GetParam().text);
  // Printing again gives the same text: the printer's state returns to where it started.
  EXPECT_EQ(make_command_string(c.get()), GetParam().text);
}

// The generator replaces the default numeric suffixes, so a failure names the row that caused it.
INSTANTIATE_TEST_SUITE_P(Kinds, PrintCommand, testing::ValuesIn(print_cases),
                         [](const testing::TestParamInfo<print_case> &info) {
                           return std::string(info.param.name);
                         });

class PrintFunction : public testing::Test {
protected:
  void SetUp() override { cmd_init(); }
};

TEST_F(PrintFunction, Forms) {
  // FNS_MULTILINE puts the opening brace on its own line and indents the body by four. Without it
  // the body begins on the header line, yet the closing brace still gets a new line, and list
  // elements are still parted by ";" and a newline.
  auto body = make_group_command(simple({"echo", "hi"}));
  EXPECT_EQ(named_function_string("f", body.get(), FNS_MULTILINE), "f () \n{ \n    echo hi\n}");
  EXPECT_EQ(named_function_string("", body.get(), 0), "() {  echo hi\n}");

  auto list = make_group_command(seq(simple({"a"}), simple({"b"})));
  EXPECT_EQ(named_function_string("", list.get(), 0), "() {  a;\n b\n}");
  EXPECT_EQ(named_function_string("g", list.get(), FNS_MULTILINE | FNS_EXTERNAL),
            "g () \n{ \n    a;\n    b\n}");
}

TEST_F(PrintFunction, BodyRedirectionsFollowTheBrace) {
  auto body = make_group_command(simple({"echo"}));
  // Set on the group after it is built; both layouts must place it behind the closing brace.
  body->redirects = redir(2, RI_DUP_OUTPUT, 1);
  EXPECT_EQ(named_function_string("f", body.get(), FNS_MULTILINE), "f () \n{ \n    echo\n} 2>&1");
  EXPECT_EQ(named_function_string("", body.get(), 0), "() {  echo\n} 2>&1");
}

TEST_F(PrintFunction, BodyThatIsNotAGroup) {
  // A body that is not a group is wrapped in braces, so the subshell keeps its parentheses as a
  // command inside them.
  auto body = make_subshell_command(simple({"a"}));
  EXPECT_EQ(named_function_string("f", body.get(), FNS_MULTILINE), "f () \n{ \n    ( a )\n}");
}

TEST_F(PrintFunction, ExternalFormDropsQuoteEscapes) {
  // The octal escape takes three digits at most, so the word is "a", the byte 1, "*" and "b".
  // FNS_EXTERNAL leaves that byte out; the internal form must keep it.
  auto body = make_group_command(simple({"echo", "a\001*b"}));
  EXPECT_EQ(named_function_string("f", body.get(), FNS_EXTERNAL), "f () {  echo a*b\n}");
  EXPECT_EQ(named_function_string("f", body.get(), 0), "f () {  echo a\001*b\n}");
}

TEST_F(PrintFunction, HeredocInsideBody) {
  // Document and delimiter stay at column 0 despite the indentation, since a "<<" delimiter is
  // recognised only at the start of a line. The blank line arises because the delimiter ends with
  // a newline and the list separator adds another.
  auto body = make_group_command(seq(simple({"cat"}, heredoc("E", "E", "x\n")), simple({"b"})));
  EXPECT_EQ(named_function_string("f", body.get(), FNS_MULTILINE),
            "f () \n{ \n    cat  <<E\nx\nE\n\n    b\n}");
}

TEST_F(PrintFunction, IndentationIsRestored) {
  auto body = make_group_command(simple({"a"}));
  // The one-line form uses a narrower indentation than the multi-line one, so both globals must be
  // back at their usual values afterwards or the next text would be laid out wrongly.
  named_function_string("", body.get(), 0);
  EXPECT_EQ(indentation, 0);
  EXPECT_EQ(indentation_amount, 4);
}

TEST(PrintPieces, Heads) {
  cmd_init();
  auto f = make_for_command(make_word("x"), words({"a", "b"}), simple({"echo"}), 1);
  // The head printers append to the shared buffer, so it is cleared before each piece; otherwise
  // the comparison would include the piece before.
  the_printed_command.clear();
  print_for_command_head(f->value.For);
  EXPECT_EQ(the_printed_command, "for x in a b");
  the_printed_command.clear();
  // The for node is reused on purpose: both heads read the same structure and differ in the
  // keyword alone.
  print_select_command_head(f->value.For);
  EXPECT_EQ(the_printed_command, "select x in a b");

  auto k = make_case_command(make_word("$1"), nullptr, 1);
  the_printed_command.clear();
  print_case_command_head(k->value.Case);
  EXPECT_EQ(the_printed_command, "case $1 in ");

  auto s = simple({"ls", "-l"}, redir_to(1, RI_OUTPUT, "o"));
  the_printed_command.clear();
  print_simple_command(s->value.Simple);
  EXPECT_EQ(the_printed_command, "ls -l > o");

  auto a = words({"i++"});
  the_printed_command.clear();
  print_arith_command(a.get());
  EXPECT_EQ(the_printed_command, "((i++))");

  auto cond = make_cond_node(CN_UNARY, make_word("-n"), term("$x"), nullptr);
  the_printed_command.clear();
  print_cond_command(cond.get());
  EXPECT_EQ(the_printed_command, "[[ -n $x ]]");

  the_printed_command.clear();
  command_print_word_list(a.get(), " ");
  EXPECT_EQ(the_printed_command, "i++");
}

TEST(PrintPieces, WordListAndCommandToStandardOutput) {
  cmd_init();
  auto list = words({"a", "b", "c"});
  // Capturing starts before the first print. Neither function ends its output with a newline, so
  // the list "a, b, c" runs straight into "echo x".
  testing::internal::CaptureStdout();
  print_word_list(list.get(), ", ");
  auto c = simple({"echo", "x"});
  print_command(c.get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a, b, cecho x");
}

TEST(PrintPieces, Cprintf) {
  the_printed_command.clear();
  cprintf("%s=%d%c%%", "n", 42, '!');
  EXPECT_EQ(the_printed_command, "n=42!%");
  the_printed_command.clear();
  // A negative number is written as itself.
  cprintf("%d", -5);
  EXPECT_EQ(the_printed_command, "-5");
  the_printed_command.clear();
  const char *format = "50%";
  // A percent sign at the very end has no directive after it and is written as it stands; the
  // argument is not used.
  cprintf(format, 0);
  EXPECT_EQ(the_printed_command, "50%");
}

TEST(PrintPiecesDeathTest, CprintfRejectsOtherDirectives) {
  const char *format = "%x";
  // The statement runs in a child process, so the abort does not end the test program.
  EXPECT_DEATH(cprintf(format, 1), "cprintf: `x': invalid format character");
}

TEST(PrintPieces, BadConnectorIsWrittenIntoTheText) {
  cmd_init();
  // 7 stands for no known connector. The message takes the place of the operator and printing goes
  // on, so "b" still appears after it.
  auto c = command_connect(simple({"a"}), simple({"b"}), 7);
  EXPECT_EQ(make_command_string(c.get()), "aprint_command: bad connector `7'b");
}

TEST(PrintPiecesDeathTest, UnknownKindAborts) {
  cmd_init();
  auto c = simple({"a"});
  // The kind is changed inside the statement, which runs in the child process; the parent's tree
  // keeps its valid kind and is destroyed normally.
  EXPECT_DEATH(
      {
        c->kind = 99;
        make_command_string(c.get());
      },
      "print_command: bad command type: 99");
}

TEST(PrintPieces, LongListsPrintWithoutDeepRecursion) {
  cmd_init();
  // The list leans left, 200000 commands deep, so a printer that called itself for each left side
  // could exhaust the stack. The first "a" is one byte and each further "; a" three, which gives
  // 3n - 2 = 599998.
  constexpr int n = 200000;
  auto list = simple({"a"});
  for (int i = 1; i < n; i++)
    list = seq(std::move(list), simple({"a"}));
  const std::string &text = make_command_string(list.get());
  EXPECT_EQ(text.size(), static_cast<std::size_t>(n) * 3 - 2);
  EXPECT_EQ(text.substr(0, 8), "a; a; a;");

  // The same shape for conditions: one byte for the first "x", five for each further " && x", and
  // six for the enclosing "[[ " and " ]]".
  std::unique_ptr<cond_node> expr = term("x");
  for (int i = 1; i < n; i++)
    expr = make_cond_node(CN_AND, nullptr, std::move(expr), term("x"));
  auto cond = make_cond_command(std::move(expr));
  EXPECT_EQ(make_command_string(cond.get()).size(), static_cast<std::size_t>(n) * 5 - 4 + 6);
}

TEST(PrintPieces, TooDeepNestingIsReportedAndPrinterRecovers) {
  cmd_init();
  std::unique_ptr<command> c = simple({"a"});
  // One subshell more than max_command_depth, with the simple command inside them, so the limit is
  // certain to be passed.
  for (int i = 0; i < max_command_depth + 1; i++)
    c = make_subshell_command(std::move(c));
  testing::internal::CaptureStderr();
  EXPECT_THROW(make_command_string(c.get()), top_level_unwind);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("nested too deeply"), std::string::npos);

  // cmd_init is not called again after the throw. Correct text here shows that the nesting count,
  // the indentation and the half-written buffer left by the aborted print do not carry over.
  auto f = make_group_command(seq(simple({"a"}), simple({"b"})));
  EXPECT_EQ(named_function_string("f", f.get(), FNS_MULTILINE), "f () \n{ \n    a;\n    b\n}");
  EXPECT_EQ(make_command_string(f.get()), "{ a; b; }");
}

TEST(PrintPieces, NestingUpToTheLimitPrints) {
  cmd_init();
  std::unique_ptr<command> c = simple({"a"});
  // The simple command counts as a level too, so max_command_depth - 1 subshells reach the limit
  // exactly. Each adds "( " and " )", four bytes around the single "a": three of them would give
  // "( ( ( a ) ) )", 13 bytes.
  for (int i = 0; i < max_command_depth - 1; i++)
    c = make_subshell_command(std::move(c));
  const std::string &text = make_command_string(c.get());
  EXPECT_EQ(text.size(), static_cast<std::size_t>(max_command_depth - 1) * 4 + 1);

  // Lists inside groups: two nested commands per level.
  std::unique_ptr<command> lists = simple({"a"});
  // Each round adds a group and the list inside it, so half as many rounds use up the same depth.
  for (int i = 0; i < (max_command_depth - 1) / 2; i++)
    lists = make_group_command(seq(simple({"a"}), std::move(lists)));
  EXPECT_EQ(make_command_string(lists.get()).substr(0, 9), "{ a; { a;");
}

} // namespace
