// The arithmetic evaluator: a recursive-descent parser that computes while it parses. Each
// nesting level (a variable's value, a subscript) keeps its parser state on a small stack.
#include "expr.h"

#include <cctype>
#include <cstring>
#include <libintl.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrayfunc.h"
#include "builtins/common.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "quit.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "variables.h"

#define _(s) gettext(s)

namespace {

inline constexpr int ATOK_EQUAL = 1;
inline constexpr int ATOK_NOT_EQUAL = 2;
inline constexpr int ATOK_LESS_EQUAL = 3;
inline constexpr int ATOK_GREATER_EQUAL = 4;
inline constexpr int ATOK_NAME = 5;
inline constexpr int ATOK_NUMBER = 6;
inline constexpr int ATOK_AND_AND = 7;
inline constexpr int ATOK_OR_OR = 8;
inline constexpr int ATOK_SHIFT_LEFT = 9;
inline constexpr int ATOK_SHIFT_RIGHT = 10;
inline constexpr int ATOK_OP_ASSIGN = 11;
inline constexpr int ATOK_CONDITIONAL = 12;
inline constexpr int ATOK_POWER = 13;
inline constexpr int ATOK_PRE_INCREMENT = 14;
inline constexpr int ATOK_PRE_DECREMENT = 15;
inline constexpr int ATOK_POST_INCREMENT = 16;
inline constexpr int ATOK_POST_DECREMENT = 17;

inline constexpr int MAX_EXPR_RECURSION_LEVEL = 1024;
// Parentheses, unary operators and right-associative chains recurse in the parser itself;
// this bounds that recursion (summed over all levels) so no input can exhaust the stack.
inline constexpr int MAX_EXPR_NESTING = 2048;

inline constexpr std::int64_t INTMAX_MIN_VALUE = INT64_MIN;

// How an evaluation error leaves the parser for the catch in evalexp; never escapes it.
struct expr_error {};

// Names are views into the text of the level that scanned them, which stays put until that
// level ends (see level_texts), so the state copies as plain data.
struct lvalue {
  std::string_view tokstr;
  std::int64_t tokval = -1;
  shell_variable *tokvar = nullptr;
  std::int64_t ind = -1;
};

void init_lvalue(lvalue &lv) {
  lv.tokstr = {};
  lv.tokvar = nullptr;
  lv.tokval = -1;
  lv.ind = -1;
}

constexpr std::size_t NO_POS = std::string::npos;

// The evaluator's state. An expression or name without data is the null one; a name token is
// never empty.
struct expr_state {
  int curtok = 0;
  int lasttok = 0;
  std::string_view expression;
  std::size_t tp = 0;
  std::size_t lasttp = NO_POS;
  std::int64_t tokval = 0;
  std::string_view tokstr;
  int noeval = 0;
  lvalue curlval;
};

// The state of the level being parsed.
expr_state es;
// The operator of the last compound-assignment token.
int assigntok = 0;

// Saved levels; the vector keeps its capacity so nested evaluations do not allocate.
std::vector<expr_state> expr_stack;
// A level's copy of its text: the characters have their own allocation, so views into them
// survive the vector's growth, and it is kept for the next evaluation at that depth.
struct level_text {
  std::unique_ptr<char[]> chars;
  std::size_t capacity = 0;
};
// The text of each level by depth, copied in when the level starts: a variable whose value is
// being evaluated may be assigned meanwhile.
std::vector<level_text> level_texts;
// Texts longer than this give their storage back when their level ends.
constexpr std::size_t KEPT_TEXT_CAPACITY = 1024;
// Parser recursion in progress, summed over all levels.
int expr_nesting = 0;

class nesting_guard {
public:
  nesting_guard();
  ~nesting_guard() { expr_nesting--; }
  nesting_guard(const nesting_guard &) = delete;
  nesting_guard &operator=(const nesting_guard &) = delete;
};

// Unsigned arithmetic: overflow wraps around instead of being undefined.
std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t wrap_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t wrap_mul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
std::int64_t wrap_neg(std::int64_t a) { return wrap_sub(0, a); }
std::int64_t shift_left(std::int64_t a, std::int64_t n) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << (n & 63));
}
std::int64_t shift_right(std::int64_t a, std::int64_t n) { return a >> (n & 63); }

std::int64_t ipow(std::int64_t base, std::int64_t exp) {
  std::int64_t result = 1;
  while (exp) {
    if (exp & 1)
      result = wrap_mul(result, base);
    exp >>= 1;
    base = wrap_mul(base, base);
  }
  return result;
}

