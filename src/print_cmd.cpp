// The printer: turns command trees back into shell text. Exported functions travel through the
// environment in this form and are parsed again by child shells, so the text must read back as
// the same tree.
#include "print_cmd.h"

#include <cstdarg>
#include <cstdio>
#include <libintl.h>
#include <vector>

#include "error.h"
#include "lib/sh/itos.h"
#include "lib/sh/shquote.h"
#include "sig.h"
#include "subst.h"
#include "variables.h"

#define _(s) gettext(s)

std::string the_printed_command;
int indentation = 0;
int indentation_amount = 4;

namespace {

// The token numbers of the two-character connectors.
constexpr int connector_and_and = 288;
constexpr int connector_or_or = 289;

// Commands about to be printed that start on the current line and get no indentation.
int skip_this_indent = 0;
// While connections are being printed, here-documents are held back until the connector has
// been written, so that the operator stays on the line of the command.
int printing_connection = 0;
int inside_function_def = 0;
// Set right after a here-document body and its closing newline: no ';' may follow then.
int was_heredoc = 0;
std::vector<const redirect *> deferred_heredocs;
int print_depth = 0;

void print_node(const command *c);
void print_cond(const cond_node *n);

// Guards the recursion that follows the nesting of the tree; lists, pipelines and && / ||
// chains are walked with loops and cost no depth. A jump out leaves the printer usable.
[[noreturn, gnu::noinline]] void too_deep() {
  print_depth--;
  reset_locals();
  skip_this_indent = 0;
  was_heredoc = 0;
  report_error(_("print_command: command nested too deeply (more than %d levels)"),
               max_command_depth);
  jump_to_top_level(TL_DROP_COMMAND);
}

class [[nodiscard]] depth_guard {
public:
  depth_guard() {
    if (++print_depth > max_command_depth)
      too_deep();
  }
  ~depth_guard() { print_depth--; }
  depth_guard(const depth_guard &) = delete;
  depth_guard &operator=(const depth_guard &) = delete;
};

void cput(std::string_view s) { the_printed_command.append(s); }
void cputc(char c) { the_printed_command.push_back(c); }
void cputnum(int n) {
  char buf[24];
  cput(inttostr(n, buf, sizeof buf));
}

std::string_view word_text(const word_desc *w) { return w ? std::string_view(w->text) : ""; }

void indent(int n) {
  if (n > 0)
    the_printed_command.append(static_cast<std::size_t>(n), ' ');
}

void newline(std::string_view s) {
  cputc('\n');
  indent(indentation);
  cput(s);
}

// True when the text ends in the background operator, not in a word ending in an escaped \&.
bool ends_in_ampersand() {
  const std::string &t = the_printed_command;
  if (t.empty() || t.back() != '&')
    return false;
  std::size_t backslashes = 0;
  for (std::size_t i = t.size() - 1; i > 0 && t[i - 1] == '\\'; i--)
    backslashes++;
  return backslashes % 2 == 0;
}

void semicolon() {
  if (ends_in_ampersand() || (!the_printed_command.empty() && the_printed_command.back() == '\n'))
    return;
  cputc(';');
}

void up() { indentation += indentation_amount; }
void down() { indentation -= indentation_amount; }

bool is_heredoc(const redirect *r) {
  return r->instruction == RI_HEREDOC || r->instruction == RI_HEREDOC_STRIP;
}

void print_heredoc_header(const redirect *r) {
  if (r->redir_flags & RF_VARNAME) {
    cputc('{');
    cput(word_text(r->source.filename.get()));
    cputc('}');
  } else if (r->source.dest != 0) {
    cputnum(r->source.dest);
  }
  cput(r->instruction == RI_HEREDOC_STRIP ? "<<-" : "<<");
  std::string_view delimiter =
      r->heredoc_delimiter ? std::string_view(*r->heredoc_delimiter) : std::string_view();
  if (r->target.filename && (r->target.filename->flags & WF_QUOTED))
    cput(sh_single_quote(delimiter));
  else
    cput(delimiter);
}

void print_heredoc_body(const redirect *r) {
  cput(word_text(r->target.filename.get()));
  if (r->heredoc_delimiter)
    cput(*r->heredoc_delimiter);
}

// All headers on the command's line, then the bodies in the same order: a second header on a
// line of its own would start a new command when the text is read back.
void print_heredocs(const std::vector<const redirect *> &heredocs) {
  cputc(' ');
  for (std::size_t i = 0; i < heredocs.size(); i++) {
    if (i > 0)
      cputc(' ');
    print_heredoc_header(heredocs[i]);
  }
  cputc('\n');
  for (const redirect *r : heredocs) {
    print_heredoc_body(r);
    cputc('\n');
  }
  was_heredoc = 1;
}

void print_deferred_heredocs(std::string_view s) {
  for (const redirect *r : deferred_heredocs) {
    cputc(' ');
    print_heredoc_header(r);
  }
  const bool separator = !s.empty() && s != ";";
  if (separator)
    cput(s);
  if (!deferred_heredocs.empty()) {
    cputc('\n');
    for (const redirect *r : deferred_heredocs) {
      print_heredoc_body(r);
      cputc('\n');
    }
    if (separator)
      cputc(' ');
    was_heredoc = 1;
  }
  deferred_heredocs.clear();
}

void flush_deferred() {
  if (!deferred_heredocs.empty())
    print_deferred_heredocs("");
}

// A >& word read back as &> word only when the word cannot turn out to be a descriptor number
// or - once expanded: it starts with none of these and holds no quoting.
bool dup_prints_as_err_and_out(const redirect *r) {
  if (r->instruction != RI_DUP_OUTPUT_WORD || (r->redir_flags & RF_VARNAME) ||
      r->source.dest != 1 || !r->target.filename)
    return false;
  std::string_view t = r->target.filename->text;
  if (t.empty() || std::string_view("-0123456789$`{~").find(t.front()) != std::string_view::npos)
    return false;
  return t.find_first_of("'\"\\") == std::string_view::npos;
}

void print_redirection(const redirect *r) {
  // The source, left out when it is the operator's default descriptor.
  auto source = [r](int omitted) {
    if (r->redir_flags & RF_VARNAME) {
      cputc('{');
      cput(word_text(r->source.filename.get()));
      cputc('}');
    } else if (r->source.dest != omitted) {
      cputnum(r->source.dest);
    }
  };
  constexpr int always = -1;
  std::string_view word = word_text(r->target.filename.get());
  switch (r->instruction) {
  case RI_OUTPUT:
    source(1);
    cput("> ");
    cput(word);
    break;
  case RI_INPUT:
    source(0);
    cput("< ");
    cput(word);
    break;
  case RI_INPUT_NULL:
    cputc('&');
    break;
  case RI_APPEND:
    source(1);
    cput(">> ");
    cput(word);
    break;
  case RI_OUTPUT_FORCE:
    source(1);
    cput(">| ");
    cput(word);
    break;
  case RI_INPUT_OUTPUT:
    source(0);
    cput("<> ");
    cput(word);
    break;
  case RI_HERESTRING:
    source(0);
    cput("<<< ");
    cput(word);
    break;
  case RI_DUP_INPUT:
  case RI_MOVE_INPUT:
    source(always);
    cput("<&");
    cputnum(r->target.dest);
    if (r->instruction == RI_MOVE_INPUT)
      cputc('-');
    break;
  case RI_DUP_OUTPUT:
  case RI_MOVE_OUTPUT:
    source(always);
    cput(">&");
    cputnum(r->target.dest);
    if (r->instruction == RI_MOVE_OUTPUT)
      cputc('-');
    break;
  case RI_DUP_INPUT_WORD:
  case RI_MOVE_INPUT_WORD:
    source(always);
    cput("<&");
    cput(word);
    if (r->instruction == RI_MOVE_INPUT_WORD)
      cputc('-');
    break;
  case RI_DUP_OUTPUT_WORD:
  case RI_MOVE_OUTPUT_WORD:
    source(always);
    cput(">&");
    cput(word);
    if (r->instruction == RI_MOVE_OUTPUT_WORD)
      cputc('-');
    break;
  case RI_CLOSE:
    source(always);
    cput(">&-");
    break;
  case RI_ERR_AND_OUT:
    cput("&> ");
    cput(word);
    break;
  case RI_APPEND_ERR_AND_OUT:
    cput("&>> ");
    cput(word);
    break;
  }
}

[[gnu::noinline]] void print_redirection_list(const redirect *list) {
  was_heredoc = 0;
  std::vector<const redirect *> heredocs;
  for (const redirect *r = list; r; r = r->next.get()) {
    if (is_heredoc(r)) {
      heredocs.push_back(r);
    } else if (dup_prints_as_err_and_out(r)) {
      cput("&> ");
      cput(r->target.filename->text);
    } else {
      print_redirection(r);
    }
    if (r->next)
      cputc(' ');
  }
  if (heredocs.empty())
    return;
  if (printing_connection > 0)
    deferred_heredocs.insert(deferred_heredocs.end(), heredocs.begin(), heredocs.end());
  else
    print_heredocs(heredocs);
}

[[gnu::noinline]] void print_loop_body(const command *action) {
  newline("do\n");
  up();
  print_node(action);
  flush_deferred();
  semicolon();
  down();
  newline("done");
}

[[gnu::noinline]] void print_while(const char *name, const while_record *w) {
  cput(name);
  cputc(' ');
  skip_this_indent++;
  print_node(w->test.get());
  flush_deferred();
  semicolon();
  cput(" do\n");
  up();
  print_node(w->action.get());
  flush_deferred();
  down();
  semicolon();
  newline("done");
}

[[gnu::noinline]] void print_if(const if_record *i) {
  cput("if ");
  skip_this_indent++;
  print_node(i->test.get());
  flush_deferred();
  semicolon();
  cput(" then\n");
  up();
  print_node(i->then_part.get());
  flush_deferred();
  down();
  if (i->else_part) {
    semicolon();
    newline("else\n");
    up();
    print_node(i->else_part.get());
    flush_deferred();
    down();
  }
  semicolon();
  newline("fi");
}

[[gnu::noinline]] void print_case(const case_record *k) {
  print_case_command_head(k);
  if (k->clauses) {
    up();
    for (const pattern_list *p = k->clauses.get(); p; p = p->next.get()) {
      newline("");
      command_print_word_list(p->patterns.get(), " | ");
      cput(")\n");
      up();
      print_node(p->action.get());
      down();
      flush_deferred();
      if (p->flags & PF_FALLTHROUGH)
        newline(";&");
      else if (p->flags & PF_TEST_NEXT)
        newline(";;&");
      else
        newline(";;");
    }
    down();
  }
  newline("esac");
}

[[gnu::noinline]] void print_group(const group_record *g) {
  cput("{ ");
  if (!inside_function_def) {
    skip_this_indent++;
    print_node(g->body.get());
    flush_deferred();
    semicolon();
    cput(" }");
  } else {
    cputc('\n');
    up();
    print_node(g->body.get());
    flush_deferred();
    cputc('\n');
    down();
    indent(indentation);
    cputc('}');
  }
}

// The body of a function: a { } group is printed as its contents, and its redirections are
// returned for the caller to write after the closing brace.
const redirect *print_function_body(const command *body) {
  if (body && body->kind == CK_GROUP) {
    print_node(body->value.Group->body.get());
    flush_deferred();
    return body->redirects.get();
  }
  print_node(body);
  flush_deferred();
  return nullptr;
}

[[gnu::noinline]] void print_function_def(const function_def *f) {
  cput("function ");
  cput(word_text(f->name.get()));
  cput(" () \n");
  indent(indentation);
  cput("{ \n");
  inside_function_def++;
  up();
  const redirect *function_redirects = print_function_body(f->body.get());
  down();
  inside_function_def--;
  if (function_redirects) {
    newline("} ");
    print_redirection_list(function_redirects);
  } else {
    newline("}");
  }
}

// What comes before a node's own form: indentation and the time and ! prefixes.
[[gnu::noinline]] void print_prefix(const command *c) {
  was_heredoc = 0;
  if (skip_this_indent > 0)
    skip_this_indent--;
  else
    indent(indentation);
  if (c->flags & CF_TIME_PIPELINE) {
    cput("time ");
    if (c->flags & CF_TIME_POSIX)
      cput("-p ");
  }
  if (c->flags & CF_INVERT_STATUS)
    cput("! ");
}

[[gnu::noinline]] void print_node_redirects(const command *c) {
  if (c->redirects) {
    cputc(' ');
    print_redirection_list(c->redirects.get());
  }
}

// The connector of a connection whose first command has been printed.
[[gnu::noinline]] void print_connector(const connection *k) {
  const command *second = k->second.get();
  switch (k->connector) {
  case '&':
  case '|': {
    const char s[] = {' ', static_cast<char>(k->connector)};
    print_deferred_heredocs(std::string_view(s, 2));
    if (k->connector != '&' || second) {
      cputc(' ');
      skip_this_indent++;
    }
    break;
  }
  case ';':
    if (deferred_heredocs.empty()) {
      // Only a body that ends the text so far stands in for the semicolon; after a closing
      // `)`, `}`, `fi` and the like it is needed again.
      bool body_just_ended =
          was_heredoc && !the_printed_command.empty() && the_printed_command.back() == '\n';
      was_heredoc = 0;
      if (!body_just_ended)
        cputc(';');
    } else {
      print_deferred_heredocs(inside_function_def ? "" : ";");
    }
    if (inside_function_def) {
      cputc('\n');
    } else {
      cputc(' ');
      if (second)
        skip_this_indent++;
    }
    break;
  case connector_and_and:
  case connector_or_or:
    print_deferred_heredocs(k->connector == connector_and_and ? " && " : " || ");
    if (second)
      skip_this_indent++;
    break;
  default:
    cprintf(_("print_command: bad connector `%d'"), k->connector);
    break;
  }
}

// Lists lean left, ((a; b); c), and pipelines right, (a | (b | c)), and either may be as long
// as the input: the connections are walked with a work stack, doing for each what printing it
// as a node would do, and only the commands they connect go through print_node.
[[gnu::noinline]] void print_connection(const command *c) {
  struct pending {
    const command *node;
    int stage;
  };
  std::vector<pending> stack{{c, 0}};
  auto visit = [&stack](const command *child) {
    if (child && child->kind == CK_CONNECTION) {
      print_prefix(child);
      stack.push_back({child, 0});
    } else {
      print_node(child);
    }
  };
  while (!stack.empty()) {
    pending &p = stack.back();
    const command *node = p.node;
    const connection *k = node->value.Connection;
    switch (p.stage++) {
    case 0:
      skip_this_indent++;
      printing_connection++;
      visit(k->first.get());
      break;
    case 1:
      print_connector(k);
      visit(k->second.get());
      break;
    default:
      // Bodies held back inside a nested list wait for the enclosing connector, which prints
      // them after itself; written here they would put that connector on a line of its own.
      if (node == c)
        flush_deferred();
      printing_connection--;
      stack.pop_back();
      if (node != c)
        print_node_redirects(node);
      break;
    }
  }
}

[[gnu::noinline]] void print_for(const command *c) {
  if (c->kind == CK_FOR)
    print_for_command_head(c->value.For);
  else
    print_select_command_head(c->value.For);
  cputc(';');
  print_loop_body(c->value.For->action.get());
}

[[gnu::noinline]] void print_arith_for(const arith_for_record *a) {
  cput("for ((");
  command_print_word_list(a->init.get(), " ");
  cput("; ");
  command_print_word_list(a->test.get(), " ");
  cput("; ");
  command_print_word_list(a->step.get(), " ");
  cput("))");
  print_loop_body(a->action.get());
}

[[gnu::noinline]] void print_subshell(const subshell_record *s) {
  cput("( ");
  skip_this_indent++;
  print_node(s->body.get());
  flush_deferred();
  cput(" )");
}

[[gnu::noinline]] void print_coproc(const coproc_record *k) {
  cput("coproc ");
  // A simple command cannot be named in the grammar (its first word would be taken as the
  // name), and the parser gives it the default name anyway.
  if (!k->body || k->body->kind != CK_SIMPLE) {
    cput(k->name);
    cputc(' ');
  }
  skip_this_indent++;
  print_node(k->body.get());
}

[[gnu::noinline]] void print_kind(const command *c) {
  switch (c->kind) {
  case CK_SIMPLE:
    print_simple_command(c->value.Simple);
    break;
  case CK_CONNECTION:
    print_connection(c);
    break;
  case CK_FOR:
  case CK_SELECT:
    print_for(c);
    break;
  case CK_ARITH_FOR:
    print_arith_for(c->value.ArithFor);
    break;
  case CK_WHILE:
    print_while("while", c->value.While);
    break;
  case CK_UNTIL:
    print_while("until", c->value.While);
    break;
  case CK_IF:
    print_if(c->value.If);
    break;
  case CK_CASE:
    print_case(c->value.Case);
    break;
  case CK_GROUP:
    print_group(c->value.Group);
    break;
  case CK_SUBSHELL:
    print_subshell(c->value.Subshell);
    break;
  case CK_COPROC:
    print_coproc(c->value.Coproc);
    break;
  case CK_ARITH:
    print_arith_command(c->value.Arith->expression.get());
    break;
  case CK_COND:
    print_cond_command(c->value.Cond);
    break;
  case CK_FUNCTION_DEF:
    print_function_def(c->value.Function_def);
    break;
  default:
    command_error("print_command", CE_BAD_TYPE, c->kind, 0);
  }
}

// The kind printers are kept out of line so that the frames that recur once per nesting level
// stay small.
void print_node(const command *c) {
  if (!c)
    return;
  depth_guard guard;
  print_prefix(c);
  print_kind(c);
  print_node_redirects(c);
}

[[gnu::noinline]] void print_cond_leaf(const cond_node *n) {
  if (n->flags & CF_INVERT_STATUS)
    cput("! ");
  switch (n->kind) {
  case CN_UNARY:
    cput(word_text(n->op.get()));
    cputc(' ');
    print_cond(n->left.get());
    break;
  case CN_BINARY:
    print_cond(n->left.get());
    cputc(' ');
    cput(word_text(n->op.get()));
    cputc(' ');
    print_cond(n->right.get());
    break;
  case CN_TERM:
    cput(word_text(n->op.get()));
    break;
  case CN_EXPR:
    cput("( ");
    print_cond(n->left.get());
    cput(" )");
    break;
  }
}

// && and || chains lean left and may be as long as the input: the spine is walked in a loop.
[[gnu::noinline]] void print_cond_chain(const cond_node *n) {
  std::vector<const cond_node *> spine;
  while (n && (n->kind == CN_AND || n->kind == CN_OR)) {
    if (n->flags & CF_INVERT_STATUS)
      cput("! ");
    spine.push_back(n);
    n = n->left.get();
  }
  if (n)
    print_cond_leaf(n);
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    cput((*it)->kind == CN_AND ? " && " : " || ");
    print_cond((*it)->right.get());
  }
}

