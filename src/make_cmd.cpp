// Constructors of words, word lists, command nodes and redirections, and the two caches through
// which word records and list cells are allocated and released.
#include "make_cmd.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <libintl.h>
#include <new>

#include "array.h"
#include "cell_pool.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "lib/sh/mbutil.h"
#include "list.h"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "shlocale.h"
#include "subst.h"
#include "variables.h"

// Builds the shell's parse tree from the pieces the parser hands over: a constructor takes
// ownership of its parts through unique_ptr, fills a record and hangs it on a command node whose
// kind says which value slot is in use. Lists grow by prepending, so the finishing step for a
// simple command, a case or a pattern list reverses them once. Words and list cells go through
// class-level operator new and delete, which draw on two small stacks and then on a pool. Some
// constructors also read or change parser globals such as line_number and parser_state, so they
// must run while the parser stands at the construct they describe.
#define _(s) gettext(s)

object_cache wdcache;
object_cache wlcache;

namespace {

// Slots in each of the two caches; a release that finds them all taken goes to the pool.
constexpr int word_cache_size = 60;

// Beyond the cache, the records come from a pool of their size: a command line or a glob can
// make tens of thousands of them at once.
template <class R> void *cache_take(object_cache &cache) {
  // Last in, first out: the record released most recently is handed out first. What comes back is
  // raw storage in which the new-expression still has to construct the object.
  if (cache.count > 0)
    return cache.cells[--cache.count];
  return cell_pool<sizeof(R)>::take();
}

// Under the address sanitizer a cached record is filled with 0xDF so that a use after release
// shows as garbage at once; other builds skip the fill, which is paid for every word.
template <class R> void cache_give(object_cache &cache, void *p) noexcept {
  // A direct call with null does nothing, so null never enters the cache to be handed out later as
  // a record.
  if (!p)
    return;
  // A block may come from the pool and end in the cache, or the other way round. That works
  // because both sides deal in blocks of sizeof(R), so each cache must serve one record type only.
  if (cache.count < cache.capacity) {
#if defined(__SANITIZE_ADDRESS__)
    std::memset(p, 0xDF, sizeof(R));
#endif
    cache.cells[cache.count++] = p;
    return;
  }
  cell_pool<sizeof(R)>::give(p);
}

void init_cache(object_cache &cache) {
  // A repeated call keeps the existing array; setting count back to 0 here would lose the records
  // already held.
  if (cache.cells)
    return;
  // Lives as long as the process: the caches are never emptied.
  cache.cells = new void *[word_cache_size];
  cache.capacity = word_cache_size;
  cache.count = 0;
}

// Shared body of the make_command overloads. The member pointer picks the slot of command_value,
// and it must agree with kind, because readers choose the slot by kind:
// clean_simple_command_in_place reads value.Simple once it has seen CK_SIMPLE.
template <class R>
std::unique_ptr<command> wrap_record(int kind, R *command_value::*member,
                                     std::unique_ptr<R> record) {
  auto c = std::make_unique<command>();
  c->kind = kind;
  c->flags = 0;
  // Record flags are cleared here, so a caller that wants some must set them after wrapping. A
  // null record is accepted and leaves a null slot.
  if (record)
    record->flags = 0;
  // The slot is a raw pointer, so ownership passes from the unique_ptr to the command node at this
  // point.
  c->value.*member = record.release();
  return c;
}

// The value of a text of decimal digits only that fits an int.
bool decimal_int(std::string_view text, int *result) {
  // Empty text is not zero: without this test the loop would be skipped and 0 reported.
  if (text.empty())
    return false;
  long long value = 0;
  for (char c : text) {
    // A sign or a blank is refused as well, so "-1" and " 1" fail while "007" gives 7.
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps value small enough that the next multiplication by ten cannot
    // overflow a long long. "2147483647" passes and "2147483648" fails on its last digit.
    if (value > INT_MAX)
      return false;
  }
  *result = static_cast<int>(value);
  return true;
}

} // namespace

// The size argument is ignored and a block of sizeof(word_desc) is returned, so a larger class
// derived from word_desc could not use this operator. The same holds for word_list below.
void *word_desc::operator new(std::size_t) { return cache_take<word_desc>(wdcache); }
void word_desc::operator delete(void *p) noexcept { cache_give<word_desc>(wdcache, p); }
void *word_list::operator new(std::size_t) { return cache_take<word_list>(wlcache); }
void word_list::operator delete(void *p) noexcept { cache_give<word_list>(wlcache, p); }

