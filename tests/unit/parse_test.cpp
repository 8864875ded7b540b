// The lexer and the grammar: trees of every command kind printed back as text and re-parsed,
// here-documents, syntax errors with their messages, and inputs that must never crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "parse/parse_text.h"
#include "parse_helpers.h"
#include "print_cmd.h"

namespace {

// Both strings must hold exact bytes. `input` ends with a newline like a script line, while
// `expected` has none at its end, because printed() puts newlines between commands and none after
// the last.
struct print_case {
  const char *input;
  const char *expected;
};

class ParsePrint : public ::testing::TestWithParam<print_case> {};

// Two properties are checked for each row. The first tree must print as the expected text, and
// that text must parse to a tree that prints the same again. The second print is compared with the
// first one and not with the source, since printing normalises: `echo a   b` becomes `echo a b`,
// which must then stay as it is.
TEST_P(ParsePrint, PrintsExactlyAndReparsesToTheSameText) {
  const print_case &pc = GetParam();
  parse_text_result first = parse_text(pc.input);
  ASSERT_EQ(first.status, 0) << first.errors;
  // Checked apart from the status because a parse can succeed and still leave a warning in
  // `errors`, as an unterminated here-document does.
  EXPECT_EQ(first.errors, "");
  std::string text = printed(first);
  EXPECT_EQ(text, pc.expected);

  // The newline ends the last line, which printed() leaves open.
  parse_text_result second = parse_text(text + "\n");
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(printed(second), text);
}

// The rows show what the printer normalises. A default descriptor is dropped before a file (`0<>i`
// gives `<> i`) but written out for a duplication (`>&3` gives `1>&3`). Closing always prints as
// `>&-`, so `3<&-` gives `3>&-`. `|&` turns into `2>&1` after the command's own redirections,
// `elif` into an `if` nested in the `else`, and two `!` cancel out. A change in the printer
// usually means changing both a row here and what it must re-parse to.
INSTANTIATE_TEST_SUITE_P(
    CommandKinds, ParsePrint,
    ::testing::Values(
        print_case{"echo a   b\n", "echo a b"},
        print_case{"cat <in >out 2>>err\n", "cat < in > out 2>> err"},
        print_case{"cat >|f <>g 3<>h 0<>i\n", "cat >| f <> g 3<> h <> i"},
        print_case{"cat <<<word 4<<<w\n", "cat <<< word 4<<< w"},
        print_case{"cmd 2>&1 >&3 <&0\n", "cmd 2>&1 1>&3 0<&0"},
        print_case{"exec 3<&- 4>&- >&-\n", "exec 3>&- 4>&- 1>&-"},
        print_case{"cat <&3- >&$fd- >&x\n", "cat 0<&3- 1>&$fd- &> x"},
        print_case{"true &>f &>>g >&$fd\n", "true &> f &>> g 1>&$fd"},
        print_case{"exec {fd}>f {in}<&0 {c}>&- {w}>&$x\n", "exec {fd}> f {in}<&0 {c}>&- {w}>&$x"},
        print_case{"{fd} >f {1x}>g\n", "{fd} {1x} > f > g"},
        print_case{"a=1 b=(x y) cmd c=3\n", "a=1 b=(x y) cmd c=3"},
        print_case{"a | b |& c\n", "a | b 2>&1 | c"},
        print_case{"a 2>/dev/null |& b\n", "a 2> /dev/null 2>&1 | b"},
        print_case{"! a | b\n", "! a | b"}, print_case{"! ! a\n", "a"},
        print_case{"time -p a | b\n", "time -p a | b"}, print_case{"time -p -- a\n", "time -p a"},
        print_case{"time -p ! true\n", "time -p ! true"},
        print_case{"a; b & c && d || e\n", "a; b & c && d || e"},
        print_case{"a && b &\n", "a && b &"}, print_case{"(a; b) &\n", "( a; b ) &"},
        print_case{"{ a; b; }\n", "{ a; b; }"}, print_case{"{ a; } >f\n", "{ a; } > f"},
        print_case{"for x in a b; do echo $x; done\n", "for x in a b;\ndo\n    echo $x;\ndone"},
        print_case{"for x\ndo\ny\ndone\n", "for x in \"$@\";\ndo\n    y;\ndone"},
        print_case{"for x in; do y; done\n", "for x in ;\ndo\n    y;\ndone"},
        print_case{"for x in a b; do (echo $x) done\n",
                   "for x in a b;\ndo\n    ( echo $x );\ndone"},
        print_case{"for x in a; { y; }\n", "for x in a;\ndo\n    y;\ndone"},
        print_case{"for ((i=0; i<3; i++)); do y; done\n",
                   "for ((i=0; i<3; i++))\ndo\n    y;\ndone"},
        print_case{"for ((;;)) { y; }\n", "for ((1; 1; 1))\ndo\n    y;\ndone"},
        print_case{"select x in a b; do y; done\n", "select x in a b;\ndo\n    y;\ndone"},
        print_case{"case $v in a|b) x;; *) y;& c) z;;& esac\n",
                   "case $v in \n    a | b)\n        x\n    ;;\n    *)\n        y\n    ;&\n    c)\n"
                   "        z\n    ;;&\nesac"},
        print_case{"case x in esac\n", "case x in \nesac"},
        print_case{"case x in (a) ;; b) echo;; esac\n",
                   "case x in \n    a)\n\n    ;;\n    b)\n        echo\n    ;;\nesac"},
        print_case{"case x in a) y\nesac\n", "case x in \n    a)\n        y\n    ;;\nesac"},
        print_case{"if a; then b; fi\n", "if a; then\n    b;\nfi"},
        print_case{"if a; then b; else c; fi\n", "if a; then\n    b;\nelse\n    c;\nfi"},
        print_case{"if a; then b; elif c; then d; else e; fi\n",
                   "if a; then\n    b;\nelse\n    if c; then\n        d;\n    else\n        e;\n"
                   "    fi;\nfi"},
        print_case{"while a; do b; done\n", "while a; do\n    b;\ndone"},
        print_case{"until a\ndo b\ndone\n", "until a; do\n    b;\ndone"},
        print_case{"f() { echo hi; }\n", "function f () \n{ \n    echo hi\n}"},
        print_case{"function g { a; b; }\n", "function g () \n{ \n    a;\n    b\n}"},
        print_case{"function h () ( a )\n", "function h () \n{ \n    ( a )\n}"},
        print_case{"f() { :; } >out\n", "function f () \n{ \n    :\n} > out"},
        print_case{"coproc N { a; }\n", "coproc N { a; }"},
        print_case{"coproc { a; } 2>e\n", "coproc COPROC { a; } 2> e"},
        print_case{"(( x += 1 ))\n", "(( x += 1 ))"},
        print_case{"((echo a); (echo b))\n", "( ( echo a ); ( echo b ) )"},
        print_case{"[[ a ]]\n", "[[ -n a ]]"},
        print_case{"[[ -f a && ( b == c* || ! d ) ]]\n", "[[ -f a && ( b == c* || ! -n d ) ]]"},
        print_case{"[[ a < b || c -lt d ]]\n", "[[ a < b || c -lt d ]]"},
        print_case{"[[ $x =~ ^(a|b)$ ]]\n", "[[ $x =~ ^(a|b)$ ]]"},
        print_case{"[[ -n a\n&& b ]]\n", "[[ -n a && -n b ]]"},
        print_case{"echo $(case x in x) echo y;; esac) z\n",
                   "echo $(case x in x) echo y;; esac) z"},
        print_case{"echo \"a b\" 'c d' $'e\\tf' ${x:-'a b'} $((1+2)) `cmd`\n",
                   "echo \"a b\" 'c d' 'e\tf' ${x:-'a b'} $((1+2)) `cmd`"},
        print_case{"echo a\\\nb # comment\n", "echo ab"},
        print_case{"echo if then fi time\n", "echo if then fi time"},
        print_case{"a[1 + 2]=x\n", "a[1 + 2]=x"},
        print_case{"cat <(ls) >(wc)\n", "cat <(ls) >(wc)"},
        // Here-document bodies inside lists come after the connector that follows them, and a
        // closed compound after a body still needs its semicolon.
        print_case{"a | cat <<E && b\nx\nE\n", "a | cat  <<E && \nx\nE\n b"},
        print_case{"cat <<E && cat <<F || echo no\nx\nE\ny\nF\n",
                   "cat  <<E && \nx\nE\n cat  <<F || \ny\nF\n echo no"},
        print_case{"( cat <<E\nx\nE\n); b\n", "( cat  <<E\nx\nE\n ); b"},
        print_case{"if a; then cat <<E; fi; b\nx\nE\n", "if a; then\n    cat  <<E\nx\nE\n\nfi; b"},
        print_case{"if echo \\&; then :; fi\n", "if echo \\&; then\n    :;\nfi"}));

// An unnamed simple coprocess gets the default name, and prints without it: a name before a
// simple command would be read back as the command's first word.
TEST(Parse, SimpleCoprocessIsNamedCoproc) {
  parse_text_result r = parse_text("coproc cat\n");
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0]->value.Coproc->name, "COPROC");
  EXPECT_EQ(printed(r), "coproc cat");
  // The printed text has lost the name, so this parse must supply the default again for the two
  // prints to agree.
  EXPECT_EQ(printed(parse_text(printed(r) + "\n")), "coproc cat");
  // Masking with the two flags and comparing with both requires both to be set, and leaves any
  // other flag on the command free.
  EXPECT_EQ(r.commands[0]->flags & (CF_WANT_SUBSHELL | CF_COPROC_SUBSHELL),
            CF_WANT_SUBSHELL | CF_COPROC_SUBSHELL);
  EXPECT_EQ(r.commands[0]->value.Coproc->body->kind, CK_SIMPLE);
}

