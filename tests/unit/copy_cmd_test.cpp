// Copying command trees: copies are deep and complete, keep the order of lists, and very deep or
// very long trees are handled without exhausting the stack.
#include <string>

#include <gtest/gtest.h>

#include "copy_cmd.h"
#include "dispose_cmd.h"
#include "print_cmd.h"
#include "sig.h"
#include "tree_builders.h"

namespace {

// Builds command trees, copies them and checks that the copies print the same, hold the same
// fields and survive the release of their source. Most tests compare printed text or walk the
// copied records by hand; every_kind supplies the broad tree that two of them share. The last two
// tests cover size: long left-leaning chains must copy in full, while nesting past
// max_command_depth must throw and leave the copier usable. The fixture runs cmd_init before each
// test body.
class CopyCommand : public testing::Test {
protected:
  void SetUp() override { cmd_init(); }
};

// One tree holding every command kind, every kind of redirection operand and a here-document.
std::unique_ptr<command> every_kind() {
  // In shell syntax this is [[ -n $a && ( x == y ) ]]; the CN_EXPR node stands for the
  // parentheses.
  auto cond = make_cond_command(make_cond_node(
      CN_AND, nullptr, make_cond_node(CN_UNARY, make_word("-n"), term("$a"), nullptr),
      make_cond_node(CN_EXPR, nullptr,
                     make_cond_node(CN_BINARY, make_word("=="), term("x"), term("y")), nullptr)));
  auto k1 = make_pattern_list(words({"a"}), simple({"x"}));
  auto k2 = make_pattern_list(words({"b"}), nullptr);
  k2->flags = PF_TEST_NEXT;
  // The clauses are linked last first: k2 (pattern b) heads the chain here, yet FieldsAreCopied
  // finds a before b in the finished case command.
  k2->next = std::move(k1);
  // FieldsAreCopied reaches its parts by position: from the group's list, first, first, first is
  // the simple command, first, first, second the for loop, and first, second, first the case
  // command. Regrouping the seq calls means changing those paths too. The line numbers given to
  // the builders differ, so a copy that mixed them up would show.
  auto body = make_group_command(
      seq(seq(seq(simple({"echo", "$x"},
                         chain(redir(2, RI_DUP_OUTPUT, 1),
                               chain(redir(make_word("fd"), RI_OUTPUT, make_word("f"), RF_VARNAME),
                                     heredoc("'E'", "E", "body\n")))),
                  make_for_command(make_word("v"), words({"1", "2"}), simple({"a"}), 3)),
              seq(make_case_command(make_word("$1"), std::move(k2), 4),
                  make_if_command(make_while_command(simple({"t"}), simple({"u"})),
                                  make_until_command(simple({"t"}), simple({"u"})),
                                  make_select_command(make_word("s"), nullptr, simple({"b"}), 5)))),
          seq(seq(make_arith_command(words({"i++"})), std::move(cond)),
              seq(make_arith_for_command(words({"i=0;i<2;i++"}), simple({"c"}), 6),
                  command_connect(make_subshell_command(simple({"d"})),
                                  make_coproc_command("CO", simple({"e"})), tok_and_and)))));
  body->redirects = redir_to(1, RI_APPEND, "log");
  return make_function_def(make_word("f"), std::move(body), 2, 7);
}

TEST_F(CopyCommand, CopyIsDeepAndIndependent) {
  auto source = every_kind();
  // The text is kept in a string of its own, so it can still be compared after the source tree is
  // gone.
  const std::string text = make_command_string(source.get());
  auto copy = copy_command(source.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(make_command_string(copy.get()), text);

  // The second copy is taken from the first, then the trees are released one after the other. A
  // word or list shared between two trees would be lost with the earlier one and spoil the later
  // print.
  auto second = copy_command(copy.get());
  dispose_command(std::move(source));
  EXPECT_EQ(make_command_string(copy.get()), text);
  dispose_command(std::move(copy));
  EXPECT_EQ(make_command_string(second.get()), text);
}

TEST_F(CopyCommand, FieldsAreCopied) {
  auto source = every_kind();
  source->flags = CF_IGNORE_ERREXIT;
  auto copy = copy_command(source.get());
  EXPECT_EQ(copy->kind, CK_FUNCTION_DEF);
  EXPECT_EQ(copy->flags, CF_IGNORE_ERREXIT);
  const function_def *f = copy->value.Function_def;
  EXPECT_EQ(f->name->text, "f");
  // Equal text at a different address shows that the word itself was copied, not just the pointer
  // to it.
  EXPECT_NE(f->name.get(), source->value.Function_def->name.get());
  EXPECT_EQ(f->line, 2);
  EXPECT_EQ(f->body->line, 7);
  EXPECT_FALSE(f->defining_file.has_value());

  const command *lists = f->body->value.Group->body.get();
  const command *first_half = lists->value.Connection->first.get();
  const command *simple_part = first_half->value.Connection->first->value.Connection->first.get();
  const simple_record *s = simple_part->value.Simple;
  const redirect *dup = s->redirects.get();
  EXPECT_EQ(dup->source.dest, 2);
  EXPECT_EQ(dup->target.dest, 1);
  // A descriptor duplication such as 2>&1 has numbers on both sides, so neither filename may
  // appear in the copy.
  EXPECT_EQ(dup->source.filename, nullptr);
  EXPECT_EQ(dup->target.filename, nullptr);
  const redirect *named = dup->next.get();
  EXPECT_EQ(named->redir_flags, RF_VARNAME);
  // With RF_VARNAME the source is a word naming a variable, as in {fd}>f, and not a descriptor
  // number.
  EXPECT_EQ(named->source.filename->text, "fd");
  const redirect *doc = named->next.get();
  EXPECT_EQ(doc->heredoc_delimiter, "E");
  EXPECT_EQ(doc->target.filename->text, "body\n");
  // The here-document was built with the quoted delimiter 'E', which marks its body as quoted; the
  // mask leaves other flags out of the check.
  EXPECT_EQ(doc->target.filename->flags & WF_QUOTED, WF_QUOTED);

  const for_record *loop = first_half->value.Connection->first->value.Connection->second->value.For;
  EXPECT_EQ(loop->line, 3);
  EXPECT_EQ(loop->words->word->text, "1");
  EXPECT_EQ(loop->words->next->word->text, "2");

  const case_record *k = first_half->value.Connection->second->value.Connection->first->value.Case;
  EXPECT_EQ(k->line, 4);
  EXPECT_EQ(k->clauses->patterns->word->text, "a");
  EXPECT_EQ(k->clauses->flags, 0);
  EXPECT_EQ(k->clauses->next->patterns->word->text, "b");
  EXPECT_EQ(k->clauses->next->flags, PF_TEST_NEXT);
  // A clause without commands keeps a null action.
  EXPECT_EQ(k->clauses->next->action, nullptr);
}

TEST_F(CopyCommand, HeredocCopyOwnsItsText) {
  auto r = heredoc("EOF", "EOF", "line\n");
  auto c = copy_redirect(r.get());
  // An assertion that stops the test here keeps the next line from dereferencing an empty
  // optional.
  ASSERT_TRUE(c->heredoc_delimiter.has_value());
  EXPECT_EQ(*c->heredoc_delimiter, "EOF");
  EXPECT_NE(c->target.filename.get(), r->target.filename.get());
  // The original goes away before the copy is read again, so text still held by the original would
  // be caught.
  r.reset();
  EXPECT_EQ(c->target.filename->text, "line\n");
  EXPECT_EQ(*c->heredoc_delimiter, "EOF");
}

TEST_F(CopyCommand, ListsKeepTheirOrder) {
  auto list = words({"a", "b", "c"});
  auto copy = copy_word_list(list.get());
  std::string seen;
  for (const word_list *w = copy.get(); w; w = w->next.get())
    seen += w->word->text;
  EXPECT_EQ(seen, "abc");

  auto chain_of = chain(redir_to(1, RI_OUTPUT, "x"), redir_to(0, RI_INPUT, "y"));
  auto redirects = copy_redirects(chain_of.get());
  EXPECT_EQ(redirects->target.filename->text, "x");
  EXPECT_EQ(redirects->next->target.filename->text, "y");
  EXPECT_EQ(redirects->next->next, nullptr);

  EXPECT_EQ(copy_command(nullptr), nullptr);
  EXPECT_EQ(copy_word_list(nullptr), nullptr);
  EXPECT_EQ(copy_redirects(nullptr), nullptr);
}

TEST_F(CopyCommand, FunctionDefinitionWithDefiningFile) {
  // The record is filled by hand and has no body, so the copy must cope with a null body.
  auto def = std::make_unique<function_def>();
  def->name = make_word("g");
  def->line = 9;
  auto copy = copy_function_def(def.get());
  EXPECT_FALSE(copy->defining_file.has_value());
  EXPECT_EQ(copy->body, nullptr);
  def->defining_file = "lib.sh";
  copy = copy_function_def(def.get());
  EXPECT_EQ(copy->defining_file, "lib.sh");
  EXPECT_EQ(copy->line, 9);
}

TEST_F(CopyCommand, LongChainsCopyIteratively) {
  constexpr int n = 200000;
  auto list = simple({"a"});
  for (int i = 1; i < n; i++)
    list = seq(std::move(list), simple({"a"}));
  auto copy = copy_command(list.get());
  // Counting starts at 1 for the simple command at the bottom, and each connection adds one: three
  // commands make two connections, 1 + 2 = 3.
  int count = 1;
  for (const command *c = copy.get(); c->kind == CK_CONNECTION;
       c = c->value.Connection->first.get())
    count++;
  EXPECT_EQ(count, n);

  std::unique_ptr<cond_node> expr = term("x");
  for (int i = 1; i < n; i++)
    expr = make_cond_node(CN_OR, nullptr, std::move(expr), term("y"));
  auto cond = make_cond_command(std::move(expr));
  auto cond_copy = copy_command(cond.get());
  EXPECT_EQ(make_command_string(cond_copy.get()), make_command_string(cond.get()));
}

TEST_F(CopyCommand, TooDeepNestingIsReported) {
  // Each level is a group holding a list: two nested commands per level.
  auto nest = [](std::unique_ptr<command> c) {
    // Here the growing part is the second operand, unlike the chains above, so each level adds
    // real nesting.
    return make_group_command(seq(simple({"a"}), std::move(c)));
  };
  std::unique_ptr<command> c = simple({"a"});
  // Two commands per level plus the innermost simple one must fit the limit: with a limit of 9, (9
  // - 1) / 2 = 4 levels reach 2 * 4 + 1 = 9, and one more level would reach 11.
  for (int i = 0; i < (max_command_depth - 1) / 2; i++)
    c = nest(std::move(c));
  EXPECT_NE(copy_command(c.get()), nullptr);

  c = nest(std::move(c));
  testing::internal::CaptureStderr();
  EXPECT_THROW(copy_command(c.get()), top_level_unwind);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("nested too deeply"), std::string::npos);
  // The depth count is back to zero afterwards.
  auto small = make_group_command(simple({"b"}));
  // Had the throw left the count at its high mark, even this small group would be refused.
  EXPECT_NE(copy_command(small.get()), nullptr);
}

} // namespace