void cmd_init() {
  init_cache(wdcache);
  init_cache(wlcache);
}

std::unique_ptr<word_desc> alloc_word_desc() { return std::unique_ptr<word_desc>(new word_desc); }

// Leaves the flags unexamined; make_word is the variant that also scans the text for quotes and
// dollars.
std::unique_ptr<word_desc> make_bare_word(std::string_view string) {
  // The text is made in the new record, not assigned to an empty one afterwards.
  return std::unique_ptr<word_desc>(new word_desc{std::string(string)});
}

// Scans by character rather than by byte in multibyte locales. In Shift_JIS, for example, a second
// byte may be 0x60, the code of a backquote, and must not set WF_QUOTED. Flags are only added, so
// those already on the word survive.
word_desc *make_word_flags(word_desc *word, std::string_view string) {
  const bool multibyte = locale_mb_cur_max > 1;
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < string.size()) {
    switch (string[i]) {
    case '"':
    case '\'':
    case '`':
      word->flags |= WF_QUOTED;
      break;
    case '$':
      word->flags |= WF_HAS_DOLLAR;
      break;
    }
    // An ASCII byte in the initial shift state is a character of its own in every locale.
    if (const auto b = static_cast<unsigned char>(string[i]);
        !multibyte || is_basic(string[i]) || (b != 0 && b < 0x80 && std::mbsinit(&state))) {
      i++;
      continue;
    }
    // Step over a whole character, so that no later byte of it is taken for a quote or a $.
    std::mbstate_t saved = state;
    // Both error results are handled alike: -1 is an invalid sequence and -2 one cut off by the
    // end of the string. The conversion state is undefined or half advanced then, so the saved one
    // is put back and the scan moves on by a single byte.
    std::size_t len = std::mbrlen(string.data() + i, string.size() - i, &state);
    if (len == static_cast<std::size_t>(-1) || len == static_cast<std::size_t>(-2)) {
      state = saved;
      i++;
    } else if (len == 0) {
      // A null character reports length 0, so the index is moved by hand; otherwise the loop would
      // never end.
      i++;
    } else {
      i += len;
    }
  }
  return word;
}

std::unique_ptr<word_desc> make_word(std::string_view string) {
  auto w = make_bare_word(string);
  make_word_flags(w.get(), string);
  return w;
}

// For tokens that are their own character code, such as '<' in a conditional expression. A named
// token above the char range would be cut down to an unrelated byte.
std::unique_ptr<word_desc> make_word_from_token(int token) {
  char c = static_cast<char>(token);
  return make_word(std::string_view(&c, 1));
}

std::unique_ptr<word_list> make_word_list(std::unique_ptr<word_desc> word,
                                          std::unique_ptr<word_list> next) {
  std::unique_ptr<word_list> cell(new word_list);
  cell->word = std::move(word);
  cell->next = std::move(next);
  return cell;
}