TEST(Parse, ListsAndNewlinesMakeSeparateUnits) {
  // The blank line and the comment line yield no unit. A newline ends a unit while `;` joins
  // commands inside one, so the result is two units, `a` and `b; c`.
  parse_text_result r = parse_text("a\n\n# c\nb; c\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "a\nb; c");
}

TEST(Parse, OnlyTheLastCommandOfASemicolonListIsAsynchronous) {
  parse_text_result r = parse_text("a; b; c &\n");
  ASSERT_EQ(r.commands.size(), 1u);
  // The pointers taken from here on are borrowed from `r`, which owns the tree and has to outlive
  // them.
  const command *top = r.commands[0].get();
  ASSERT_EQ(top->kind, CK_CONNECTION);
  EXPECT_EQ(top->value.Connection->connector, ';');
  // The list groups to the left, (a; b); c, and the & takes only c.
  EXPECT_EQ(top->value.Connection->first->kind, CK_CONNECTION);
  // The right side of the top `;` is itself a connection: `c &` is held as a `&` node with `c` on
  // its left.
  const command *last = top->value.Connection->second.get();
  ASSERT_EQ(last->kind, CK_CONNECTION);
  EXPECT_EQ(last->value.Connection->connector, '&');
  EXPECT_EQ(last->value.Connection->first->kind, CK_SIMPLE);
  // A trailing `&` has nothing after it, so the right side is null. Code that walks connections
  // has to allow for that.
  EXPECT_EQ(last->value.Connection->second, nullptr);
}

// Neither line has a command word, yet each one still gives a unit, and the flag is what tells
// them apart from nothing at all. The `;` after `!` ends the empty command and adds no third unit.
TEST(Parse, TimeAndBangAloneAreEmptyCommands) {
  parse_text_result r = parse_text("time\n! ;\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(r.commands.size(), 2u);
  EXPECT_TRUE(r.commands[0]->flags & CF_TIME_PIPELINE);
  EXPECT_TRUE(r.commands[1]->flags & CF_INVERT_STATUS);
}

TEST(Parse, CasePatternsKeepSourceOrderAndFlags) {
  parse_text_result r = parse_text("case w in p1) a;; p2) b;& p3) c;;& esac\n");
  ASSERT_EQ(r.commands.size(), 1u);
  const command *c = r.commands[0].get();
  ASSERT_EQ(c->kind, CK_CASE);
  const pattern_list *p = c->value.Case->clauses.get();
  const char *names[] = {"p1", "p2", "p3"};
  // One entry per terminator in the input: `;;` leaves the flags at 0, `;&` sets PF_FALLTHROUGH
  // and `;;&` sets PF_TEST_NEXT.
  int flags[] = {0, PF_FALLTHROUGH, PF_TEST_NEXT};
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->patterns->word->text, names[i]);
    EXPECT_EQ(p->flags, flags[i]);
    p = p->next.get();
  }
  // After three steps the list must be used up, so an extra clause at the end would be caught
  // here.
  EXPECT_EQ(p, nullptr);
}