// Division and remainder with the two cases C leaves undefined defined: the most negative
// value divided by -1 is itself, and its remainder is 0.
std::int64_t do_divide(int op, std::int64_t a, std::int64_t b) {
  if (a == INTMAX_MIN_VALUE && b == -1)
    return op == '%' ? 0 : a;
  return op == '%' ? a % b : a / b;
}

// Most characters are above the space, so one comparison settles them.
bool cr_whitespace(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\n');
}
// ASCII is decided here; other bytes follow the locale's character classes.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool legal_variable_starter(char c) {
  if (static_cast<unsigned char>(c) < 0x80)
    return ascii_letter(c) || c == '_';
  return std::isalpha(static_cast<unsigned char>(c));
}
bool legal_variable_char(char c) {
  if (static_cast<unsigned char>(c) < 0x80)
    return ascii_letter(c) || ascii_digit(c) || c == '_';
  return std::isalnum(static_cast<unsigned char>(c));
}

// The position of the next character that is not a space or a tab, from p.
std::size_t skip_spaces(std::string_view e, std::size_t p) {
  while (p < e.size() && (e[p] == ' ' || e[p] == '\t'))
    p++;
  return p;
}

// The position of the next character that is not a space, a tab or a newline, from p.
std::size_t skip_blanks(std::string_view e, std::size_t p) {
  while (p < e.size() && cr_whitespace(e[p]))
    p++;
  return p;
}

[[noreturn]] void evalerror(const char *msg) {
  const char *name = this_command_name ? this_command_name : "";
  std::string expr;
  std::string token;
  if (es.expression.data()) {
    std::string_view e = es.expression;
    expr = e.substr(skip_spaces(e, 0));
    if (es.lasttp != NO_POS && es.lasttp < e.size())
      token = e.substr(es.lasttp);
  }
  internal_error(_("%s%s%s: %s (error token is \"%s\")"), name, *name ? ": " : "", expr.c_str(),
                 msg, token.c_str());
  throw expr_error();
}

nesting_guard::nesting_guard() {
  if (++expr_nesting > MAX_EXPR_NESTING) {
    expr_nesting--;
    evalerror(_("expression recursion level exceeded"));
  }
}

void pushexp() {
  if (static_cast<int>(expr_stack.size()) >= MAX_EXPR_RECURSION_LEVEL)
    evalerror(_("expression recursion level exceeded"));
  expr_stack.push_back(es);
  es = expr_state{};
  es.noeval = expr_stack.back().noeval;
}

void popexp() {
  es = expr_stack.back();
  expr_stack.pop_back();
}

void expr_unwind() {
  expr_stack.clear();
  es = expr_state{};
}

void expr_bind_variable(std::string_view lhs, std::string_view rhs) {
  shell_variable *v = bind_int_variable(lhs, rhs);
  if (v && (readonly_p(v) || noassign_p(v)))
    throw expr_error();
  stupidly_hack_special_variables(lhs);
}

void expr_bind_array_element(std::string_view tok, std::int64_t ind, std::string_view rhs) {
  std::string name = array_variable_name(tok, nullptr, nullptr).value_or(std::string());
  name += '[';
  name += std::to_string(static_cast<std::uint64_t>(ind));
  name += ']';
  expr_bind_variable(name, rhs);
}

std::int64_t subexpr(std::string_view expr);

// Most variables hold a plain decimal number, written by an earlier assignment: such a value
// needs no parser level of its own. Anything else (leading zeros, blanks, operators, more
// digits than certainly fit) goes through the parser.
bool plain_decimal(std::string_view s, std::int64_t *result) {
  const char *p = s.data();
  const char *const end = p + s.size();
  const bool negative = p != end && *p == '-';
  p += negative;
  std::int64_t v;
  if ((p != end && *p == '0' && end - p > 1) || !short_digits_value(p, end, &v))
    return false;
  if (static_cast<int>(expr_stack.size()) >= MAX_EXPR_RECURSION_LEVEL)
    return false;
  *result = negative ? -v : v;
  return true;
}

// The value of an operand: a plain number directly, anything else through a parser level of
// its own. NULL or empty is 0.
std::int64_t value_of_text(const std::string *value) {
  std::int64_t tval = 0;
  if (value && !value->empty() && !plain_decimal(*value, &tval))
    tval = subexpr(*value);
  return tval;
}

