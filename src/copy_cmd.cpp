// Deep copies of command trees, words, word lists and redirections. Each function call runs a
// copy of the function's body, so this is kept to plain field copies and the record caches.
#include "copy_cmd.h"

#include <libintl.h>
#include <vector>

#include "error.h"
#include "make_cmd.h"
#include "sig.h"

// Rebuilds a command tree from the top down. copy_command takes one nesting level and hands the
// node to copy_node, which copies the common fields and then picks the copier for the kind. Those
// copiers come back to copy_command for the commands inside, and use the word and redirection
// copiers for the rest. Nested commands and [[ ]] expressions raise the same counter, so together
// they draw on one limit. A kind record is built under a unique_ptr and then released into the
// union of the new command, whose destructor frees it.
#define _(s) gettext(s)

namespace {

// Number of depth_guard objects alive now. It must be back at 0 between copies, or later ones
// would start with part of the limit already used.
int copy_depth = 0;

// Guards the recursion that follows the nesting of the tree. Lists, pipelines and && / ||
// chains in [[ ]] are walked with loops instead, so their length costs no depth.
[[noreturn, gnu::noinline]] void too_deep() {
  // The guard whose constructor got here is never fully constructed, so its destructor will not
  // run; its own increment is taken back by hand before the jump.
  copy_depth--;
  report_error(_("copy_command: command nested too deeply (more than %d levels)"),
               max_command_depth);
  jump_to_top_level(TL_DROP_COMMAND);
}

// Must be a named local: an unnamed temporary would give its level back at the end of the
// statement, before the recursion it is meant to count.
class [[nodiscard]] depth_guard {
public:
  depth_guard() {
    // The increment comes first, so with a limit of 5000 the 5000th level is still copied and the
    // 5001st is reported.
    if (++copy_depth > max_command_depth)
      too_deep();
  }
  ~depth_guard() { copy_depth--; }
  // A copied guard would lower the counter twice for one increment.
  depth_guard(const depth_guard &) = delete;
  depth_guard &operator=(const depth_guard &) = delete;
};

std::unique_ptr<cond_node> copy_cond(const cond_node *n);

// Copies a node without its children; left and right stay null for the caller to fill.
[[gnu::noinline]] std::unique_ptr<cond_node> copy_cond_one(const cond_node *from) {
  auto to = std::make_unique<cond_node>();
  to->flags = from->flags;
  to->line = from->line;
  to->kind = from->kind;
  if (from->op)
    to->op = copy_word(from->op.get());
  return to;
}

// Handles the kinds other than && and ||. Both children go through copy_cond, so a child that is
// present costs one level and an absent one stays null.
[[gnu::noinline]] std::unique_ptr<cond_node> copy_cond_leaf(const cond_node *n) {
  auto to = copy_cond_one(n);
  to->left = copy_cond(n->left.get());
  to->right = copy_cond(n->right.get());
  return to;
}

// && and || chains lean left and may be as long as the input: the spine is copied from the
// bottom up in a loop.
[[gnu::noinline]] std::unique_ptr<cond_node> copy_cond_chain(const cond_node *n) {
  // For a && b && c the spine holds the outer node, then the a && b node, and n stops at a. The
  // copy of a becomes the left child of the copied a && b, and that in turn the left child of the
  // copied outer node.
  std::vector<const cond_node *> spine;
  while (n && (n->kind == CN_AND || n->kind == CN_OR)) {
    spine.push_back(n);
    n = n->left.get();
  }
  std::unique_ptr<cond_node> result = copy_cond(n);
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    auto up = copy_cond_one(*it);
    up->left = std::move(result);
    // A right operand is copied by recursion, so a chain that leans right uses one level per node.
    up->right = copy_cond((*it)->right.get());
    result = std::move(up);
  }
  return result;
}

std::unique_ptr<cond_node> copy_cond(const cond_node *n) {
  if (!n)
    return nullptr;
  depth_guard guard;
  if (n->kind == CN_AND || n->kind == CN_OR)
    return copy_cond_chain(n);
  return copy_cond_leaf(n);
}

std::unique_ptr<pattern_list> copy_case_clauses(const pattern_list *clauses) {
  std::unique_ptr<pattern_list> head;
  // tail points at the empty slot where the next clause goes, first head and then the next of the
  // last clause, so order is kept and no clauses give null.
  std::unique_ptr<pattern_list> *tail = &head;
  for (const pattern_list *p = clauses; p; p = p->next.get()) {
    auto n = std::make_unique<pattern_list>();
    n->patterns = copy_word_list(p->patterns.get());
    n->action = copy_command(p->action.get());
    n->flags = p->flags;
    *tail = std::move(n);
    tail = &(*tail)->next;
  }
  return head;
}