// The words are visited in source order: the array assignment, the plain assignment, `echo`, then
// the three arguments. Assignments before the command name sit in the same word list as the
// command itself.
TEST(Parse, WordFlagsFromTheLexer) {
  parse_text_result r = parse_text("x=(a b) y=1 echo \"$z\" 'q' $w\n");
  ASSERT_EQ(r.commands.size(), 1u);
  const word_list *w = r.commands[0]->value.Simple->words.get();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->word->text, "x=(a b)");
  // The assignments are compared under a mask, so further flags may be set on them. The arguments
  // below are compared whole, so a stray flag there fails the test.
  EXPECT_EQ(w->word->flags & (WF_ASSIGNMENT | WF_NO_SPLIT | WF_COMPOUND_ASSIGN),
            WF_ASSIGNMENT | WF_NO_SPLIT | WF_COMPOUND_ASSIGN);
  w = w->next.get();
  EXPECT_EQ(w->word->flags & (WF_ASSIGNMENT | WF_NO_SPLIT), WF_ASSIGNMENT | WF_NO_SPLIT);
  // Two steps at once, from `y=1` over `echo` to the double-quoted word.
  w = w->next.get()->next.get();
  // Double quotes keep `$` active, so both flags are set. The single-quoted word below gets only
  // WF_QUOTED, and the bare `$w` only WF_HAS_DOLLAR.
  EXPECT_EQ(w->word->flags, WF_QUOTED | WF_HAS_DOLLAR);
  w = w->next.get();
  EXPECT_EQ(w->word->flags, WF_QUOTED);
  w = w->next.get();
  EXPECT_EQ(w->word->flags, WF_HAS_DOLLAR);
}