std::int64_t expr_streval(std::string_view tok, bool subscripted, lvalue *lv) {
  if (es.noeval)
    return 0;
  shell_variable *v = subscripted ? array_variable_part(tok, nullptr, nullptr) : find_variable(tok);
  if ((v == nullptr || invisible_p(v)) && unbound_vars_is_error) {
    std::string name(tok);
    if (subscripted)
      name = array_variable_name(tok, nullptr, nullptr).value_or(name);
    last_command_exit_value = 1;
    err_unboundvar(name.c_str());
    if (interactive_shell) {
      expr_unwind();
      top_level_cleanup();
      jump_to_top_level(TL_DROP_COMMAND);
    }
    jump_to_top_level(TL_END_INPUT);
  }
  std::int64_t ind = -1;
  std::int64_t tval;
  if (subscripted) {
    std::optional<std::string> value = get_array_value(tok, 0, nullptr, &ind);
    tval = value_of_text(value ? &*value : nullptr);
  } else {
    // The level copies a value it parses, so the variable may change while it runs.
    tval = value_of_text(v ? get_variable_value(v) : nullptr);
  }
  if (lv) {
    lv->tokstr = tok;
    lv->tokval = tval;
    lv->tokvar = v;
    lv->ind = subscripted ? ind : -1;
  }
  return tval;
}

// Numbers: decimal, 0x hexadecimal, leading-0 octal, and base#digits for bases 2 to 64.
std::int64_t strlong(std::string_view num) {
  std::uint64_t val = 0;
  std::uint64_t base = 10;
  bool prefixed = false;
  std::size_t i = 0;
  if (num.size() > 1 && num[0] == '0') {
    if (num[1] == 'x' || num[1] == 'X') {
      base = 16;
      i = 2;
    } else {
      base = 8;
      i = 1;
    }
    prefixed = true;
  }
  for (; i < num.size(); i++) {
    char c = num[i];
    if (c == '#') {
      if (prefixed)
        evalerror(_("invalid number"));
      if (val < 2 || val > 64)
        evalerror(_("invalid arithmetic base"));
      base = val;
      val = 0;
      prefixed = true;
      continue;
    }
    std::uint64_t digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
      digit = base <= 36 ? c - 'A' + 10 : c - 'A' + 36;
    else if (c == '@')
      digit = 62;
    else if (c == '_')
      digit = 63;
    else
      digit = 64;
    if (digit >= base)
      evalerror(_("value too great for base"));
    val = val * base + digit;
  }
  return static_cast<std::int64_t>(val);
}

bool is_arith_operator_char(char c) {
  switch (c) {
  case '!':
  case '%':
  case '&':
  case '(':
  case ')':
  case '*':
  case '+':
  case ',':
  case '-':
  case '/':
  case ':':
  case '<':
  case '=':
  case '>':
  case '?':
  case '^':
  case '|':
  case '~':
    return true;
  default:
    return false;
  }
}

// A token after which an operand is wanted.
bool operator_token(int tok) {
  if (tok == 0)
    return true;
  if ((tok >= ATOK_EQUAL && tok <= ATOK_GREATER_EQUAL) ||
      (tok >= ATOK_AND_AND && tok <= ATOK_POST_DECREMENT))
    return true;
  return tok < 256 && is_arith_operator_char(static_cast<char>(tok));
}

void readtok();

// The token after the current one, scanned without consuming it and with nothing evaluated.
[[gnu::noinline]] int peektok() {
  expr_state saved = es;
  int saved_assigntok = assigntok;
  es.noeval = 1;
  readtok();
  int tok = es.curtok;
  es = saved;
  assigntok = saved_assigntok;
  return tok;
}

// Whether the token after a name is a plain "=", so that the name is assigned, not read. An
// operator character or the end can neither fail nor change anything, so it is decided from
// the text; anything else is scanned in full, with whatever error that finds.
bool assignment_follows(std::size_t p) {
  std::string_view e = es.expression;
  p = skip_blanks(e, p);
  if (p >= e.size())
    return false;
  if (is_arith_operator_char(e[p]))
    return e[p] == '=' && (p + 1 >= e.size() || e[p + 1] != '=');
  return peektok() == '=';
}

// A name token from start, with its subscript, read when it is not being assigned; cp is past
// its first character. Returns where the token ends.
[[gnu::noinline]] std::size_t read_name(std::size_t start, std::size_t cp) {
  std::string_view e = es.expression;
  while (cp < e.size() && legal_variable_char(e[cp]))
    cp++;
  bool subscripted = false;
  if (cp < e.size() && e[cp] == '[') {
    std::size_t close = skipsubscript(e, cp, 0);
    if (close >= e.size() || e[close] != ']')
      evalerror(yosk_badsub_errmsg);
    cp = close + 1;
    subscripted = true;
  }
  // Whatever named the previous name token is stale once that text goes.
  init_lvalue(es.curlval);
  es.tokstr = e.substr(start, cp - start);
  es.tp = cp;
  nesting_guard guard;
  bool assigned = assignment_follows(cp);
  if (es.lasttok == ATOK_PRE_INCREMENT || es.lasttok == ATOK_PRE_DECREMENT || !assigned)
    es.tokval = expr_streval(es.tokstr, subscripted, &es.curlval);
  else
    es.tokval = 0;
  return cp;
}