// A node with its redirections but no kind record yet.
[[gnu::noinline]] std::unique_ptr<command> copy_shell(const command *c) {
  // The value union starts out null, so the node can be destroyed at any point before its kind
  // record is attached.
  auto n = std::make_unique<command>();
  n->kind = c->kind;
  n->flags = c->flags;
  n->line = c->line;
  if (c->redirects)
    n->redirects = copy_redirects(c->redirects.get());
  return n;
}

// One function per kind keeps the frames on the recursive path small: the copier recurses
// once per nesting level of the tree.
[[gnu::noinline]] for_record *copy_for(const for_record *f) {
  // Held by a unique_ptr until complete, so a partial record is freed if a nested copy throws.
  auto r = std::make_unique<for_record>();
  r->flags = f->flags;
  r->line = f->line;
  r->name = copy_word(f->name.get());
  r->words = copy_word_list(f->words.get());
  r->action = copy_command(f->action.get());
  return r.release();
}

[[gnu::noinline]] case_record *copy_case(const case_record *k) {
  auto r = std::make_unique<case_record>();
  r->flags = k->flags;
  r->line = k->line;
  r->subject = copy_word(k->subject.get());
  r->clauses = copy_case_clauses(k->clauses.get());
  return r.release();
}

[[gnu::noinline]] while_record *copy_while(const while_record *w) {
  // Nothing here tells while from until; that lies in the kind of the command, which copy_shell
  // has copied.
  auto r = std::make_unique<while_record>();
  r->flags = w->flags;
  r->test = copy_command(w->test.get());
  r->action = copy_command(w->action.get());
  return r.release();
}

[[gnu::noinline]] if_record *copy_if(const if_record *i) {
  auto r = std::make_unique<if_record>();
  r->flags = i->flags;
  r->test = copy_command(i->test.get());
  r->then_part = copy_command(i->then_part.get());
  // An if without an else keeps a null else_part, since copy_command returns null for null.
  r->else_part = copy_command(i->else_part.get());
  return r.release();
}

[[gnu::noinline]] simple_record *copy_simple(const simple_record *s) {
  auto r = std::make_unique<simple_record>();
  r->flags = s->flags;
  r->line = s->line;
  r->words = copy_word_list(s->words.get());
  // These belong to the simple command's record and are separate from the chain on the command
  // node, which copy_shell copies.
  if (s->redirects)
    r->redirects = copy_redirects(s->redirects.get());
  return r.release();
}

// Lists lean left, ((a; b); c), and pipelines right, (a | (b | c)), and either may be as long
// as the input: the connections are copied with a work stack, and only the commands they
// connect through copy_command.
[[gnu::noinline]] connection *copy_connection(const command *c) {
  // stage is the next child to handle: 0 for first, 1 for second, 2 when both are done. The to
  // pointer does not own; the record belongs to top or to a command already linked below it.
  struct pending {
    const command *from;
    connection *to;
    int stage;
  };
  auto record_for = [](const command *from) {
    auto r = std::make_unique<connection>();
    r->connector = from->value.Connection->connector;
    return r;
  };
  std::unique_ptr<connection> top = record_for(c);
  std::vector<pending> stack;
  stack.push_back({c, top.get(), 0});
  while (!stack.empty()) {
    pending &p = stack.back();
    if (p.stage == 2) {
      stack.pop_back();
      continue;
    }
    const connection *from = p.from->value.Connection;
    const command *child = p.stage == 0 ? from->first.get() : from->second.get();
    std::unique_ptr<command> &slot = p.stage == 0 ? p.to->first : p.to->second;
    // Advance before the push below: push_back may move the stack's storage and leave p dangling.
    // slot stays valid, as it refers into a connection record and not into the stack.
    p.stage++;
    if (child && child->kind == CK_CONNECTION) {
      slot = copy_shell(child);
      auto r = record_for(child);
      connection *to = r.get();
      // Linked into the tree before its children are copied, so top owns all the finished work.
      // For ((a; b); c) the inner connection is pushed first, a and b are filled in, it is popped,
      // and then c is copied.
      slot->value.Connection = r.release();
      stack.push_back({child, to, 0});
    } else {
      slot = copy_command(child);
    }
  }
  return top.release();
}

[[gnu::noinline]] group_record *copy_group(const group_record *g) {
  auto r = std::make_unique<group_record>();
  r->body = copy_command(g->body.get());
  return r.release();
}

[[gnu::noinline]] arith_record *copy_arith(const arith_record *a) {
  auto r = std::make_unique<arith_record>();
  r->flags = a->flags;
  r->line = a->line;
  r->expression = copy_word_list(a->expression.get());
  return r.release();
}

[[gnu::noinline]] arith_for_record *copy_arith_for(const arith_for_record *a) {
  auto r = std::make_unique<arith_for_record>();
  r->flags = a->flags;
  r->line = a->line;
  r->init = copy_word_list(a->init.get());
  r->test = copy_word_list(a->test.get());
  r->step = copy_word_list(a->step.get());
  r->action = copy_command(a->action.get());
  return r.release();
}