// The text between the double parentheses is kept as a single word without them, and its flags
// must be exactly the arithmetic set.
TEST(Parse, ArithmeticWordsCarryTheirFlagSet) {
  parse_text_result r = parse_text("((a+1))\n");
  ASSERT_EQ(r.commands.size(), 1u);
  ASSERT_EQ(r.commands[0]->kind, CK_ARITH);
  EXPECT_EQ(r.commands[0]->value.Arith->expression->word->flags, WF_ARITH_WORD);
  EXPECT_EQ(r.commands[0]->value.Arith->expression->word->text, "a+1");
}

TEST(Parse, InternalQuoteBytesAreEscaped) {
  // An octal escape takes at most three digits, so `\001b` is the byte 1 followed by `b`. The
  // second word holds a backslash, the byte 1 and `d`.
  parse_text_result r = parse_text("echo a\001b c\\\001d\n");
  ASSERT_EQ(r.commands.size(), 1u);
  const word_list *w = r.commands[0]->value.Simple->words->next.get();
  // A bare byte 1 is doubled, so that it can't be taken for the internal escape mark. In the next
  // word a backslash already stands before it, and the word comes through unchanged.
  EXPECT_EQ(w->word->text, "a\001\001b");
  EXPECT_EQ(w->next->word->text, "c\\\001d");
}