// "++" or "--" at cp - 1 that does not follow a name: the pre form when a name comes next
// (blanks between allowed), else only the first character.
int pre_incdec(std::string_view e, std::size_t &cp, char c) {
  std::size_t xp = skip_blanks(e, cp + 1);
  if (xp < e.size() && legal_variable_starter(e[xp])) {
    cp++;
    return c == '-' ? ATOK_PRE_DECREMENT : ATOK_PRE_INCREMENT;
  }
  return c;
}

void readtok() {
  std::string_view e = es.expression;
  std::size_t cp = skip_blanks(e, es.tp);
  if (cp >= e.size()) {
    es.lasttok = es.curtok;
    es.curtok = 0;
    es.tp = cp;
    return;
  }
  es.lasttp = cp;
  std::size_t start = cp;
  char c = e[cp++];
  int tok;
  if (legal_variable_starter(c)) {
    cp = read_name(start, cp);
    tok = ATOK_NAME;
  } else if (ascii_digit(c)) {
    while (cp < e.size() && (std::isalnum(static_cast<unsigned char>(e[cp])) || e[cp] == '#' ||
                             e[cp] == '@' || e[cp] == '_'))
      cp++;
    es.tokval = strlong(e.substr(start, cp - start));
    tok = ATOK_NUMBER;
  } else {
    // Two-character operators first, then the operator characters on their own.
    const char c1 = cp < e.size() ? e[cp] : '\0';
    tok = c;
    switch (c) {
    case '=':
    case '!':
      if (c1 == '=') {
        tok = c == '=' ? ATOK_EQUAL : ATOK_NOT_EQUAL;
        cp++;
      }
      break;
    case '<':
    case '>':
      if (c1 == '=') {
        tok = c == '<' ? ATOK_LESS_EQUAL : ATOK_GREATER_EQUAL;
        cp++;
      } else if (c1 == c) {
        tok = c == '<' ? ATOK_SHIFT_LEFT : ATOK_SHIFT_RIGHT;
        cp++;
        if (cp < e.size() && e[cp] == '=') {
          assigntok = tok;
          tok = ATOK_OP_ASSIGN;
          cp++;
        }
      }
      break;
    case '&':
    case '|':
    case '*':
      if (c1 == c) {
        tok = c == '&' ? ATOK_AND_AND : c == '|' ? ATOK_OR_OR : ATOK_POWER;
        cp++;
      } else if (c1 == '=') {
        assigntok = c;
        tok = ATOK_OP_ASSIGN;
        cp++;
      }
      break;
    case '-':
    case '+':
      if (c1 == c) {
        if (es.curtok == ATOK_NAME) {
          tok = c == '-' ? ATOK_POST_DECREMENT : ATOK_POST_INCREMENT;
          cp++;
        } else {
          tok = pre_incdec(e, cp, c);
        }
      } else if (c1 == '=') {
        assigntok = c;
        tok = ATOK_OP_ASSIGN;
        cp++;
      }
      break;
    case '/':
    case '%':
    case '^':
      if (c1 == '=') {
        assigntok = c;
        tok = ATOK_OP_ASSIGN;
        cp++;
      }
      break;
    case '(':
    case ')':
    case ',':
    case ':':
    case '?':
    case '~':
      break;
    default:
      if (operator_token(es.curtok))
        evalerror(_("syntax error: operand expected"));
      evalerror(_("syntax error: invalid arithmetic operator"));
    }
  }
  es.lasttok = es.curtok;
  es.curtok = tok;
  if (tok != ATOK_NAME)
    es.tp = cp;
}

std::int64_t expcomma();
std::int64_t expassign();
std::int64_t expcond();
std::int64_t exp1();

// Stores the result of an increment or decrement in the variable its name token found.
void store_incdec(std::int64_t value) {
  std::string text = std::to_string(value);
  if (es.curlval.ind != -1 && !es.curlval.tokstr.empty())
    expr_bind_array_element(es.curlval.tokstr, es.curlval.ind, text);
  else if (!es.tokstr.empty())
    expr_bind_variable(es.tokstr, text);
}

// "++" or "--" before a name.
[[gnu::noinline]] std::int64_t pre_increment() {
  int stok = es.curtok;
  es.lasttok = stok;
  readtok();
  if (es.curtok != ATOK_NAME)
    evalerror(_("identifier expected after pre-increment or pre-decrement"));
  std::int64_t val = stok == ATOK_PRE_INCREMENT ? wrap_add(es.tokval, 1) : wrap_sub(es.tokval, 1);
  if (es.noeval == 0)
    store_incdec(val);
  es.curtok = ATOK_NUMBER;
  readtok();
  return val;
}

