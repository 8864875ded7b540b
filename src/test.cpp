// The conditional expressions of the test and [ builtins: the argument-count rules, the
// recursive-descent parser of longer expressions, and the unary and binary primaries that
// the [[ ]] command uses as well.
#include "test.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "array.h"
#include "arrayfunc.h"
#include "assoc.h"
#include "builtins/common.h"
#include "builtins/set.h"
#include "execute_cmd.h"
#include "expr.h"
#include "general.h"
#include "lib/glob/strmatch.h"
#include "lib/sh/eaccess.h"
#include "subst.h"
#include "variables.h"

#define _(s) gettext(s)

namespace {

// Ends the evaluation after a syntax error's message; test_command answers 2. It never
// leaves this unit.
struct test_syntax_error {};

// The words of the evaluation in progress, how many of them take part, and the next one to
// look at.
const std::string *const *targv = nullptr;
int targc = 0;
int pos = 0;
// How deeply parentheses nest in the evaluation in progress.
int paren_depth = 0;
// Parentheses nested deeper than this are refused rather than running the stack out.
constexpr int max_paren_depth = 1024;

enum arith_code { EQ, NE, LT, GT, LE, GE };
enum file_code { NT, OT, EF };

// What a binary operator does: a string comparison, an integer comparison (arith_code) or a
// file comparison (file_code).
enum binop_family { BINOP_NONE, BINOP_STRING, BINOP_ARITH, BINOP_FILE };
enum string_code { STR_EQ, STR_NE, STR_LT, STR_GT };
struct binop {
  binop_family family;
  int code;
};

// The operators "-" and two letters.
constexpr std::pair<const char *, binop> dashed_ops[] = {
    {"eq", {BINOP_ARITH, EQ}}, {"ne", {BINOP_ARITH, NE}}, {"lt", {BINOP_ARITH, LT}},
    {"le", {BINOP_ARITH, LE}}, {"gt", {BINOP_ARITH, GT}}, {"ge", {BINOP_ARITH, GE}},
    {"nt", {BINOP_FILE, NT}},  {"ot", {BINOP_FILE, OT}},  {"ef", {BINOP_FILE, EF}}};

// The binary operator op names, told apart by its length and characters.
binop binary_op(std::string_view op) {
  switch (op.size()) {
  case 1:
    if (op[0] == '=')
      return {BINOP_STRING, STR_EQ};
    if (op[0] == '<')
      return {BINOP_STRING, STR_LT};
    if (op[0] == '>')
      return {BINOP_STRING, STR_GT};
    break;
  case 2:
    if (op[1] == '=' && (op[0] == '=' || op[0] == '!'))
      return {BINOP_STRING, op[0] == '=' ? STR_EQ : STR_NE};
    break;
  case 3:
    if (op[0] == '-')
      for (const auto &[name, value] : dashed_ops)
        if (op[1] == name[0] && op[2] == name[1])
          return value;
    break;
  default:
    break;
  }
  return {BINOP_NONE, 0};
}

// A syntax error in the evaluation: the message (after "arg: " when arg is given), then the
// end of the evaluation.
[[noreturn]] void test_syntax(const std::string *arg, const char *msg) {
  if (arg)
    builtin_error("%s: %s", arg->c_str(), msg);
  else
    builtin_error("%s", msg);
  throw test_syntax_error{};
}

[[noreturn]] void beyond() { test_syntax(nullptr, _("argument expected")); }

const std::string &arg_at(int i) { return *targv[i]; }

// Whether argument i is exactly the one-character word c.
bool arg_is(int i, char c) {
  const std::string &w = arg_at(i);
  return w.size() == 1 && w[0] == c;
}

// Modification times are compared in whole seconds.
int stat_mtime(const std::string &path, struct stat *finfo, std::time_t *mtime) {
  int r = sh_stat(path, finfo);
  *mtime = r < 0 ? 0 : finfo->st_mtime;
  return r;
}

int filecomp(const std::string &s, const std::string &t, file_code op) {
  struct stat st1, st2;
  std::time_t t1, t2;
  int r1 = stat_mtime(s, &st1, &t1);
  int r2 = stat_mtime(t, &st2, &t2);
  if (r1 < 0)
    r1 = -1;
  if (r2 < 0)
    r2 = -1;
  switch (op) {
  case OT:
    return r1 < r2 || (r2 == 0 && r1 == 0 && t1 < t2);
  case NT:
    return r1 > r2 || (r2 == 0 && r1 == 0 && t1 > t2);
  default:
    return r1 == 0 && r2 == 0 && same_file(s, t, &st1, &st2);
  }
}

// A sign and up to 18 decimal digits, the usual operand, converted here as legal_number would.
bool short_decimal(const std::string &s, std::intmax_t *value) {
  const char *p = s.data();
  const char *const end = p + s.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+'))
    p++;
  std::int64_t v;
  if (!short_digits_value(p, end, &v))
    return false;
  *value = negative ? -v : v;
  return true;
}

// An operand that is no short decimal: legal_number decides, else the syntax error. Outside
// test_command the comparison is just false.
[[gnu::noinline]] bool long_integer_operand(const std::string &s, std::intmax_t *value) {
  if (legal_number(s, value))
    return true;
  builtin_error(_("%s: integer expression expected"), s.c_str());
  if (targv)
    throw test_syntax_error{};
  return false;
}

// An operand of an integer comparison.
bool integer_operand(const std::string &s, std::intmax_t *value) {
  return short_decimal(s, value) || long_integer_operand(s, value);
}

int arithcomp(const std::string &s, const std::string &t, arith_code op, int flags) {
  std::intmax_t l, r;
  if (flags & TF_ARITH) {
    int valid;
    l = evalexp(s, &valid);
    if (!valid)
      return 0;
    r = evalexp(t, &valid);
    if (!valid)
      return 0;
  } else if (!integer_operand(s, &l) || !integer_operand(t, &r)) {
    return 0;
  }
  switch (op) {
  case EQ:
    return l == r;
  case NE:
    return l != r;
  case LT:
    return l < r;
  case GT:
    return l > r;
  case LE:
    return l <= r;
  default:
    return l >= r;
  }
}

int patcomp(const std::string &string, const std::string &pat, bool equal) {
  int m = strmatch(pat.c_str(), string.c_str(),
                   (match_ignore_case ? PAT_CASEFOLD : 0) | (extended_glob ? PAT_EXTENDED : 0));
  return equal ? m == 0 : m != 0;
}

// -v: a set variable, or an existing array element.
int variable_is_set(const std::string &arg) {
  shell_variable *v = find_variable(arg);
  if (v == nullptr && valid_array_reference(arg)) {
    int rtype;
    return array_value(arg, 0, 0, &rtype, nullptr).has_value();
  }
  if (v == nullptr || invisible_p(v))
    return 0;
  if (array_p(v))
    return array_cell(v) && array_reference(array_cell(v), 0) != nullptr;
  if (assoc_p(v))
    return assoc_cell(v) && assoc_reference(assoc_cell(v), "0") != nullptr;
  return var_isset(v);
}

// -t: a decimal descriptor number that fits an int and is a terminal.
int is_terminal(const std::string &arg) {
  std::intmax_t fd;
  return legal_number(arg, &fd) && fd >= INT_MIN && fd <= INT_MAX && isatty(static_cast<int>(fd));
}

int posixtest();
int expr();

int unary_operator() {
  const std::string &op = arg_at(pos);
  if (op[1] == 't') {
    pos++;
    if (pos >= targc)
      return unary_test(op, "1");
    if (std::intmax_t n; legal_number(arg_at(pos), &n)) {
      pos++;
      return unary_test(op, arg_at(pos - 1));
    }
    return 0;
  }
  if (pos + 1 >= targc)
    beyond();
  pos += 2;
  return unary_test(op, arg_at(pos - 1));
}

int apply_binop(binop op, const std::string &left, const std::string &right, int flags);

// The binary operator op, which the word after pos names, on the words around it.
int binary_operator(binop op) {
  if (op.family == BINOP_NONE)
    test_syntax(&arg_at(pos + 1), _("binary operator expected"));
  int value = apply_binop(op, arg_at(pos), arg_at(pos + 2), 0);
  pos += 3;
  return value;
}

int term() {
  if (pos >= targc)
    beyond();
  // A run of "!": each negates, so only the count's parity counts.
  if (arg_is(pos, '!')) {
    int count = 0;
    while (pos < targc && arg_is(pos, '!')) {
      if (pos + 1 >= targc)
        beyond();
      pos++;
      count++;
    }
    int value = term();
    return count % 2 ? !value : value;
  }
  if (arg_is(pos, '(')) {
    pos++;
    if (pos >= targc)
      beyond();
    if (++paren_depth > max_paren_depth)
      test_syntax(nullptr, _("expression recursion level exceeded"));
    int value = expr();
    paren_depth--;
    if (pos >= targc)
      test_syntax(nullptr, _("`)' expected"));
    if (!arg_is(pos, ')')) {
      builtin_error(_("`)' expected, found %s"), arg_at(pos).c_str());
      throw test_syntax_error{};
    }
    pos++;
    return value;
  }
  if (pos + 3 <= targc) {
    binop op = binary_op(arg_at(pos + 1));
    if (op.family != BINOP_NONE)
      return binary_operator(op);
  }
  const std::string &w = arg_at(pos);
  if (w.size() == 2 && w[0] == '-') {
    if (test_unop(w))
      return unary_operator();
    test_syntax(&w, _("unary operator expected"));
  }
  pos++;
  return !w.empty();
}

// "-a" binds tighter than "-o"; both sides are always evaluated. The chains are walked in a
// loop, so a long one does not nest a call per connective.
int and_expr() {
  int value = term();
  while (pos < targc && arg_at(pos) == "-a") {
    pos++;
    int right = term();
    value = value && right;
  }
  return value;
}

int or_expr() {
  int value = and_expr();
  while (pos < targc && arg_at(pos) == "-o") {
    pos++;
    int right = and_expr();
    value = value || right;
  }
  return value;
}

int expr() {
  if (pos >= targc)
    beyond();
  return or_expr();
}

int two_arguments() {
  const std::string &first = arg_at(pos);
  if (arg_is(pos, '!'))
    return arg_at(pos + 1).empty();
  if (first.size() == 2 && first[0] == '-' && test_unop(first))
    return unary_test(first, arg_at(pos + 1));
  test_syntax(&first, _("unary operator expected"));
}

int three_arguments() {
  int value;
  const std::string &middle = arg_at(pos + 1);
  if (binop op = binary_op(middle); op.family != BINOP_NONE) {
    value = binary_operator(op);
  } else if (middle == "-a" || middle == "-o") {
    bool left = !arg_at(pos).empty(), right = !arg_at(pos + 2).empty();
    value = middle == "-a" ? left && right : left || right;
  } else if (arg_is(pos, '!')) {
    pos++;
    value = !two_arguments();
  } else if (arg_at(pos)[0] == '(' && arg_at(pos + 2)[0] == ')') {
    value = !middle.empty();
  } else {
    test_syntax(&middle, _("binary operator expected"));
  }
  pos = targc;
  return value;
}

int posixtest() {
  int value;
  switch (targc - 1) {
  case 0:
    value = 0;
    pos = targc;
    break;
  case 1:
    value = !arg_at(1).empty();
    pos = targc;
    break;
  case 2:
    value = two_arguments();
    pos = targc;
    break;
  case 3:
    value = three_arguments();
    break;
  case 4:
    if (arg_is(pos, '!')) {
      pos++;
      value = !three_arguments();
      break;
    }
    [[fallthrough]];
  default:
    value = expr();
  }
  return value;
}

// Clears the evaluation's state on every way out.
class [[nodiscard]] evaluation {
public:
  evaluation(int argc, const std::string *const *argv) noexcept {
    targv = argv;
    targc = argc;
    pos = 1;
    paren_depth = 0;
  }
  ~evaluation() { targv = nullptr; }
  evaluation(const evaluation &) = delete;
  evaluation &operator=(const evaluation &) = delete;
};

// The string, integer or file comparison op of left and right.
int apply_binop(binop op, const std::string &left, const std::string &right, int flags) {
  switch (op.family) {
  case BINOP_STRING:
    if (op.code == STR_EQ || op.code == STR_NE) {
      const bool equal = op.code == STR_EQ;
      if (flags & TF_PATTERN)
        return patcomp(left, right, equal);
      return (left == right) == equal;
    } else {
      int c = ((flags & TF_LOCALE) && shell_compatibility_level > 40)
                  ? std::strcoll(left.c_str(), right.c_str())
                  : std::strcmp(left.c_str(), right.c_str());
      return op.code == STR_LT ? c < 0 : c > 0;
    }
  case BINOP_ARITH:
    return arithcomp(left, right, static_cast<arith_code>(op.code), flags);
  case BINOP_FILE:
    return filecomp(left, right, static_cast<file_code>(op.code));
  default:
    return 0;
  }
}

} // namespace