TEST(Parse, NumbersBeforeRedirectionsMustFitAnInt) {
  // 99999999999 is above 2147483647, the largest 32-bit int, so it stays an ordinary argument and
  // `>` applies to its default descriptor. 10 fits and becomes the descriptor to close.
  parse_text_result r = parse_text("echo 99999999999>f 10>&-\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(printed(r), "echo 99999999999 > f 10>&-");
}

// The redirection of the here-document of the first simple command of the first unit.
const redirect *first_heredoc(const parse_text_result &r) {
  // Follows the left side of each connection down to the leftmost command, which the caller must
  // know to be a simple one, as its kind isn't tested. The result is that command's first
  // redirection whatever its type, null if it has none, and it belongs to `r`. With no commands,
  // at() throws.
  const command *c = r.commands.at(0).get();
  while (c->kind == CK_CONNECTION)
    c = c->value.Connection->first.get();
  return c->value.Simple->redirects.get();
}

// `<<-` strips the leading tabs from the body lines and from the delimiter line. The stored
// delimiter has its quotes removed, so `'E F'` is kept as `E F` and `\EOF` as `EOF`. In the quoted
// case the backslash before the newline must stay literal: if it joined the lines, `E F` would no
// longer stand alone and the body would not end there.
TEST(HereDocuments, BodiesDelimitersAndStripping) {
  struct {
    const char *input;
    const char *body;
    const char *delimiter;
  } cases[] = {
      {"cat <<EOF\nhello\n  world\nEOF\n", "hello\n  world\n", "EOF"},
      {"cat <<-EOF\n\thello\n\t\tx\n\tEOF\n", "hello\nx\n", "EOF"},
      {"cat <<'E F'\n$x \\\nE F\n", "$x \\\n", "E F"},
      {"cat <<\\EOF\na\nEOF\n", "a\n", "EOF"},
      {"cat <<EOF | wc\nbody\nEOF\n", "body\n", "EOF"},
  };
  for (const auto &c : cases) {
    parse_text_result r = parse_text(c.input);
    ASSERT_EQ(r.status, 0) << c.input << r.errors;
    const redirect *rd = first_heredoc(r);
    ASSERT_NE(rd, nullptr) << c.input;
    EXPECT_EQ(rd->target.filename->text, c.body) << c.input;
    // The delimiter is optional. A missing one reads as an empty string here, which matches no row
    // and so fails without an invalid access.
    EXPECT_EQ(rd->heredoc_delimiter.value_or(""), c.delimiter) << c.input;
    // The printed form carries the bodies too, so it has to parse again and print the same, also
    // where a pipe follows the here-document.
    parse_text_result again = parse_text(printed(r) + "\n");
    ASSERT_EQ(again.status, 0) << printed(r) << again.errors;
    EXPECT_EQ(printed(again), printed(r)) << c.input;
  }
}

TEST(HereDocuments, SeveralOnOneLineAreReadInOrder) {
  // The bodies begin only after the whole line has been read, and are handed out in the order of
  // the operators, across the `;`: A and B go to `cat`, C to `echo`.
  parse_text_result r = parse_text("cat <<A <<B; echo <<C\na\nA\nb\nB\nc\nC\necho next\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(r.commands.size(), 2u);
  const command *list = r.commands[0].get();
  ASSERT_EQ(list->kind, CK_CONNECTION);
  const redirect *a = list->value.Connection->first->value.Simple->redirects.get();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->next, nullptr);
  EXPECT_EQ(a->target.filename->text, "a\n");
  EXPECT_EQ(a->next->target.filename->text, "b\n");
  EXPECT_EQ(list->value.Connection->second->value.Simple->redirects->target.filename->text, "c\n");
  // The next unit starts right after the line `C`, which shows that no body line was left over or
  // taken twice.
  EXPECT_EQ(make_command_string(r.commands[1].get()), "echo next");
}

TEST(HereDocuments, MoreThanTenOnOneLine) {
  std::string text = "cat";
  std::string bodies;
  // Builds `cat <<E0 <<E1` and so on up to `<<E11`, and beside it the bodies in the same order:
  // `b0`, `E0`, `b1`, `E1` and so on.
  for (int i = 0; i < 12; i++) {
    text += " <<E" + std::to_string(i);
    bodies += "b" + std::to_string(i) + "\nE" + std::to_string(i) + "\n";
  }
  parse_text_result r = parse_text(text + "\n" + bodies);
  ASSERT_EQ(r.status, 0) << r.errors;
  const redirect *rd = first_heredoc(r);
  // The step to `next` runs after the null check in the body, so a list that is too short stops
  // the test before anything is dereferenced.
  for (int i = 0; i < 12; i++, rd = rd->next.get()) {
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(rd->target.filename->text, "b" + std::to_string(i) + "\n");
  }
}

// The line `)` belongs to the body and must not close the substitution; only the one after `EOF`
// does. The substitution prints exactly as it was written.
TEST(HereDocuments, InsideCommandSubstitution) {
  parse_text_result r = parse_text("echo $(cat <<EOF\n)\nEOF\n)\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(printed(r), "echo $(cat <<EOF\n)\nEOF\n)");
}

// Input that ends early gives a warning and not an error: the status stays 0, the message goes to
// `errors`, and the lines read so far become the body.
TEST(HereDocuments, EndOfInputBeforeTheDelimiter) {
  parse_text_result r = parse_text("cat <<END\nline 1\nline 2\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.errors.find("here-document at line 1 delimited by end-of-file (wanted `END')"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(first_heredoc(r)->target.filename->text, "line 1\nline 2\n");
}

// A backslash as the very last byte of the input stays a backslash; nothing is read past the end.
TEST(HereDocuments, BackslashAtTheEndOfInput) {
  // The input has no final newline. The expected body ends with the backslash and a newline that
  // the reader adds to the unfinished line.
  parse_text_result r = parse_text("cat <<END\nabc\\");
  const redirect *rd = first_heredoc(r);
  ASSERT_NE(rd, nullptr) << r.errors;
  EXPECT_EQ(rd->target.filename->text, "abc\\\n");
}

// A case statement inside a command substitution is recognised wherever a command can start.
TEST(Parse, CaseInsideCommandSubstitution) {
  // In each text a `)` after a pattern comes before the one that closes the substitution. Taking
  // the first for the second would cut the word short and leave the rest as stray tokens.
  for (const char *text :
       {"x=$(echo; case a in a) echo;; esac)\n",
        "x=$(if true; then case a in a) echo;; esac; fi)\n",
        "x=$(while read l; do case $l in a) echo;; esac; done)\n",
        "x=$({ case a in a) echo;; esac; })\n", "x=$(! case a in a) echo;; esac)\n",
        "x=$(cat f | case a in a) echo;; esac)\n", "x=$(echo hi;case a in (a) x;; esac)\n"}) {
    parse_text_result r = parse_text(text);
    EXPECT_EQ(r.status, 0) << text << r.errors;
    EXPECT_EQ(printed(r) + "\n", text);
  }
  // As an argument it is only a word, and the first `)` closes the substitution.
  parse_text_result r = parse_text("x=$(echo case a in b) y\n");
  EXPECT_EQ(r.status, 0) << r.errors;
  // The substitution ends at `b)`, so `y` is left outside it as a word of its own.
  EXPECT_EQ(printed(r), "x=$(echo case a in b) y");
}

// `message` is only a part of the expected report. That lets `echo )` appear in two rows, one for
// each line of its report.
struct error_case {
  const char *input;
  const char *message;
};

class SyntaxErrors : public ::testing::TestWithParam<error_case> {};

TEST_P(SyntaxErrors, ReportTheMessage) {
  const error_case &ec = GetParam();
  parse_text_result r = parse_text(ec.input);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.errors.find(ec.message), std::string::npos) << r.errors;
}

// Some rows are the rejected twins of accepted input. `[[ a` followed by a newline fails, while
// `[[ -n a` followed by one is complete and may go on with `&&`. `x=(a)` is an array only before
// the command name, so after `echo` its parenthesis is an error. In the `select` row `done` is an
// argument of `echo`, which leaves the loop open at the end of input.
INSTANTIATE_TEST_SUITE_P(
    Messages, SyntaxErrors,
    ::testing::Values(
        error_case{"echo )\n", "line 1: syntax error near unexpected token `)'"},
        error_case{"echo )\n", "line 1: `echo )'"},
        error_case{"a\nb\nfi\n", "line 3: syntax error near unexpected token `fi'"},
        error_case{"if true; then\n", "syntax error: unexpected end of file"},
        error_case{"echo 'abc\n", "unexpected EOF while looking for matching `''"},
        error_case{"echo \"abc\n", "unexpected EOF while looking for matching `\"'"},
        error_case{"echo $(ls\n", "unexpected EOF while looking for matching `)'"},
        error_case{"echo ${x\n", "unexpected EOF while looking for matching `}'"},
        error_case{"echo `ls\n", "unexpected EOF while looking for matching ``'"},
        error_case{"echo \x01)\n", "syntax error near unexpected token `)'"},
        error_case{"[[ a b ]]\n", "conditional binary operator expected"},
        error_case{"[[ a\n&& b ]]\n",
                   "unexpected token `newline', conditional binary operator expected"},
        error_case{"[[ a ==\nb ]]\n",
                   "unexpected argument `newline' to conditional binary operator"},
        error_case{"[[ -f ]]\n", "unexpected argument `]]' to conditional unary operator"},
        error_case{"[[ ( a ]]\n", "unexpected token `]]', expected `)'"},
        error_case{"[[ -f x", "unexpected EOF while looking for `]]'"},
        error_case{"[[ a", "unexpected token `newline', conditional binary operator expected"},
        error_case{"[[ ) ]]\n", "unexpected token `)' in conditional command"},
        error_case{"a=(1 ; 2)\n", "syntax error near unexpected token `;'"},
        error_case{"a=(1 2", "unexpected EOF while looking for matching `)'"},
        error_case{"echo x=(a)\n", "syntax error near unexpected token `('"},
        error_case{"select x in a b; do echo $x done\n", "syntax error: unexpected end of file"}));

TEST(SyntaxErrors, AControlCharacterTokenIsShownQuoted) {
  // The literal is split because a hex escape takes every hex digit that follows: `\x02b` in one
  // piece would be the single character `+`.
  parse_text_result r = parse_text("( a ) \x02"
                                   "b\n");
  EXPECT_NE(r.status, 0);
  // Only the opening `$'` of the quoted form is looked for, not how the byte itself is written.
  EXPECT_NE(r.errors.find("syntax error near unexpected token `$'"), std::string::npos) << r.errors;
}

TEST(SyntaxErrors, ARejectedArithmeticForIsDroppedAndParsingGoesOn) {
  // The header has two expressions where three are needed. An empty one would do, as `((;;))` is
  // accepted, but the second `;` must be there.
  parse_text_result r = parse_text("for ((i=0; i<3)); do :; done\necho next\n");
  // The loop is dropped with a message while the status stays 0, so here only `errors` tells that
  // something was rejected.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.errors.find("syntax error: arithmetic expression required"), std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find("syntax error: `((i=0; i<3))'"), std::string::npos) << r.errors;
  EXPECT_EQ(printed(r), "echo next");
}

TEST(SyntaxErrors, ParsingStopsAtTheError) {
  // Units completed before the error stay in the result. `c` comes after it and is not parsed,
  // even though it is valid.
  parse_text_result r = parse_text("a\nb\necho )\nc\n");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(printed(r), "a\nb");
}

TEST(SyntaxErrors, PendingHereDocumentsOfADroppedCommandAreForgotten) {
  // The error comes while the here-document for `A` is still waiting for its body. If that request
  // outlived the call, the next parse would read its first lines for `A` and not for `B`.
  parse_text_result r = parse_text("cat <<A | )\nbody\nA\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.errors.find("syntax error near unexpected token `)'"), std::string::npos);
  parse_text_result next = parse_text("cat <<B\nb\nB\n");
  ASSERT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(first_heredoc(next)->target.filename->text, "b\n");
}

// None of the constructs is ever closed, and the message shows what stopped each one: a limit of
// 512 for `$(` and for the groups and negations in `[[`, `memory exhausted` for nested compound
// commands, and the plain missing-closer error for `${` and `$((`.
TEST(Robustness, DeepNestingIsAnErrorNotACrash) {
  struct {
    const char *prefix;
    const char *opener;
    const char *message;
  } cases[] = {
      {"", "$(", "maximum nesting level exceeded (512)"},
      {"", "\"$(", "maximum nesting level exceeded (512)"},
      {"[[ ", "( ", "maximum nesting level exceeded (512)"},
      {"[[ ", "! ", "maximum nesting level exceeded (512)"},
      {"", "{ ", "memory exhausted"},
      {"", "( ", "memory exhausted"},
      {"", "if a; then ", "memory exhausted"},
      {"", "${", "unexpected EOF while looking for matching `}'"},
      {"", "$(( ", "unexpected EOF while looking for matching `)'"},
  };
  for (const auto &c : cases) {
    // The prefix appears once, to enter `[[` where a row needs it, and only the opener is
    // repeated.
    std::string text = c.prefix;
    for (int i = 0; i < 20000; i++)
      text += c.opener;
    parse_text_result r = parse_text(text);
    EXPECT_NE(r.status, 0) << c.opener;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.opener;
  }
}

// Every prefix of these scripts either parses or gives a syntax error.
const char *const scripts[] = {
    "for i in 1 2 3; do\n  case $i in\n    1|2) echo \"low $i\";;\n    *) echo high;;& \n"
    "  esac\ndone > out 2>&1 &\n",
    "f() {\n  local x=$(printf '%s' \"${1:-def}\" | tr a-z A-Z)\n  [[ $x == A* && -n $x ]] || "
    "return 1\n  cat <<-EOF\n\tvalue: $x\n\tEOF\n}\nf abc; echo $?\n",
    "while read -r a b; do ((n += a)); done < <(printf '1 2\\n3 4\\n')\nif (( n > 3 )); then "
    "echo big; elif true; then :; else echo no; fi\n",
    "coproc W { cat; }\nexec {fd}>&- 3<>f\nselect x in a b; do break; done\narr=([1]=a b "
    "'c d')\necho ${arr[@]/a/b} $'x\\ty' \"$(echo \"$(echo `echo hi`)\")\"\n",
    "time -p ! { a && b || c; } | d |& e\nuntil false; do :; done\nfor ((i=0;i<2;i++)); { "
    ":; }\n",
};

TEST(Robustness, EveryPrefixOfSomeScripts) {
  for (const char *script : scripts) {
    std::string s(script);
    // The bound is inclusive, so both the empty input and the whole script are tried. The cuts in
    // between fall inside words, quotes, here-documents and operators.
    for (std::size_t n = 0; n <= s.size(); n++) {
      parse_text_result r = parse_text(s.substr(0, n));
      // A failed parse must explain itself. A successful one may still carry a warning, so
      // `errors` isn't required to be empty.
      EXPECT_TRUE(r.status == 0 || !r.errors.empty()) << s.substr(0, n);
    }
  }
}

TEST(Robustness, RandomBytes) {
  // The seed is fixed and the standard defines the generator's sequence, so every run sees the
  // same inputs and a failure can be repeated. A new draw anywhere in the loop changes all the
  // inputs after it.
  std::mt19937 rng(20261221);
  // Bytes the lexer treats specially are drawn more often, so that constructs do get opened.
  const std::string special = "()<>&|;$`'\"\\{}[]!#*?@+=-~\n\t 01ab";
  for (int round = 0; round < 12000; round++) {
    std::string text;
    // Lengths run from 0 to 511, so empty input can come up as well.
    std::size_t len = rng() % 512;
    for (std::size_t i = 0; i < len; i++) {
      std::uint32_t v = rng();
      // The lowest bit picks the source and the other bits the byte. 5 is odd, and 5 >> 1 = 2
      // selects `<` from `special`. 0x4100 is even, and shifting it by 8 gives 0x41, the letter
      // `A`. The second branch can yield any byte value, including zero.
      text += (v & 1) ? special[(v >> 1) % special.size()] : static_cast<char>(v >> 8);
    }
    parse_text_result r = parse_text(text);
    // There is no expected tree for random input. The test asks that the call returns and that a
    // failure comes with a message.
    EXPECT_TRUE(r.status == 0 || !r.errors.empty());
  }
}

} // namespace