// A parenthesized expression.
[[gnu::noinline]] std::int64_t parenthesized() {
  nesting_guard guard;
  readtok();
  std::int64_t val = expcomma();
  if (es.curtok != ')')
    evalerror(_("missing `)'"));
  readtok();
  return val;
}

std::int64_t exp0() {
  if (es.curtok == ATOK_PRE_INCREMENT || es.curtok == ATOK_PRE_DECREMENT)
    return pre_increment();
  if (es.curtok == '(')
    return parenthesized();
  if (es.curtok != ATOK_NUMBER && es.curtok != ATOK_NAME)
    evalerror(_("syntax error: operand expected"));
  const std::int64_t val = es.tokval;
  if (es.curtok == ATOK_NAME) {
    // After a name, "++" and "--" are always the post forms, so the text alone tells; the
    // token is taken as the scanner would take it. Any other token is scanned below.
    std::string_view e = es.expression;
    std::size_t p = skip_blanks(e, es.tp);
    if (p + 1 < e.size() && (e[p] == '+' || e[p] == '-') && e[p + 1] == e[p]) {
      es.lasttp = p;
      es.tp = p + 2;
      es.lasttok = ATOK_NAME;
      std::int64_t v2 = e[p] == '+' ? wrap_add(val, 1) : wrap_sub(val, 1);
      if (es.noeval == 0)
        store_incdec(v2);
      es.curtok = ATOK_NUMBER;
    }
  }
  readtok();
  return val;
}

// A prefix operator and its operand. Kept apart from exp1, like the other rarer paths below,
// so that the common path through the levels stays a short one.
[[gnu::noinline]] std::int64_t prefix_operator(int op) {
  nesting_guard guard;
  readtok();
  std::int64_t val = exp1();
  switch (op) {
  case '!':
    val = val == 0;
    break;
  case '~':
    val = ~val;
    break;
  case '-':
    val = wrap_neg(val);
    break;
  default:
    break;
  }
  es.lasttok = ATOK_NUMBER;
  return val;
}

std::int64_t exp1() {
  int op = es.curtok;
  if (op == '!' || op == '~' || op == '-' || op == '+')
    return prefix_operator(op);
  return exp0();
}

std::int64_t exppower();

// The "**" operators after the base val1.
[[gnu::noinline]] std::int64_t power_operators(std::int64_t val1) {
  while (es.curtok == ATOK_POWER) {
    nesting_guard guard;
    readtok();
    std::int64_t val2 = exppower();
    es.lasttok = ATOK_NUMBER;
    if (val2 == 0)
      return 1;
    if (val2 < 0)
      evalerror(_("exponent less than 0"));
    val1 = ipow(val1, val2);
  }
  return val1;
}

std::int64_t exppower() {
  std::int64_t val1 = exp1();
  if (es.curtok != ATOK_POWER)
    return val1;
  return power_operators(val1);
}

// The left-associative binary operators, loosest first: "||", "&&", "|", "^", "&", "==" and
// "!=", the comparisons, the shifts, "+" and "-", "*" "/" and "%". 0 for any other token.
int binary_precedence(int tok) {
  switch (tok) {
  case ATOK_OR_OR:
    return 1;
  case ATOK_AND_AND:
    return 2;
  case '|':
    return 3;
  case '^':
    return 4;
  case '&':
    return 5;
  case ATOK_EQUAL:
  case ATOK_NOT_EQUAL:
    return 6;
  case ATOK_LESS_EQUAL:
  case ATOK_GREATER_EQUAL:
  case '<':
  case '>':
    return 7;
  case ATOK_SHIFT_LEFT:
  case ATOK_SHIFT_RIGHT:
    return 8;
  case '+':
  case '-':
    return 9;
  case '*':
  case '/':
  case '%':
    return 10;
  default:
    return 0;
  }
}

// The value of the binary operator op (a token code, which a compound assignment's operator
// also is) on a and b. A divisor of 0 has been dealt with. Inlined into the operator loop, whose
// every step it is.
[[gnu::always_inline]] inline std::int64_t binary_value(int op, std::int64_t a, std::int64_t b) {
  switch (op) {
  case ATOK_OR_OR:
    return a || b;
  case ATOK_AND_AND:
    return a && b;
  case '|':
    return a | b;
  case '^':
    return a ^ b;
  case '&':
    return a & b;
  case ATOK_EQUAL:
    return a == b;
  case ATOK_NOT_EQUAL:
    return a != b;
  case ATOK_LESS_EQUAL:
    return a <= b;
  case ATOK_GREATER_EQUAL:
    return a >= b;
  case '<':
    return a < b;
  case '>':
    return a > b;
  case ATOK_SHIFT_LEFT:
    return shift_left(a, b);
  case ATOK_SHIFT_RIGHT:
    return shift_right(a, b);
  case '+':
    return wrap_add(a, b);
  case '-':
    return wrap_sub(a, b);
  case '*':
    return wrap_mul(a, b);
  case '/':
  case '%':
    return do_divide(op, a, b);
  default:
    evalerror(_("bug: bad expassign token"));
  }
}

