// The (( )) and [[ ]] commands: operands expanded by each operator's rules, traced under
// set -x, the DEBUG trap first, then the arithmetic evaluator or the conditional primaries.
#include <array>
#include <optional>
#include <string>

#include "builtins/common.h"
#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "execute_internal.h"
#include "expr.h"
#include "flags.h"
#include "general.h"
#include "lib/sh/shmatch.h"
#include "parse/shell_input.h"
#include "print_cmd.h"
#include "shell.h"
#include "subst.h"
#include "test.h"
#include "trap.h"
#include "variables.h"

namespace {

// The line a command of this kind reports: relative to the function start in an interactive
// shell inside a function.
int command_line(int line) {
  if (interactive_shell && variable_context > 0)
    return line - function_line_number;
  return line;
}

void print_arith_record(const arith_record *a) { print_arith_command(a->expression.get()); }

// Runs the DEBUG trap before the command; true when debugger mode says to skip the command.
bool debug_trap_skips_command() {
  int result = run_debug_trap();
  return debugging_mode && result != EXIT_SUCCESS;
}

// Characters that expansion acts on in a double-quoted string (expansions, quoting and the
// internal quoting bytes), and those a [[ ]] operand adds (tilde and process substitution).
constexpr unsigned char IN_QUOTES = 1;
constexpr unsigned char IN_OPERAND = 2;
constexpr std::array<unsigned char, 256> expansion_chars = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {'$', '`', '\\', '\'', '"', '\x01', '\x7f'})
    t[c] = IN_QUOTES | IN_OPERAND;
  for (unsigned char c : {'~', '<', '>'})
    t[c] = IN_OPERAND;
  return t;
}();

// Whether text has a character of the class `which`.
bool has_expansion(const std::string &text, unsigned char which) {
  for (char c : text)
    if (expansion_chars[static_cast<unsigned char>(c)] & which)
      return true;
  return false;
}

// A word that expansion leaves as it is in every operand mode: nothing to expand, no quoting
// to remove, no tilde, no process substitution.
bool literal_operand(const std::string &text) {
  return !text.empty() && !has_expansion(text, IN_OPERAND);
}

// The name of a word that is only $name, ${name} or either in double quotes; empty otherwise.
std::string_view lone_variable_name(std::string_view text) {
  if (text.size() > 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  if (text.size() < 2 || text[0] != '$')
    return {};
  text.remove_prefix(1);
  if (text.size() > 2 && text.front() == '{' && text.back() == '}')
    text = text.substr(1, text.size() - 2);
  return legal_identifier(text) ? text : std::string_view();
}

// The value of a set scalar variable named by a lone $name word, the commonest string operand,
// taken without the expansion engine; none when the full expansion must decide.
const std::string *lone_variable_value(const std::string &text) {
  std::string_view name = lone_variable_name(text);
  if (name.empty())
    return nullptr;
  shell_variable *var = find_variable(name);
  if (var == nullptr || array_p(var) || assoc_p(var) || invisible_p(var))
    return nullptr;
  return value_cell(var);
}

// The expanded operand of a [[ ]] primary; command substitutions in it do not trigger set -e
// when the command's failure is ignored.
std::string cond_operand(word_desc *w, int mode, bool ignore) {
  if (literal_operand(w->text))
    return w->text;
  if (mode == CW_STRING)
    if (const std::string *value = lone_variable_value(w->text))
      return *value;
  if (ignore)
    comsub_ignore_return++;
  std::optional<std::string> s = cond_expand_word(w, mode);
  if (ignore)
    comsub_ignore_return--;
  return s ? std::move(*s) : std::string();
}

// Puts extglob back however the comparison is left.
struct extglob_forced {
  int saved = extended_glob;
  extglob_forced() { extended_glob = 1; }
  ~extglob_forced() { extended_glob = saved; }
  extglob_forced(const extglob_forced &) = delete;
  extglob_forced &operator=(const extglob_forced &) = delete;
};

} // namespace

bool literal_arith_words(const word_list *words) {
  for (; words; words = words->next.get())
    if (has_expansion(words->word->text, IN_QUOTES))
      return false;
  return true;
}

