// Releasing command trees, words, word lists and redirections. A tree is taken apart with a
// work list rather than by recursion, so that no nesting depth can exhaust the stack.
#include "dispose_cmd.h"

#include <array>
#include <vector>

#include "error.h"
#include "execute_cmd.h"
#include "list.h"

namespace {

using command_ptr = std::unique_ptr<command>;

// The commands of a tree still to be taken apart, newest last. Most trees wait with a few at a
// time (a list's next element, a loop's body): those sit in the object itself, and only a wider
// tree's rest goes to the vector.
class pending_commands {
public:
  bool empty() const { return held_ == 0 && more_.empty(); }
  void push(command_ptr c) {
    if (held_ < few_.size() && more_.empty())
      few_[held_++] = std::move(c);
    else
      more_.push_back(std::move(c));
  }
  command_ptr pop() {
    if (more_.empty())
      return std::move(few_[--held_]);
    command_ptr c = std::move(more_.back());
    more_.pop_back();
    return c;
  }

private:
  std::array<command_ptr, 4> few_;
  std::size_t held_ = 0;
  std::vector<command_ptr> more_;
};

void keep(pending_commands &pending, command_ptr &c) {
  if (!c)
    return;
  // A command with no commands inside is released at once: that cannot recurse any deeper.
  if (c->kind == CK_SIMPLE || c->kind == CK_ARITH || c->kind == CK_COND)
    c.reset();
  else
    pending.push(std::move(c));
}

// Frees the kind record of c after moving the commands it holds onto pending; c is left with
// no record, so its own destructor has nothing more to do.
void release_record(command &c, pending_commands &pending) {
  switch (c.kind) {
  case CK_FOR:
  case CK_SELECT:
    the_printed_command_except_trap.releasing(c.value.For);
    if (std::unique_ptr<for_record> r{c.value.For})
      keep(pending, r->action);
    break;
  case CK_CASE:
    the_printed_command_except_trap.releasing(c.value.Case);
    if (std::unique_ptr<case_record> r{c.value.Case}) {
      for (pattern_list *p = r->clauses.get(); p; p = p->next.get())
        keep(pending, p->action);
    }
    break;
  case CK_WHILE:
  case CK_UNTIL:
    if (std::unique_ptr<while_record> r{c.value.While}) {
      keep(pending, r->test);
      keep(pending, r->action);
    }
    break;
  case CK_IF:
    if (std::unique_ptr<if_record> r{c.value.If}) {
      keep(pending, r->test);
      keep(pending, r->then_part);
      keep(pending, r->else_part);
    }
    break;
  case CK_SIMPLE:
    the_printed_command_except_trap.releasing(c.value.Simple);
    delete c.value.Simple;
    break;
  case CK_CONNECTION:
    if (std::unique_ptr<connection> r{c.value.Connection}) {
      keep(pending, r->first);
      keep(pending, r->second);
    }
    break;
  case CK_FUNCTION_DEF:
    if (std::unique_ptr<function_def> r{c.value.Function_def})
      keep(pending, r->body);
    break;
  case CK_GROUP:
    if (std::unique_ptr<group_record> r{c.value.Group})
      keep(pending, r->body);
    break;
  case CK_ARITH:
    the_printed_command_except_trap.releasing(c.value.Arith);
    delete c.value.Arith;
    break;
  case CK_COND:
    the_printed_command_except_trap.releasing(c.value.Cond);
    delete c.value.Cond;
    break;
  case CK_ARITH_FOR:
    the_printed_command_except_trap.releasing(c.value.ArithFor);
    if (std::unique_ptr<arith_for_record> r{c.value.ArithFor})
      keep(pending, r->action);
    break;
  case CK_SUBSHELL:
    if (std::unique_ptr<subshell_record> r{c.value.Subshell})
      keep(pending, r->body);
    break;
  case CK_COPROC:
    if (std::unique_ptr<coproc_record> r{c.value.Coproc})
      keep(pending, r->body);
    break;
  default:
    command_error("dispose_command", CE_BAD_TYPE, c.kind, 0);
  }
  c.value = command_value{};
}

} // namespace

command::~command() {
  // Most trees are one simple command, which holds no commands: no work list is needed.
  if (kind == CK_SIMPLE) {
    the_printed_command_except_trap.releasing(value.Simple);
    delete value.Simple;
    value = command_value{};
    return;
  }
  pending_commands pending;
  release_record(*this, pending);
  while (!pending.empty()) {
    command_ptr c = pending.pop();
    release_record(*c, pending);
  }
}

cond_node::~cond_node() {
  std::vector<std::unique_ptr<cond_node>> pending;
  auto keep_node = [&pending](std::unique_ptr<cond_node> &n) {
    if (n)
      pending.push_back(std::move(n));
  };
  keep_node(left);
  keep_node(right);
  while (!pending.empty()) {
    std::unique_ptr<cond_node> n = std::move(pending.back());
    pending.pop_back();
    keep_node(n->left);
    keep_node(n->right);
  }
}

word_list::~word_list() {
  // The rest of the list is taken apart here, one cell at a time, so that a list of any length
  // never recurses. A cell left with no word and no rest has nothing for its own destructor to
  // do: its room goes straight back.
  word_list *rest = next.release();
  while (rest) {
    word_list *cell = rest;
    rest = cell->next.release();
    cell->word.reset();
    word_list::operator delete(cell);
  }
}
redirect::~redirect() { list_release(next); }
pattern_list::~pattern_list() { list_release(next); }

void dispose_command(std::unique_ptr<command> c) { c.reset(); }
void dispose_cond_node(std::unique_ptr<cond_node> node) { node.reset(); }

void dispose_function_def_contents(function_def *def) {
  def->name.reset();
  def->body.reset();
  def->defining_file.reset();
}

void dispose_function_def(std::unique_ptr<function_def> def) { def.reset(); }
void dispose_word(std::unique_ptr<word_desc> word) { word.reset(); }

std::string dispose_word_desc(std::unique_ptr<word_desc> word) {
  std::string text = std::move(word->text);
  word.reset();
  return text;
}

void dispose_words(std::unique_ptr<word_list> list) { list.reset(); }
void dispose_redirects(std::unique_ptr<redirect> list) { list.reset(); }