// The binary operators that bind at least as tightly as `minprec`, by precedence climbing: one
// call per precedence actually used rather than a function per level for every operand.
std::int64_t expbinary(int minprec) {
  std::int64_t val1 = exppower();
  for (;;) {
    const int op = es.curtok;
    const int prec = binary_precedence(op);
    if (prec == 0 || prec < minprec)
      return val1;
    // The right side of "&&" after 0 and of "||" after non-zero is parsed, not evaluated.
    const bool skip = (op == ATOK_AND_AND && val1 == 0) || (op == ATOK_OR_OR && val1 != 0);
    const std::size_t stp = es.tp;
    if (skip)
      es.noeval++;
    readtok();
    std::int64_t val2 = expbinary(prec + 1);
    if (skip)
      es.noeval--;
    if ((op == '/' || op == '%') && val2 == 0) {
      if (es.noeval == 0) {
        // The error token is the divisor's text.
        es.lasttp = skip_spaces(es.expression, stp);
        evalerror(_("division by 0"));
      }
      val2 = 1;
    }
    val1 = binary_value(op, val1, val2);
    es.lasttok = op == ATOK_OR_OR || op == ATOK_AND_AND ? op : ATOK_NUMBER;
  }
}

// The rest of a conditional after its condition cval, at the "?".
[[gnu::noinline]] std::int64_t conditional(std::int64_t cval) {
  nesting_guard guard;
  readtok();
  if (es.curtok == 0 || es.curtok == ':')
    evalerror(_("expression expected"));
  if (cval == 0)
    es.noeval++;
  std::int64_t val1 = expcomma();
  if (cval == 0)
    es.noeval--;
  if (es.curtok != ':')
    evalerror(_("`:' expected for conditional expression"));
  readtok();
  if (es.curtok == 0)
    evalerror(_("expression expected"));
  if (cval)
    es.noeval++;
  std::int64_t val2 = expcond();
  if (cval)
    es.noeval--;
  es.lasttok = ATOK_CONDITIONAL;
  return cval ? val1 : val2;
}

std::int64_t expcond() {
  std::int64_t cval = expbinary(1);
  if (es.curtok != '?')
    return cval;
  return conditional(cval);
}

// An assignment at its operator; value is what the left side evaluated to.
[[gnu::noinline]] std::int64_t assignment(std::int64_t value) {
  bool special = es.curtok == ATOK_OP_ASSIGN;
  if (es.lasttok != ATOK_NAME)
    evalerror(_("attempted assignment to non-variable"));
  int op = 0;
  std::int64_t lvalue = 0;
  if (special) {
    op = assigntok;
    lvalue = value;
  }
  std::string_view lhs = es.tokstr;
  std::int64_t lind = es.curlval.ind;
  nesting_guard guard;
  readtok();
  value = expassign();
  if (special) {
    if ((op == '/' || op == '%') && value == 0) {
      if (es.noeval == 0)
        evalerror(_("division by 0"));
      value = 1;
    }
    value = binary_value(op, lvalue, value);
  }
  if (es.noeval == 0) {
    std::string text = std::to_string(value);
    if (lind != -1)
      expr_bind_array_element(lhs, lind, text);
    else
      expr_bind_variable(lhs, text);
  }
  init_lvalue(es.curlval);
  es.tokstr = {};
  return value;
}

std::int64_t expassign() {
  std::int64_t value = expcond();
  if (es.curtok != '=' && es.curtok != ATOK_OP_ASSIGN)
    return value;
  return assignment(value);
}

std::int64_t expcomma() {
  std::int64_t value = expassign();
  while (es.curtok == ',') {
    readtok();
    value = expassign();
    es.lasttok = ATOK_NUMBER;
  }
  return value;
}

// An operand of a short expression: a name without a subscript, or a decimal number without
// leading zeros that certainly fits.
// Set only by short_operand_at.
struct short_operand {
  // Empty for a number.
  std::string_view name;
  std::int64_t number;
  // Where it starts: the error token of whatever reading the name reports.
  std::size_t start;
};