int unary_test(std::string_view op, const std::string &arg) {
  struct stat st;
  auto stat_ok = [&] { return sh_stat(arg, &st) == 0; };
  switch (op.size() > 1 ? op[1] : 0) {
  case 'a':
  case 'e':
    return stat_ok();
  case 'r':
    return sh_eaccess(arg, R_OK) == 0;
  case 'w':
    return sh_eaccess(arg, W_OK) == 0;
  case 'x':
    return sh_eaccess(arg, X_OK) == 0;
  case 'O':
    return stat_ok() && st.st_uid == geteuid();
  case 'G':
    return stat_ok() && st.st_gid == getegid();
  case 'N':
    return stat_ok() && st.st_atime <= st.st_mtime;
  case 'f':
    // A file whose type bits are all 0 counts as regular.
    return stat_ok() && (S_ISREG(st.st_mode) || (st.st_mode & S_IFMT) == 0);
  case 'd':
    return stat_ok() && S_ISDIR(st.st_mode);
  case 's':
    return stat_ok() && st.st_size > 0;
  case 'S':
    return stat_ok() && S_ISSOCK(st.st_mode);
  case 'c':
    return stat_ok() && S_ISCHR(st.st_mode);
  case 'b':
    return stat_ok() && S_ISBLK(st.st_mode);
  case 'p':
    return stat_ok() && S_ISFIFO(st.st_mode);
  case 'L':
  case 'h':
    return !arg.empty() && lstat(arg.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  case 'u':
    return stat_ok() && (st.st_mode & S_ISUID) != 0;
  case 'g':
    return stat_ok() && (st.st_mode & S_ISGID) != 0;
  case 'k':
    return stat_ok() && (st.st_mode & S_ISVTX) != 0;
  case 't':
    return is_terminal(arg);
  case 'n':
    return !arg.empty();
  case 'z':
    return arg.empty();
  case 'o':
    return minus_o_option_value(arg) == 1;
  case 'v':
    return variable_is_set(arg);
  case 'R': {
    shell_variable *v = find_variable_noref(arg);
    return v && !invisible_p(v) && var_isset(v) && nameref_p(v);
  }
  default:
    return 0;
  }
}

int binary_test(std::string_view op, const std::string &left, const std::string &right, int flags) {
  return apply_binop(binary_op(op), left, right, flags);
}

int test_command(int argc, const string_vector &argv) {
  if (argc < 1 || static_cast<std::size_t>(argc) > argv.size())
    return 1;
  std::vector<const std::string *> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; i++)
    args.push_back(&argv[static_cast<std::size_t>(i)]);
  return test_command_args(argc, args.data());
}

int test_command_args(int argc, const std::string *const *argv) {
  if (argc < 1)
    return 1;
  evaluation state(argc, argv);
  try {
    if (*argv[0] == "[") {
      if (*argv[argc - 1] != "]")
        test_syntax(nullptr, _("missing `]'"));
      targc = --argc;
    }
    if (argc < 2)
      return 1;
    // Two words and a binary operator between them, what nearly every test is, go straight to
    // the operator.
    if (argc == 4)
      if (binop op = binary_op(*argv[2]); op.family != BINOP_NONE)
        return apply_binop(op, *argv[1], *argv[3], 0) ? 0 : 1;
    int value = posixtest();
    if (pos != targc)
      test_syntax(nullptr, _("too many arguments"));
    return value ? 0 : 1;
  } catch (const test_syntax_error &) {
    return 2;
  }
}

int test_unop(std::string_view op) {
  if (op.size() != 2 || op[0] != '-')
    return 0;
  return op[1] != 0 && std::strchr("GLNORSabcdefghknoprstuvwxz", op[1]) != nullptr;
}

int test_binop(std::string_view op) { return binary_op(op).family != BINOP_NONE; }