std::unique_ptr<command> make_command(int kind, std::unique_ptr<for_record> record) {
  return wrap_record(kind, &command_value::For, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<case_record> record) {
  return wrap_record(kind, &command_value::Case, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<while_record> record) {
  return wrap_record(kind, &command_value::While, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<if_record> record) {
  return wrap_record(kind, &command_value::If, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<simple_record> record) {
  return wrap_record(kind, &command_value::Simple, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<connection> record) {
  return wrap_record(kind, &command_value::Connection, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<function_def> record) {
  return wrap_record(kind, &command_value::Function_def, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<group_record> record) {
  return wrap_record(kind, &command_value::Group, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<arith_record> record) {
  return wrap_record(kind, &command_value::Arith, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<cond_node> record) {
  return wrap_record(kind, &command_value::Cond, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<arith_for_record> record) {
  return wrap_record(kind, &command_value::ArithFor, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<subshell_record> record) {
  return wrap_record(kind, &command_value::Subshell, std::move(record));
}
std::unique_ptr<command> make_command(int kind, std::unique_ptr<coproc_record> record) {
  return wrap_record(kind, &command_value::Coproc, std::move(record));
}

// Either side may be null and is stored as it is. The connector is a token value: a plain
// character such as ';' or '&', or a named token.
std::unique_ptr<command> command_connect(std::unique_ptr<command> first,
                                         std::unique_ptr<command> second, int connector) {
  auto r = std::make_unique<connection>();
  r->connector = connector;
  r->first = std::move(first);
  r->second = std::move(second);
  return make_command(CK_CONNECTION, std::move(r));
}

namespace {

// for and select share one record, so kind is the only thing that tells the two loops apart
// afterwards.
std::unique_ptr<command> make_for_or_select(int kind, std::unique_ptr<word_desc> name,
                                            std::unique_ptr<word_list> words,
                                            std::unique_ptr<command> action, int line) {
  auto r = std::make_unique<for_record>();
  r->name = std::move(name);
  r->line = line;
  r->words = std::move(words);
  r->action = std::move(action);
  return make_command(kind, std::move(r));
}

// while and until differ only in kind; the test is stored as written, not negated for until.
std::unique_ptr<command> make_until_or_while(int kind, std::unique_ptr<command> test,
                                             std::unique_ptr<command> action) {
  auto r = std::make_unique<while_record>();
  r->test = std::move(test);
  r->action = std::move(action);
  return make_command(kind, std::move(r));
}

} // namespace

std::unique_ptr<command> make_for_command(std::unique_ptr<word_desc> name,
                                          std::unique_ptr<word_list> words,
                                          std::unique_ptr<command> action, int line) {
  return make_for_or_select(CK_FOR, std::move(name), std::move(words), std::move(action), line);
}

std::unique_ptr<command> make_select_command(std::unique_ptr<word_desc> name,
                                             std::unique_ptr<word_list> words,
                                             std::unique_ptr<command> action, int line) {
  return make_for_or_select(CK_SELECT, std::move(name), std::move(words), std::move(action), line);
}

std::unique_ptr<word_list> make_arith_for_expr(std::string_view text) {
  if (text.empty())
    return nullptr;
  // The word copies the text, so the caller's view may refer to a string that dies before the word
  // does.
  auto w = make_word(text);
  w->flags |= WF_ARITH_WORD;
  return make_word_list(std::move(w), nullptr);
}

// Cuts the text at semicolons. "i=0; i<3; i++" gives pieces at 0 to 3, 5 to 8 and 10 to 13, and
// the third ends at the end of the text, so nexp is 3. ";;" also counts three, all of them empty.
// exprs is only read, and is released on return.
std::unique_ptr<command> make_arith_for_command(std::unique_ptr<word_list> exprs,
                                                std::unique_ptr<command> action, int line) {
  const std::string text = exprs && exprs->word ? exprs->word->text : std::string();
  std::unique_ptr<word_list> init, test, step;
  int nexp = 0;
  std::size_t start = 0;
  for (;;) {
    // Blanks in front of an expression are dropped, so one made of blanks alone counts as empty;
    // blanks behind it stay.
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
      start++;
    std::size_t i = skip_to_delim(text, start, ";", SKIP_NO_LONGJMP);
    std::string_view piece;
    if (i > start)
      piece = std::string_view(text).substr(start, i - start);
    switch (nexp) {
    case 0:
      init = make_arith_for_expr(piece);
      break;
    case 1:
      test = make_arith_for_expr(piece);
      break;
    case 2:
      step = make_arith_for_expr(piece);
      break;
    }
    // Counts pieces past the third too, though no case stores them: "a;b;c;d" reaches 4 and gets
    // the unexpected-semicolon message, while "i=0" stops at 1 and gets the other.
    nexp++;
    if (i >= text.size())
      break;
    start = i + 1;
  }

  if (nexp != 3) {
    if (nexp < 3)
      parser_error(line, "%s", _("syntax error: arithmetic expression required"));
    else
      parser_error(line, "%s", _("syntax error: `;' unexpected"));
    parser_error(line, _("syntax error: `((%s))'"), text.c_str());
    last_command_exit_value = 2;
    return nullptr;
  }

  auto r = std::make_unique<arith_for_record>();
  r->line = line;
  // An omitted expression becomes the constant 1. For the test this means true, which makes for
  // ((;;)) loop until something breaks out; as init or step it has no effect.
  r->init = init ? std::move(init) : make_arith_for_expr("1");
  r->test = test ? std::move(test) : make_arith_for_expr("1");
  r->step = step ? std::move(step) : make_arith_for_expr("1");
  r->action = std::move(action);
  return make_command(CK_ARITH_FOR, std::move(r));
}

std::unique_ptr<command> make_group_command(std::unique_ptr<command> body) {
  auto r = std::make_unique<group_record>();
  r->body = std::move(body);
  return make_command(CK_GROUP, std::move(r));
}

std::unique_ptr<command> make_case_command(std::unique_ptr<word_desc> subject,
                                           std::unique_ptr<pattern_list> clauses, int line) {
  auto r = std::make_unique<case_record>();
  r->line = line;
  r->subject = std::move(subject);
  // The order matters because a case command runs the first clause that matches. The reversal
  // belongs here, when the list is complete, and must happen once.
  clauses = list_reverse(std::move(clauses));
  r->clauses = std::move(clauses);
  return make_command(CK_CASE, std::move(r));
}

// Makes one clause of a case command with an empty next link; the patterns are the alternatives
// written between bars.
std::unique_ptr<pattern_list> make_pattern_list(std::unique_ptr<word_list> patterns,
                                                std::unique_ptr<command> action) {
  auto p = std::make_unique<pattern_list>();
  patterns = list_reverse(std::move(patterns));
  p->patterns = std::move(patterns);
  p->action = std::move(action);
  return p;
}

// The parts are stored without a test, so a missing else is a null else_part.
std::unique_ptr<command> make_if_command(std::unique_ptr<command> test,
                                         std::unique_ptr<command> then_part,
                                         std::unique_ptr<command> else_part) {
  auto r = std::make_unique<if_record>();
  r->test = std::move(test);
  r->then_part = std::move(then_part);
  r->else_part = std::move(else_part);
  return make_command(CK_IF, std::move(r));
}

std::unique_ptr<command> make_while_command(std::unique_ptr<command> test,
                                            std::unique_ptr<command> action) {
  return make_until_or_while(CK_WHILE, std::move(test), std::move(action));
}

std::unique_ptr<command> make_until_command(std::unique_ptr<command> test,
                                            std::unique_ptr<command> action) {
  return make_until_or_while(CK_UNTIL, std::move(test), std::move(action));
}

// Fills the node directly instead of calling make_command. The line is the parser's current one,
// read at the moment of the call, so it is where parsing has got to.
std::unique_ptr<command> make_arith_command(std::unique_ptr<word_list> expression) {
  auto c = std::make_unique<command>();
  c->kind = CK_ARITH;
  auto r = std::make_unique<arith_record>();
  r->line = line_number;
  r->expression = std::move(expression);
  c->value.Arith = r.release();
  return c;
}

// Operators and operands share this node type: a term keeps its word in op and has no children, a
// unary node uses left alone, and && and || nodes have a null op.
std::unique_ptr<cond_node> make_cond_node(int kind, std::unique_ptr<word_desc> op,
                                          std::unique_ptr<cond_node> left,
                                          std::unique_ptr<cond_node> right) {
  auto n = std::make_unique<cond_node>();
  n->kind = kind;
  n->line = line_number;
  n->op = std::move(op);
  n->left = std::move(left);
  n->right = std::move(right);
  return n;
}

std::unique_ptr<command> make_cond_command(std::unique_ptr<cond_node> root) {
  auto c = std::make_unique<command>();
  c->kind = CK_COND;
  c->line = root ? root->line : 0;
  c->value.Cond = root.release();
  return c;
}

// The line is taken when the node is made, that is at the first element, so a command continued
// over several lines keeps its starting line.
std::unique_ptr<command> make_bare_simple_command() {
  auto c = std::make_unique<command>();
  c->kind = CK_SIMPLE;
  auto r = std::make_unique<simple_record>();
  r->line = line_number;
  c->value.Simple = r.release();
  return c;
}

void add_simple_command_word(simple_record *s, std::unique_ptr<word_desc> word) {
  // The new cell goes in front of the list in place; its links are taken over as raw pointers,
  // so that none is tested for a record to release.
  auto *cell = new word_list;
  cell->word.reset(word.release());
  cell->next.reset(s->words.release());
  s->words.reset(cell);
  // Once a word has been added the command is no longer made of redirections alone.
  parser_state &= ~PS_REDIR_LIST;
}

// PS_REDIR_LIST is raised for each new command and dropped by the first word, so it stays set just
// while the command holds no word. A cmd passed in must be a simple command, since its slot is
// read without looking at kind.
std::unique_ptr<command> make_simple_command(element elem, std::unique_ptr<command> cmd) {
  if (!cmd) {
    cmd = make_bare_simple_command();
    parser_state |= PS_REDIR_LIST;
  }
  simple_record *s = cmd->value.Simple;
  if (elem.word) {
    add_simple_command_word(s, std::move(elem.word));
  } else if (elem.redirect) {
    // elem.redirect may be a whole list: its last link is found and joined to the redirections
    // already there, so the new ones stand in front as a block.
    redirect *last = elem.redirect.get();
    while (last->next)
      last = last->next.get();
    last->next = std::move(s->redirects);
    s->redirects = std::move(elem.redirect);
  }
  return cmd;
}

// Puts the lists in reading order: for "echo a b" the words arrive as b, a, echo. A second call
// would turn them round again, so it belongs at the end of the command and nowhere else. The
// command stays in the caller's hands.
void clean_simple_command_in_place(command &cmd) {
  if (cmd.kind != CK_SIMPLE)
    command_error("clean_simple_command", CE_BAD_TYPE, cmd.kind, 0);
  simple_record *s = cmd.value.Simple;
  s->words = list_reverse(std::move(s->words));
  s->redirects = list_reverse(std::move(s->redirects));
  // A command of redirections alone still has the flag set here; it must not carry over to what is
  // parsed next.
  parser_state &= ~PS_REDIR_LIST;
}

std::unique_ptr<command> clean_simple_command(std::unique_ptr<command> cmd) {
  clean_simple_command_in_place(*cmd);
  return cmd;
}

// name must not be null, since its text is the key for the binding. A null body is accepted and
// just gets no line.
std::unique_ptr<command> make_function_def(std::unique_ptr<word_desc> name,
                                           std::unique_ptr<command> body, int line, int body_line) {
  auto r = std::make_unique<function_def>();
  r->line = line;
  if (body)
    body->line = body_line;
  r->name = std::move(name);
  r->body = std::move(body);

  // Element 0 of this array is taken as the file being read. If the variable is missing, not an
  // array or empty, defining_file is left as constructed.
  shell_variable *v = find_variable("YOSK_SOURCE");
  if (v && array_p(v)) {
    array *a = array_cell(v);
    if (a && !array_empty(a)) {
      if (const std::string *file = array_reference(a, 0))
        r->defining_file = *file;
    }
  }

  // Comes after the lines, body and file are filled in, so the binding sees a complete record, and
  // before make_command, which takes the record away from r.
  bind_function_def(r->name->text, r.get());
  return make_command(CK_FUNCTION_DEF, std::move(r));
}

std::unique_ptr<command> make_subshell_command(std::unique_ptr<command> body) {
  auto r = std::make_unique<subshell_record>();
  r->body = std::move(body);
  return make_command(CK_SUBSHELL, std::move(r));
}

// The name is copied into the record, so the view need only last for the call.
std::unique_ptr<command> make_coproc_command(std::string_view name, std::unique_ptr<command> body) {
  auto r = std::make_unique<coproc_record>();
  r->name.assign(name);
  r->body = std::move(body);
  return make_command(CK_COPROC, std::move(r));
}

// For "a; b & c", list is (a ; b) and second is c, and the result is a ; (b & c), still under the
// same top node. With "a && b & c" the top is no semicolon, so the whole list is joined: (a && b)
// & c. list must not be null.
std::unique_ptr<command> connect_async_list(std::unique_ptr<command> list,
                                            std::unique_ptr<command> second, int connector) {
  auto plain_semicolon = [](const command *c) {
    // A list marked CF_WANT_SUBSHELL is a unit of its own and is not opened up. The leading null
    // test lets the walk below stop at a missing second command.
    return c && c->kind == CK_CONNECTION && c->value.Connection->connector == ';' &&
           !(c->flags & CF_WANT_SUBSHELL);
  };
  if (list->kind != CK_CONNECTION || !list->value.Connection->second ||
      !plain_semicolon(list.get()))
    return command_connect(std::move(list), std::move(second), connector);

  connection *t = list->value.Connection;
  // Follows the right-hand side down, since in a right-nested chain the last command sits in the
  // deepest second.
  while (plain_semicolon(t->second.get()))
    t = t->second->value.Connection;
  t->second = command_connect(std::move(t->second), std::move(second), connector);
  return list;
}

// The instruction settles the open flags, and for a duplication whose word ends in '-' it is
// itself replaced by the matching move instruction.
std::unique_ptr<redirect> make_redirection(redirect_operand source, int instruction,
                                           redirect_operand target, int redir_flags) {
  auto r = std::make_unique<redirect>();
  r->source = std::move(source);
  r->target = std::move(target);
  r->instruction = instruction;
  r->redir_flags = redir_flags;

  switch (instruction) {
  case RI_OUTPUT:
  // Same open flags as a plain output redirection; the difference survives only in the stored
  // instruction.
  case RI_OUTPUT_FORCE:
  case RI_ERR_AND_OUT:
    r->open_flags = O_TRUNC | O_WRONLY | O_CREAT;
    break;
  case RI_APPEND:
  case RI_APPEND_ERR_AND_OUT:
    r->open_flags = O_APPEND | O_WRONLY | O_CREAT;
    break;
  case RI_INPUT:
  case RI_INPUT_NULL:
    r->open_flags = O_RDONLY;
    break;
  case RI_INPUT_OUTPUT:
    // Creates the file if needed but does not truncate it, so <> keeps what is there.
    r->open_flags = O_RDWR | O_CREAT;
    break;
  case RI_DUP_INPUT_WORD:
  case RI_DUP_OUTPUT_WORD: {
    word_desc *w = r->target.filename.get();
    // A trailing '-' asks for the source to be closed after the duplication. In 3>&5- the word
    // "5-" becomes the number 5 with RI_MOVE_OUTPUT; in 3>&$fd- it becomes "$fd" with
    // RI_MOVE_OUTPUT_WORD, to be expanded later.
    if (w && !w->text.empty() && w->text.back() == '-') {
      w->text.pop_back();
      const bool input = instruction == RI_DUP_INPUT_WORD;
      int n;
      if (decimal_int(w->text, &n)) {
        // This replaces the operand that owns w, so the digits must have been read before and w
        // must not be used after it.
        r->target = redirect_operand(n);
        r->instruction = input ? RI_MOVE_INPUT : RI_MOVE_OUTPUT;
      } else {
        r->instruction = input ? RI_MOVE_INPUT_WORD : RI_MOVE_OUTPUT_WORD;
      }
    }
    break;
  }
  // Valid instructions that need no open flags here. They are listed so that the default branch
  // catches only values outside the set.
  case RI_HEREDOC:
  case RI_HEREDOC_STRIP:
  case RI_HERESTRING:
  case RI_DUP_INPUT:
  case RI_DUP_OUTPUT:
  case RI_CLOSE:
  case RI_MOVE_INPUT:
  case RI_MOVE_OUTPUT:
  case RI_MOVE_INPUT_WORD:
  case RI_MOVE_OUTPUT_WORD:
    break;
  default:
    programming_error(_("make_redirection: redirection instruction `%d' out of range"),
                      instruction);
  }
  return r;
}

// The target word plays two parts: on entry it holds the delimiter, on return the body. The
// delimiter is therefore worked out first and kept in heredoc_delimiter. With any other
// instruction the redirection is left as it was.
void make_here_document(redirect *temp, int line) {
  if (temp->instruction != RI_HEREDOC && temp->instruction != RI_HEREDOC_STRIP) {
    internal_error(_("make_here_document: bad instruction type %d"), temp->instruction);
    return;
  }
  const bool strip = temp->instruction == RI_HEREDOC_STRIP;
  word_desc *word = temp->target.filename.get();
  std::string delimiter = string_quote_removal(word->text, 0);
  // A quoted delimiter makes the body literal, so a backslash before a newline must then stay;
  // otherwise the reader joins such lines.
  const int remove_quoted_newline = !(word->flags & WF_QUOTED);

  std::string document;
  for (;;) {
    const std::string *full_line = read_secondary_line(remove_quoted_newline);
    if (!full_line) {
      // End of input is a warning, not an error: the lines read so far become the body.
      internal_warning(_("here-document at line %d delimited by end-of-file (wanted `%s')"), line,
                       delimiter.c_str());
      break;
    }
    line_number++;
    if (echo_input_at_read)
      std::fputs(full_line->c_str(), stderr);

    std::string_view l = *full_line;
    if (strip && !l.empty()) {
      // Tested before the tabs go, so that a delimiter which itself begins with a tab can still
      // match. The usual "\tEOF\n" fails here, becomes "EOF\n" below and matches in the second
      // test.
      if (l.size() == delimiter.size() + 1 && l.compare(0, delimiter.size(), delimiter) == 0 &&
          l.back() == '\n')
        break;
      // Only tabs are removed; a line indented with spaces keeps them and cannot end the document.
      while (!l.empty() && l.front() == '\t')
        l.remove_prefix(1);
    }
    if (l.empty())
      continue;
    // The line must be the delimiter and a newline exactly, so "EOF \n" or "EOFX\n" is body text.
    if (l.size() == delimiter.size() + 1 && l.compare(0, delimiter.size(), delimiter) == 0 &&
        l.back() == '\n')
      break;
    document.append(l);
  }

  word->text = std::move(document);
  temp->heredoc_delimiter = std::move(delimiter);
}