int execute_arith_command(arith_record *arith_command) {
  int save_line_number = line_number;
  this_command_name = "((";
  line_number = command_line(arith_command->line);

  remember_command_text(arith_command, print_arith_record, false);
  if (debug_trap_skips_command()) {
    line_number = save_line_number;
    return EXIT_SUCCESS;
  }

  // The text is expanded like a double-quoted string: without $, ` or \ it stays as it is.
  const word_list *words = arith_command->expression.get();
  std::unique_ptr<word_list> new_list;
  if (!literal_arith_words(words)) {
    new_list = expand_words_no_vars(words);
    words = new_list.get();
  }
  if (echo_command_at_execute && words)
    xtrace_print_arith_cmd(words);

  std::int64_t value = 0;
  int valid = 1;
  if (words) {
    if (words->next == nullptr) {
      value = evalexp(words->word->text, &valid);
    } else {
      std::optional<std::string> exp = string_list(words);
      value = evalexp(exp ? *exp : std::string(), &valid);
    }
  }
  line_number = save_line_number;
  if (!valid)
    return EXIT_FAILURE;
  return value == 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}

int execute_cond_node(cond_node *cond) {
  const bool ignore = cond->flags & CF_IGNORE_ERREXIT;
  if (ignore) {
    if (cond->left)
      cond->left->flags |= CF_IGNORE_ERREXIT;
    if (cond->right)
      cond->right->flags |= CF_IGNORE_ERREXIT;
  }
  const bool invert = cond->flags & CF_INVERT_STATUS;

  int result;
  switch (cond->kind) {
  case CN_EXPR:
    result = execute_cond_node(cond->left.get());
    break;
  case CN_OR:
    result = execute_cond_node(cond->left.get());
    if (result != EXIT_SUCCESS)
      result = execute_cond_node(cond->right.get());
    break;
  case CN_AND:
    result = execute_cond_node(cond->left.get());
    if (result == EXIT_SUCCESS)
      result = execute_cond_node(cond->right.get());
    break;
  case CN_UNARY: {
    std::string arg = cond_operand(cond->left->op.get(), CW_STRING, ignore);
    if (echo_command_at_execute)
      xtrace_print_cond_term(cond->kind, invert, cond->op.get(), arg.c_str(), nullptr);
    result = unary_test(cond->op->text, arg) ? EXIT_SUCCESS : EXIT_FAILURE;
    break;
  }
  case CN_BINARY: {
    const std::string &op = cond->op->text;
    const bool patmatch = op == "==" || op == "!=" || op == "=";
    const bool rmatch = op == "=~";
    int mode = CW_STRING;
    if (rmatch && shell_compatibility_level > 31)
      mode = CW_REGEXP;
    else if (patmatch)
      mode = CW_PATTERN;
    std::string arg1 = cond_operand(cond->left->op.get(), CW_STRING, ignore);
    std::string arg2 = cond_operand(cond->right->op.get(), mode, ignore);
    if (echo_command_at_execute)
      xtrace_print_cond_term(cond->kind, invert, cond->op.get(), arg1.c_str(), arg2.c_str());
    if (rmatch) {
      result = sh_regmatch(arg1, arg2, REMATCH_SUBEXPRESSIONS);
    } else {
      extglob_forced extglob;
      result = binary_test(op, arg1, arg2, TF_PATTERN | TF_ARITH | TF_LOCALE) ? EXIT_SUCCESS
                                                                              : EXIT_FAILURE;
    }
    break;
  }
  default:
    command_error("execute_cond_node", CE_BAD_TYPE, cond->kind, 0);
  }

  if (invert)
    result = result == EXIT_SUCCESS ? EXIT_FAILURE : EXIT_SUCCESS;
  return result;
}

int execute_cond_command(cond_node *cond_command) {
  int save_line_number = line_number;
  this_command_name = "[[";
  line_number = command_line(cond_command->line);

  remember_command_text(cond_command, print_cond_command, false);
  if (debug_trap_skips_command()) {
    line_number = save_line_number;
    return EXIT_SUCCESS;
  }

  int result = execute_cond_node(cond_command);
  last_command_exit_value = result;
  line_number = save_line_number;
  return result;
}