[[gnu::noinline]] subshell_record *copy_subshell(const subshell_record *s) {
  auto r = std::make_unique<subshell_record>();
  r->flags = s->flags;
  r->body = copy_command(s->body.get());
  return r.release();
}

[[gnu::noinline]] coproc_record *copy_coproc(const coproc_record *c) {
  auto r = std::make_unique<coproc_record>();
  r->flags = c->flags;
  r->name = c->name;
  r->body = copy_command(c->body.get());
  return r.release();
}

std::unique_ptr<command> copy_node(const command *c) {
  auto n = copy_shell(c);
  // Which member is set must match the kind copied by copy_shell, because the destructor of the
  // command frees the record by that kind.
  command_value &v = n->value;
  switch (c->kind) {
  case CK_FOR:
  case CK_SELECT:
    v.For = copy_for(c->value.For);
    break;
  case CK_CASE:
    v.Case = copy_case(c->value.Case);
    break;
  case CK_WHILE:
  case CK_UNTIL:
    v.While = copy_while(c->value.While);
    break;
  case CK_IF:
    v.If = copy_if(c->value.If);
    break;
  case CK_SIMPLE:
    v.Simple = copy_simple(c->value.Simple);
    break;
  case CK_CONNECTION:
    v.Connection = copy_connection(c);
    break;
  case CK_FUNCTION_DEF:
    v.Function_def = copy_function_def(c->value.Function_def).release();
    break;
  case CK_GROUP:
    v.Group = copy_group(c->value.Group);
    break;
  case CK_ARITH:
    v.Arith = copy_arith(c->value.Arith);
    break;
  case CK_COND:
    v.Cond = copy_cond(c->value.Cond).release();
    break;
  case CK_ARITH_FOR:
    v.ArithFor = copy_arith_for(c->value.ArithFor);
    break;
  case CK_SUBSHELL:
    v.Subshell = copy_subshell(c->value.Subshell);
    break;
  case CK_COPROC:
    v.Coproc = copy_coproc(c->value.Coproc);
    break;
  default:
    command_error("copy_command", CE_BAD_TYPE, c->kind, 0);
  }
  return n;
}

} // namespace

// Built in place from the record caches: every expansion and every function call copies words.
std::unique_ptr<word_desc> copy_word(const word_desc *word) {
  if (!word)
    return nullptr;
  return std::unique_ptr<word_desc>(new word_desc{word->text, word->flags});
}

std::unique_ptr<word_list> copy_word_list(const word_list *list) {
  std::unique_ptr<word_list> head;
  std::unique_ptr<word_list> *tail = &head;
  for (; list; list = list->next.get()) {
    // The cell is linked before its word is copied, so head already owns it if that copy throws.
    tail->reset(new word_list);
    (*tail)->word = copy_word(list->word.get());
    tail = &(*tail)->next;
  }
  return head;
}

std::unique_ptr<redirect> copy_redirect(const redirect *r) {
  if (!r)
    return nullptr;
  auto n = std::make_unique<redirect>();
  // Number and word are both copied for source and target, so there is no need to work out from
  // the instruction which one is in use.
  n->source.dest = r->source.dest;
  n->source.filename = copy_word(r->source.filename.get());
  n->redir_flags = r->redir_flags;
  n->open_flags = r->open_flags;
  n->instruction = r->instruction;
  n->target.dest = r->target.dest;
  n->target.filename = copy_word(r->target.filename.get());
  n->heredoc_delimiter = r->heredoc_delimiter;
  return n;
}

std::unique_ptr<redirect> copy_redirects(const redirect *list) {
  std::unique_ptr<redirect> head;
  std::unique_ptr<redirect> *tail = &head;
  for (; list; list = list->next.get()) {
    *tail = copy_redirect(list);
    tail = &(*tail)->next;
  }
  return head;
}

// Fills a record the caller supplies and still owns; a name or body it held before is freed by the
// assignment. Neither pointer may be null.
function_def *copy_function_def_contents(const function_def *old, function_def *new_def) {
  new_def->name = copy_word(old->name.get());
  new_def->body = copy_command(old->body.get());
  new_def->flags = old->flags;
  new_def->line = old->line;
  new_def->defining_file = old->defining_file;
  return new_def;
}

std::unique_ptr<function_def> copy_function_def(const function_def *def) {
  if (!def)
    return nullptr;
  auto n = std::make_unique<function_def>();
  copy_function_def_contents(def, n.get());
  return n;
}

std::unique_ptr<command> copy_command(const command *c) {
  if (!c)
    return nullptr;
  // Held until copy_node returns, so siblings reuse the same level and only real nesting adds up.
  depth_guard guard;
  return copy_node(c);
}