void print_cond(const cond_node *n) {
  if (!n)
    return;
  depth_guard guard;
  if (n->kind == CN_AND || n->kind == CN_OR)
    print_cond_chain(n);
  else
    print_cond_leaf(n);
}

void print_words(const word_list *list, std::string_view separator, std::string &out) {
  for (; list; list = list->next.get()) {
    out.append(word_text(list->word.get()));
    if (list->next)
      out.append(separator);
  }
}

// Puts the indentation back when a function text is finished or abandoned.
class [[nodiscard]] function_print_scope {
public:
  function_print_scope() : indentation_(indentation), amount_(indentation_amount) {
    inside_function_def++;
  }
  ~function_print_scope() {
    indentation = indentation_;
    indentation_amount = amount_;
    if (inside_function_def > 0)
      inside_function_def--;
  }
  function_print_scope(const function_print_scope &) = delete;
  function_print_scope &operator=(const function_print_scope &) = delete;

private:
  int indentation_;
  int amount_;
};

} // namespace

const std::string &make_command_string(const command *c) {
  was_heredoc = 0;
  the_printed_command.clear();
  deferred_heredocs.clear();
  print_node(c);
  return the_printed_command;
}

void print_command(const command *c) {
  const std::string &text = make_command_string(c);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

const std::string &named_function_string(std::string_view name, const command *body, int flags) {
  const bool multiline = flags & FNS_MULTILINE;
  was_heredoc = 0;
  the_printed_command.clear();
  deferred_heredocs.clear();
  const redirect *function_redirects;
  {
    function_print_scope scope;
    if (!name.empty()) {
      cput(name);
      cputc(' ');
    }
    cput("() ");
    if (multiline) {
      cputc('\n');
      up();
    } else {
      indentation = 1;
      indentation_amount = 0;
    }
    cput(multiline ? "{ \n" : "{ ");
    function_redirects = print_function_body(body);
  }
  if (function_redirects) {
    newline("} ");
    print_redirection_list(function_redirects);
  } else {
    newline("}");
  }
  if (!multiline && the_printed_command.size() > 2 && the_printed_command[2] == '\n')
    the_printed_command.erase(2, 1);
  if (flags & FNS_EXTERNAL)
    remove_quoted_escapes(the_printed_command);
  return the_printed_command;
}

void print_word_list(const word_list *list, std::string_view separator) {
  std::string text;
  print_words(list, separator, text);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void command_print_word_list(const word_list *list, std::string_view separator) {
  print_words(list, separator, the_printed_command);
}

namespace {
void loop_head(std::string_view keyword, const for_record *f, std::string &out) {
  out.append(keyword);
  out.append(word_text(f->name.get()));
  out.append(" in ");
  print_words(f->words.get(), " ", out);
}

void case_head(const case_record *c, std::string &out) {
  out.append("case ");
  out.append(word_text(c->subject.get()));
  out.append(" in ");
}
} // namespace

void print_for_command_head(const for_record *f) { loop_head("for ", f, the_printed_command); }

void print_select_command_head(const for_record *f) {
  loop_head("select ", f, the_printed_command);
}

void print_case_command_head(const case_record *c) { case_head(c, the_printed_command); }

std::string for_command_head_text(const for_record *f) {
  std::string text;
  loop_head("for ", f, text);
  return text;
}

std::string case_command_head_text(const case_record *c) {
  std::string text;
  case_head(c, text);
  return text;
}

[[gnu::noinline]] void print_simple_command(const simple_record *s) {
  command_print_word_list(s->words.get(), " ");
  if (s->redirects) {
    cputc(' ');
    print_redirection_list(s->redirects.get());
  }
}

std::string simple_words_text(const word_list *words) {
  std::string text;
  print_words(words, " ", text);
  return text;
}

void print_arith_command(const word_list *expression) {
  cput("((");
  command_print_word_list(expression, " ");
  cput("))");
}

void print_cond_command(const cond_node *root) {
  cput("[[ ");
  print_cond(root);
  cput(" ]]");
}

std::string arith_command_text(const word_list *expression) {
  std::string text("((");
  print_words(expression, " ", text);
  text.append("))");
  return text;
}

std::string cond_command_text(const cond_node *root) {
  // The [[ ]] printer writes into the shared buffer: it is lent an empty one, and the old one
  // comes back however the printing ends.
  struct buffer_lent {
    std::string saved;
    buffer_lent() { saved.swap(the_printed_command); }
    ~buffer_lent() { saved.swap(the_printed_command); }
  } lent;
  print_cond_command(root);
  return std::move(the_printed_command);
}

void cprintf(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  for (const char *p = format; *p; p++) {
    if (*p != '%') {
      cputc(*p);
      continue;
    }
    if (!p[1]) {
      cputc('%');
      break;
    }
    switch (*++p) {
    case '%':
      cputc('%');
      break;
    case 's': {
      const char *s = va_arg(args, const char *);
      if (s)
        cput(s);
      break;
    }
    case 'd':
      cputnum(va_arg(args, int));
      break;
    case 'c':
      cputc(static_cast<char>(va_arg(args, int)));
      break;
    default:
      va_end(args);
      programming_error(_("cprintf: `%c': invalid format character"), *p);
    }
  }
  va_end(args);
}

void reset_locals() {
  inside_function_def = 0;
  indentation = 0;
  printing_connection = 0;
  deferred_heredocs.clear();
}