// Scans the operand at p into op and moves p past it and the blanks after it. False for
// anything the full scanner could read otherwise: a subscript, a number in another base or
// with letters after it, a byte outside ASCII.
bool short_operand_at(std::string_view e, std::size_t &p, short_operand &op) {
  const std::size_t start = op.start = p;
  if (p >= e.size())
    return false;
  const char c = e[p];
  if (ascii_letter(c) || c == '_') {
    while (++p < e.size() && (ascii_letter(e[p]) || ascii_digit(e[p]) || e[p] == '_'))
      ;
    if (p < e.size() && (e[p] == '[' || static_cast<unsigned char>(e[p]) >= 0x80))
      return false;
    op.name = e.substr(start, p - start);
    op.number = 0;
  } else if (ascii_digit(c)) {
    // Unsigned, so that the digits of a number too long for this path wrap harmlessly.
    std::uint64_t v = 0;
    for (; p < e.size() && ascii_digit(e[p]); p++)
      v = v * 10 + static_cast<unsigned>(e[p] - '0');
    if ((c == '0' && p - start > 1) || p - start > 18)
      return false;
    if (p < e.size() && (ascii_letter(e[p]) || e[p] == '#' || e[p] == '@' || e[p] == '_' ||
                         static_cast<unsigned char>(e[p]) >= 0x80))
      return false;
    op.name = {};
    op.number = static_cast<std::int64_t>(v);
  } else {
    return false;
  }
  p = skip_blanks(e, p);
  return true;
}

// The value of a short operand, a name read as the scanner reads it.
std::int64_t short_value(const short_operand &op) {
  if (op.name.empty())
    return op.number;
  es.lasttp = op.start;
  nesting_guard guard;
  return expr_streval(op.name, false, nullptr);
}

// What a short expression does with its operands.
enum short_form { SHORT_VALUE, SHORT_BINARY, SHORT_ASSIGN, SHORT_OP_ASSIGN, SHORT_POST, SHORT_PRE };

// The operator at p, after an operand of a short expression: its code (the operator character
// or its token code), what it makes of the expression, and its length. False for an operator
// a short expression does not take: a shift, a power, a logical operator, an unknown character.
[[gnu::always_inline]] inline bool short_operator_at(std::string_view e, std::size_t p, int &op,
                                                     short_form &form, std::size_t &len) {
  const char c = e[p];
  const char c1 = p + 1 < e.size() ? e[p + 1] : '\0';
  len = 1;
  form = SHORT_BINARY;
  op = c;
  switch (c) {
  case '+':
  case '-':
    if (c1 == c) {
      form = SHORT_POST;
      len = 2;
      return true;
    }
    [[fallthrough]];
  case '*':
  case '/':
  case '%':
  case '&':
  case '|':
  case '^':
    if (c1 == '=') {
      form = SHORT_OP_ASSIGN;
      len = 2;
    } else if (c1 == c && c != '^') {
      return false;
    }
    return true;
  case '<':
  case '>':
    if (c1 == c)
      return false;
    if (c1 == '=') {
      op = c == '<' ? ATOK_LESS_EQUAL : ATOK_GREATER_EQUAL;
      len = 2;
    }
    return true;
  case '=':
  case '!':
    if (c1 == '=') {
      op = c == '=' ? ATOK_EQUAL : ATOK_NOT_EQUAL;
      len = 2;
      return true;
    }
    form = SHORT_ASSIGN;
    return c == '=';
  default:
    return false;
  }
}

// A divisor that may be 0: an error the parser reports with its position.
bool risky_divisor(int op, const short_operand &divisor) {
  return (op == '/' || op == '%') && (!divisor.name.empty() || divisor.number == 0);
}

// The forms nearly every script's arithmetic takes: `a`, `a op b`, `a = b`, `a op= b`, `a++`,
// `++a` (and "--"), and an assignment of `b op c`, with a, b and c names or decimal numbers
// and op one of the operators whose operands cannot be short-circuited, computed without the
// token-by-token parser. It does what the parser does in the same order (names read left to
// right, one guard per name, values as text through the same binding), and it takes nothing
// that the parser could report an error for, so it decides from the text alone, before
// anything is evaluated. False, with nothing done, for every other expression.
bool short_expression(std::string_view e, std::int64_t *result) {
  if (es.noeval)
    return false;
  std::size_t p = skip_blanks(e, 0);
  short_form form = SHORT_VALUE;
  int op = 0;
  if (p + 1 < e.size() && (e[p] == '+' || e[p] == '-') && e[p + 1] == e[p]) {
    form = SHORT_PRE;
    op = e[p];
    p = skip_blanks(e, p + 2);
  }
  short_operand a, b, c;
  // The operator between b and c, 0 when the right side is b alone.
  int rop = 0;
  if (!short_operand_at(e, p, a))
    return false;
  if (form == SHORT_PRE) {
    if (a.name.empty() || p != e.size())
      return false;
  } else if (p < e.size()) {
    std::size_t len;
    if (!short_operator_at(e, p, op, form, len))
      return false;
    p = skip_blanks(e, p + len);
    if (form == SHORT_POST) {
      if (a.name.empty() || p != e.size())
        return false;
    } else {
      if ((form != SHORT_BINARY && a.name.empty()) || !short_operand_at(e, p, b))
        return false;
      if (p == e.size()) {
        if (risky_divisor(op, b))
          return false;
      } else {
        // The right side of an assignment, which binds loosest, may be a binary operation.
        short_form rform;
        if (form == SHORT_BINARY || op == '/' || op == '%' ||
            !short_operator_at(e, p, rop, rform, len) || rform != SHORT_BINARY)
          return false;
        p = skip_blanks(e, p + len);
        if (!short_operand_at(e, p, c) || p != e.size() || risky_divisor(rop, c))
          return false;
      }
    }
  }

  std::int64_t value = 0;
  switch (form) {
  case SHORT_VALUE:
    value = short_value(a);
    break;
  case SHORT_BINARY: {
    const std::int64_t left = short_value(a);
    value = binary_value(op, left, short_value(b));
    break;
  }
  case SHORT_ASSIGN:
  case SHORT_OP_ASSIGN: {
    std::int64_t left = 0;
    if (form == SHORT_OP_ASSIGN) {
      left = short_value(a);
    } else {
      // The name being assigned is scanned but not read.
      es.lasttp = a.start;
      nesting_guard guard;
    }
    value = short_value(b);
    if (rop)
      value = binary_value(rop, value, short_value(c));
    if (form == SHORT_OP_ASSIGN)
      value = binary_value(op, left, value);
    expr_bind_variable(a.name, std::to_string(value));
    break;
  }
  case SHORT_POST:
  case SHORT_PRE: {
    const std::int64_t old = short_value(a);
    const std::int64_t updated = op == '+' ? wrap_add(old, 1) : wrap_sub(old, 1);
    expr_bind_variable(a.name, std::to_string(updated));
    value = form == SHORT_POST ? old : updated;
    break;
  }
  }
  *result = value;
  return true;
}

std::int64_t subexpr(std::string_view expr) {
  if (skip_blanks(expr, 0) == expr.size())
    return 0;
  pushexp();
  const std::size_t depth = expr_stack.size() - 1;
  if (depth == level_texts.size())
    level_texts.emplace_back();
  // Not held as a reference: a deeper level may grow the vector.
  if (expr.size() > level_texts[depth].capacity) {
    level_texts[depth].chars = std::make_unique_for_overwrite<char[]>(expr.size());
    level_texts[depth].capacity = expr.size();
  }
  char *const chars = level_texts[depth].chars.get();
  std::memcpy(chars, expr.data(), expr.size());
  es.expression = std::string_view(chars, expr.size());
  std::int64_t val;
  if (!short_expression(es.expression, &val)) {
    readtok();
    val = expcomma();
    if (es.curtok != 0)
      evalerror(_("syntax error in expression"));
  }
  popexp();
  if (level_text &text = level_texts[depth]; text.capacity > KEPT_TEXT_CAPACITY) {
    text.chars.reset();
    text.capacity = 0;
  }
  return val;
}

} // namespace

std::int64_t evalexp(std::string_view expr, int *validp) {
  es.noeval = 0;
  // A plain number, the commonest operand of the test operators, evaluates to itself and can
  // neither fail nor change anything.
  std::int64_t value;
  if (!expr.empty() && (ascii_digit(expr[0]) || expr[0] == '-') && plain_decimal(expr, &value)) {
    if (validp)
      *validp = 1;
    return value;
  }
  std::size_t base = expr_stack.size();
  try {
    std::int64_t val = subexpr(expr);
    if (validp)
      *validp = 1;
    return val;
  } catch (const expr_error &) {
    // A nested evaluation (a subscript, an integer assignment) gives its caller back the
    // enclosing expression's state, so a caller that goes on instead of abandoning the
    // command finds it intact.
    if (base == 0) {
      expr_unwind();
    } else if (expr_stack.size() > base) {
      es = expr_stack[base];
      expr_stack.resize(base);
    }
    if (validp)
      *validp = 0;
    return 0;
  } catch (...) {
    // A top-level jump passing through (an unbound variable under set -u, an error in a nested
    // subscript) leaves the evaluator clean, so the next evaluation starts afresh.
    expr_unwind();
    throw;
  }
}
