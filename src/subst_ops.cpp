// Word expansion: the ${ } operators that work on a parameter's value: prefix and suffix
// removal, substrings, pattern substitution, case modification and lengths, and the test that
// tells $(( )) from a command substitution that starts with a subshell.
#include <cctype>
#include <cstring>
#include <cwchar>
#include <functional>

#include "array.h"
#include "arrayfunc.h"
#include "assoc.h"
#include "builtins/common.h"
#include "error.h"
#include "execute_cmd.h"
#include "expr.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "lib/sh/casemod.h"
#include "lib/sh/itos.h"
#include "lib/sh/mbutil.h"
#include "pathexp.h"
#include "shell.h"
#include "shlocale.h"
#include "subst.h"
#include "syntax.h"
#include "variables.h"

namespace {

// The text this_command_name points to while an operator names its parameter in messages.
std::string operator_command_name;

void set_command_name(std::string_view name) {
  // A loop names the same parameter again and again.
  if (operator_command_name != name)
    operator_command_name.assign(name);
  this_command_name = operator_command_name.c_str();
}

// Puts this_command_name back when the scope ends, however it ends.
class [[nodiscard]] command_name_saved {
public:
  command_name_saved() : saved_(this_command_name ? this_command_name : std::string()) {
    had_ = this_command_name != nullptr;
  }
  ~command_name_saved() { restore(); }
  void restore() {
    if (done_)
      return;
    done_ = true;
    if (had_) {
      operator_command_name = saved_;
      this_command_name = operator_command_name.c_str();
    } else {
      this_command_name = nullptr;
    }
  }
  command_name_saved(const command_name_saved &) = delete;
  command_name_saved &operator=(const command_name_saved &) = delete;

private:
  std::string saved_;
  bool had_ = false;
  bool done_ = false;
};

inline bool in_quotes(int quoted) { return (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC)) != 0; }

// An operator's result made ready to go back into the expansion.
std::string requote(std::string_view s, int quoted) {
  return in_quotes(quoted) ? quote_string(s) : quote_escapes(s);
}

inline std::size_t char_len(std::string_view s, std::size_t i, std::mbstate_t &state) {
  if (locale_mb_cur_max == 1 || is_basic(s[i]))
    return 1;
  return mb_char_length(s, i, state);
}

// The number of characters of a value (bytes in a locale of one-byte characters).
std::int64_t char_count(std::string_view s) {
  if (locale_mb_cur_max > 1)
    return static_cast<std::int64_t>(mbstrlen(s));
  return static_cast<std::int64_t>(s.size());
}

const std::string *scalar_text(const shell_variable *v) {
  return std::get_if<std::string>(&v->value);
}

// a + b, kept at the largest value instead of wrapping.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

int getpatspec(int c, std::string_view value) {
  if (c == '#')
    return !value.empty() && value[0] == '#' ? TRIM_LONGEST_PREFIX : TRIM_SHORTEST_PREFIX;
  return !value.empty() && value[0] == '%' ? TRIM_LONGEST_SUFFIX : TRIM_SHORTEST_SUFFIX;
}

// The pattern word of an operator expanded like an unquoted word but not split, joined, and
// turned into a pattern whose quoted characters are escaped; none when it expands to nothing.
std::optional<std::string> getpattern(std::string_view value, int quoted) {
  if (value.empty())
    return std::nullopt;
  if (!has_special_word_bytes(value))
    return quote_string_for_globbing(value, QG_NULL_TO_EMPTY);
  std::unique_ptr<word_list> l =
      expand_string_for_rhs(value, in_quotes(quoted) ? QF_PATTERN : quoted, nullptr, nullptr);
  std::optional<std::string> pat = string_list(l.get());
  if (!pat)
    return std::nullopt;
  return quote_string_for_globbing(*pat, QG_NULL_TO_EMPTY);
}

// The array or table of a variable that holds one.
array *array_of(const shell_variable *v) { return v && array_p(v) ? array_cell(v) : nullptr; }
assoc_table *assoc_of(const shell_variable *v) { return v && assoc_p(v) ? assoc_cell(v) : nullptr; }

// ---- Prefix and suffix removal.

std::string list_remove_pattern(word_list *list, std::string_view pattern, int patspec, int itype,
                                int quoted) {
  for (word_list *l = list; l; l = l->next.get())
    l->word->text = remove_pattern(l->word->text, pattern, patspec);
  return string_list_pos_params(itype, list, quoted);
}

std::optional<std::string> parameter_list_remove_pattern(int itype, std::string_view pattern,
                                                         int patspec, int quoted) {
  std::unique_ptr<word_list> list = list_rest_of_args();
  if (!list)
    return std::nullopt;
  return list_remove_pattern(list.get(), pattern, patspec, itype, quoted);
}

// The array's elements taken from the variable only now, after the pattern word (which may
// assign to it) has been expanded.
std::unique_ptr<word_list> array_values(shell_variable *var) {
  if (array *a = array_of(var))
    return array_to_word_list(a);
  if (assoc_table *h = assoc_of(var))
    return assoc_to_word_list(h);
  return nullptr;
}

std::optional<std::string> array_remove_pattern(shell_variable *var, std::string_view pattern,
                                                int patspec, int itype, int quoted) {
  if (!var || invisible_p(var))
    return std::nullopt;
  std::unique_ptr<word_list> list = array_values(var);
  if (!list)
    return std::nullopt;
  return list_remove_pattern(list.get(), pattern, patspec, itype, quoted);
}

// ---- Substrings.

// The position of the first delimiter of text that is not inside parentheses and not taken
// by a ?: conditional, or the end.
std::size_t skiparith(std::string_view text, char delim) {
  std::mbstate_t state{};
  int depth = 0, pending = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '(') {
      depth++;
      i++;
    } else if (c == ')' && depth > 0) {
      depth--;
      i++;
    } else if (depth > 0) {
      i += char_len(text, i, state);
    } else if (c == ':' && pending > 0) {
      pending--;
      i++;
    } else if (c == delim) {
      break;
    } else {
      if (c == '?')
        pending++;
      i += char_len(text, i, state);
    }
  }
  return i;
}

// An offset or length expression expanded and evaluated; false after an evaluation error.
bool eval_substring_expr(std::string_view text, std::int64_t *result) {
  std::optional<std::string> expanded = expand_arith_string(text, QF_DOUBLE_QUOTES);
  int valid = 0;
  *result = evalexp(expanded ? std::string_view(*expanded) : std::string_view(), &valid);
  return valid != 0;
}

// 1 with the start and end (or count, for arrays) in *e1p and *e2p; 0 after a reported
// error; -1 when the offset is out of range and nothing is selected.
int verify_substring_values(shell_variable *v, const std::optional<std::string> &value,
                            std::string_view substr, int vtype, std::int64_t *e1p,
                            std::int64_t *e2p) {
  const std::size_t t = skiparith(substr, ':');
  const bool has_length = t < substr.size();
  if (!eval_substring_expr(substr.substr(0, t), e1p))
    return 0;

  std::int64_t len;
  switch (vtype) {
  case VK_SCALAR:
  case VK_ELEMENT:
    len = value ? char_count(*value) : 0;
    break;
  case VK_POSITIONAL:
    len = number_of_args() + 1;
    if (*e1p == 0)
      len++;
    break;
  case VK_ARRAY:
    if (assoc_table *h = assoc_of(v))
      len = h->entry_count + (*e1p < 0);
    else if (array *a = array_of(v))
      len = array_max_index(a) + (*e1p < 0);
    else
      return -1;
    break;
  default:
    return -1;
  }

  if (*e1p < 0)
    *e1p += len;
  if (*e1p > len || *e1p < 0)
    return -1;

  if (vtype == VK_ARRAY) {
    if (assoc_table *h = assoc_of(v))
      len = h->entry_count;
    else
      len = array_num_elements(array_of(v));
  }

  if (!has_length) {
    *e2p = len;
    return 1;
  }
  std::string_view length_text = substr.substr(t + 1);
  if (!eval_substring_expr(length_text, e2p))
    return 0;
  auto negative = [&] {
    internal_error("%s: substring expression < 0", std::string(length_text).c_str());
    return 0;
  };
  if ((vtype == VK_ARRAY || vtype == VK_POSITIONAL) && *e2p < 0)
    return negative();
  if (vtype != VK_ARRAY) {
    if (*e2p < 0) {
      *e2p += len;
      if (*e2p < 0 || *e2p < *e1p)
        return negative();
    } else {
      *e2p = saturating_add(*e2p, *e1p);
    }
    if (*e2p > len)
      *e2p = len;
  }
  return 1;
}

// The characters start..end-1 of string.
std::string mb_substring(std::string_view string, std::int64_t start, std::int64_t end) {
  std::mbstate_t state{};
  std::size_t i = 0;
  for (std::int64_t n = 0; n < start && i < string.size(); n++)
    i += char_len(string, i, state);
  std::size_t b = i;
  for (std::int64_t n = start; n < end && i < string.size(); n++)
    i += char_len(string, i, state);
  return std::string(string.substr(b, i - b));
}

// ---- Pattern substitution and case modification over the positional parameters.

std::optional<std::string> pos_params_each(int mflags,
                                           const std::function<std::string(std::string_view)> &f) {
  std::unique_ptr<word_list> list = list_rest_of_args();
  if (!list)
    return std::nullopt;
  for (word_list *l = list.get(); l; l = l->next.get())
    l->word->text = f(l->word->text);
  return string_list_pos_params((mflags & MF_STAR_JOIN) ? '*' : '@', list.get(),
                                (mflags & MF_QUOTED) ? QF_DOUBLE_QUOTES : 0);
}

// An operator applied to each value the parameter stands for: the value itself, every
// positional parameter, or every element of an array (whose functions quote and join).
template <class F, class ArrayF, class AssocF>
std::optional<std::string> apply_to_values(const var_and_type &vt, int mflags, const F &f,
                                           const ArrayF &on_array, const AssocF &on_assoc) {
  switch (vt.kind & ~VK_STAR) {
  case VK_SCALAR:
  case VK_ELEMENT: {
    std::string temp = f(vt.value ? std::string_view(*vt.value) : std::string_view());
    return (mflags & MF_QUOTED) ? quote_string(temp) : quote_escapes(temp);
  }
  case VK_POSITIONAL: {
    std::optional<std::string> r = pos_params_each(mflags, f);
    if (r && !(mflags & MF_QUOTED))
      r = quote_escapes(*r);
    return r;
  }
  case VK_ARRAY:
    if (assoc_table *h = assoc_of(vt.var))
      return on_assoc(h);
    if (array *a = array_of(vt.var))
      return on_array(a);
    return std::nullopt;
  default:
    return std::nullopt;
  }
}

} // namespace

std::optional<std::string> plain_scalar_remove_pattern(std::string_view string,
                                                       std::size_t *indexp) {
  // ${name, then # or %, then a word up to the first } that needs no expansion. A name of
  // other than ASCII letters, digits and underscores is left to the full expansion.
  auto name_char = [](char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (!first && c >= '0' && c <= '9');
  };
  const std::size_t len = string.size();
  std::size_t i = *indexp + 2;
  const std::size_t name_start = i;
  if (i >= len || !name_char(string[i], true))
    return std::nullopt;
  while (i < len && name_char(string[i], false))
    i++;
  if (i >= len || (string[i] != '#' && string[i] != '%'))
    return std::nullopt;
  const std::string_view name = string.substr(name_start, i - name_start);
  const char op = string[i];
  const std::size_t close = string.find('}', i + 1);
  if (close == std::string_view::npos)
    return std::nullopt;
  std::string_view patstr = string.substr(i + 1, close - i - 1);
  // Without internal quoting, such a word is its own pattern.
  if (patstr.empty() || has_special_word_bytes(patstr) || has_quoting_bytes(patstr))
    return std::nullopt;
  // A variable of the shell's own scopes that no hook computes and no reference redirects: the
  // lookup has no effect beyond finding it.
  if (temporary_env)
    return std::nullopt;
  shell_variable *var = var_lookup(name, shell_variables);
  if (!var || var->get_hook || nameref_p(var) || invisible_p(var) || !var_isset(var) ||
      array_p(var) || assoc_p(var))
    return std::nullopt;
  const std::string *value = scalar_text(var);
  if (!value || value->empty() || has_quoting_bytes(*value))
    return std::nullopt;
  *indexp = close + 1;
  set_command_name(name);
  const int patspec = getpatspec(op, patstr);
  if (patspec == TRIM_LONGEST_PREFIX || patspec == TRIM_LONGEST_SUFFIX)
    patstr.remove_prefix(1);
  return remove_pattern(*value, patstr, patspec);
}

string_expansion parameter_brace_remove_pattern(std::string_view varname,
                                                std::optional<std::string_view> value,
                                                std::int64_t ind, std::string_view patstr, int op,
                                                int quoted, int flags) {
  if (!value)
    return {};
  set_command_name(varname);
  var_and_type vt = get_var_and_type(varname, value, ind, quoted, flags);
  const int itype = (vt.kind & VK_STAR) ? '*' : '@';
  const int kind = vt.kind & ~VK_STAR;

  const int patspec = getpatspec(op, patstr);
  if (patspec == TRIM_LONGEST_PREFIX || patspec == TRIM_LONGEST_SUFFIX)
    patstr.remove_prefix(1);
  const std::string pattern = getpattern(patstr, quoted).value_or(std::string());

  std::optional<std::string> result;
  switch (kind) {
  case VK_SCALAR:
  case VK_ELEMENT:
    if (vt.value)
      result = requote(remove_pattern(*vt.value, pattern, patspec), quoted);
    break;
  case VK_ARRAY:
    result = array_remove_pattern(vt.var, pattern, patspec, itype, quoted);
    if (result && !in_quotes(quoted))
      result = quote_escapes(*result);
    break;
  case VK_POSITIONAL:
    result =
        parameter_list_remove_pattern(varname.empty() ? '@' : varname[0], pattern, patspec, quoted);
    if (result && !in_quotes(quoted))
      result = quote_escapes(*result);
    break;
  default:
    break;
  }
  return {std::move(result)};
}

string_expansion parameter_brace_substring(std::string_view varname,
                                           std::optional<std::string_view> value, std::int64_t ind,
                                           std::string_view substr, int quoted, int flags) {
  // A quoted $* without positional parameters has no value, yet its position 0 is $0.
  if (!value && varname != "*")
    return {};
  if (!value)
    value = std::string_view();
  command_name_saved saved_name;
  set_command_name(varname);
  var_and_type vt = get_var_and_type(varname, value, ind, quoted, flags);
  const int starsub = vt.kind & VK_STAR;
  const int kind = vt.kind & ~VK_STAR;
  std::int64_t e1 = 0, e2 = 0;
  const int r = verify_substring_values(vt.var, vt.value, substr, kind, &e1, &e2);
  saved_name.restore();
  if (r <= 0)
    return r == 0 ? expand_param_error() : string_expansion{};

  std::optional<std::string> result;
  switch (kind) {
  case VK_SCALAR:
  case VK_ELEMENT: {
    std::string_view v = vt.value ? std::string_view(*vt.value) : std::string_view();
    std::string tt = locale_mb_cur_max > 1
                         ? mb_substring(v, e1, e2)
                         : std::string(v.substr(static_cast<std::size_t>(e1),
                                                static_cast<std::size_t>(e2 - e1)));
    result = requote(tt, quoted);
    break;
  }
  case VK_POSITIONAL:
    result = pos_params(varname, e1, e2, quoted);
    if (result && !in_quotes(quoted))
      result = quote_escapes(*result);
    break;
  case VK_ARRAY:
    if (assoc_table *h = assoc_of(vt.var))
      result = assoc_subrange(h, e1, e2, starsub, quoted);
    else if (array *a = array_of(vt.var))
      result = array_subrange(a, e1, e2, starsub, quoted);
    break;
  default:
    break;
  }
  return {std::move(result)};
}

string_expansion parameter_brace_patsub(std::string_view varname,
                                        std::optional<std::string_view> value, std::int64_t ind,
                                        std::string_view patsub, int quoted, int flags) {
  if (!value)
    return {};
  set_command_name(varname);
  var_and_type vt = get_var_and_type(varname, value, ind, quoted, flags);

  int mflags = 0;
  if (!patsub.empty() && patsub[0] == '/') {
    mflags |= MF_GLOBAL;
    patsub.remove_prefix(1);
  }
  // The words are expanded from a copy of their own.
  const std::string lpatsub(patsub);
  if (in_quotes(quoted))
    mflags |= MF_QUOTED;
  if (vt.kind & VK_STAR)
    mflags |= MF_STAR_JOIN;

  // A pattern may begin with a slash: the separator is looked for after it.
  const std::size_t delim =
      skip_to_delim(lpatsub, !lpatsub.empty() && lpatsub[0] == '/' ? 1 : 0, "/", 0);
  std::string_view pat = std::string_view(lpatsub).substr(0, delim);
  std::string_view rep;
  if (delim < lpatsub.size())
    rep = std::string_view(lpatsub).substr(delim + 1);

  const std::optional<std::string> pattern = getpattern(pat, quoted);

  std::optional<std::string> replacement;
  if (!rep.empty()) {
    if (shell_compatibility_level > 42)
      replacement = expand_string_if_necessary(rep, quoted & ~(QF_DOUBLE_QUOTES | QF_HERE_DOC),
                                               expand_string_unsplit);
    else if (!(quoted & QF_DOUBLE_QUOTES))
      replacement = expand_string_if_necessary(rep, quoted, expand_string_unsplit);
    else
      replacement = expand_string_to_string_internal(rep, quoted, expand_string_unsplit);
  }

  // ${x/#p/r} and ${x/%p/r}: an anchor that the expanded pattern begins with; a quoted one
  // arrives escaped and anchors nothing.
  std::string_view p = pattern ? std::string_view(*pattern) : std::string_view();
  if (!(mflags & MF_GLOBAL) && !p.empty() && p[0] == '#') {
    mflags |= MF_AT_START;
    p.remove_prefix(1);
  } else if (!(mflags & MF_GLOBAL) && !p.empty() && p[0] == '%') {
    mflags |= MF_AT_END;
    p.remove_prefix(1);
  }
  const std::string_view r = replacement ? std::string_view(*replacement) : std::string_view();

  return {apply_to_values(
      vt, mflags, [&](std::string_view v) { return pat_subst(v, p, r, mflags); },
      [&](const array *a) { return array_patsub(a, p, r, mflags); },
      [&](assoc_table *h) { return assoc_patsub(h, p, r, mflags); })};
}

string_expansion parameter_brace_casemod(std::string_view varname,
                                         std::optional<std::string_view> value, std::int64_t ind,
                                         int modop, std::string_view mod, int quoted, int flags) {
  if (!value)
    return {};
  set_command_name(varname);
  var_and_type vt = get_var_and_type(varname, value, ind, quoted, flags);
  const int kind = vt.kind & ~VK_STAR;
  int mflags = 0;
  if (in_quotes(quoted))
    mflags |= MF_QUOTED;
  if (vt.kind & VK_STAR)
    mflags |= MF_STAR_JOIN;

  const bool doubled = !mod.empty() && mod[0] == modop;
  if (doubled)
    mod.remove_prefix(1);
  int modspec;
  switch (modop) {
  case '^':
    modspec = doubled ? CASEMOD_UPPER : CASEMOD_UPPER_FIRST;
    break;
  case ',':
    modspec = doubled ? CASEMOD_LOWER : CASEMOD_LOWER_FIRST;
    break;
  default:
    modspec = doubled ? CASEMOD_TOGGLE_ALL : CASEMOD_TOGGLE_FIRST;
    break;
  }

  const std::string lmod(mod);
  const std::optional<std::string> pattern = getpattern(lmod, quoted);
  const std::optional<std::string_view> pat =
      pattern ? std::optional<std::string_view>(*pattern) : std::nullopt;

  // An element that does not exist gives nothing at all.
  if ((kind == VK_SCALAR || kind == VK_ELEMENT) && !vt.value)
    return {};
  return {apply_to_values(
      vt, mflags, [&](std::string_view v) { return sh_modcase(v, pat, modspec); },
      [&](const array *a) { return array_modcase(a, pat, modspec, mflags); },
      [&](assoc_table *h) { return assoc_modcase(h, pat, modspec, mflags); })};
}

// ---- Lengths.

namespace {

inline bool special_param_char(char c) {
  return (sh_syntaxtab[static_cast<unsigned char>(c)] & SYN_SPECIAL_PARAM) != 0;
}

// The number or length ${#name[subscript]} asks for; -1 after a reported error.
std::int64_t array_length_reference(std::string_view s) {
  std::string_view sub;
  int len = 0;
  shell_variable *var = array_variable_part(s, &sub, &len);
  const bool no_array = !var || invisible_p(var) || !(array_p(var) || assoc_p(var));
  if (no_array && unbound_vars_is_error) {
    err_unboundvar(std::string(s.substr(0, s.find('['))).c_str());
    last_command_exit_value = 1;
    return -1;
  }
  if (!var || invisible_p(var))
    return 0;

  if (sub.size() >= 2 && (sub[0] == '@' || sub[0] == '*') && sub[1] == ']') {
    if (assoc_table *h = assoc_of(var))
      return h->entry_count;
    if (array *a = array_of(var))
      return array_num_elements(a);
    return scalar_text(var) ? 1 : 0;
  }

  // The subscript text from after the "[" through the closing "]", for the messages.
  const std::string subtext(sub);
  std::optional<std::string> element;
  if (assoc_table *h = assoc_of(var)) {
    std::string_view key = sub.substr(0, len > 0 ? static_cast<std::size_t>(len - 1) : 0);
    std::optional<std::string> akey = expand_assignment_string_to_string(key, 0);
    if (!akey || akey->empty()) {
      err_badarraysub(subtext.c_str());
      return -1;
    }
    if (const std::string *v = assoc_reference(h, *akey))
      element = *v;
  } else {
    std::int64_t index = array_expand_index(var, sub, len);
    if (array *a = array_of(var); a && index < 0)
      index = saturating_add(index, saturating_add(array_max_index(a), 1));
    if (index < 0) {
      err_badarraysub(subtext.c_str());
      return -1;
    }
    if (array *a = array_of(var)) {
      if (const std::string *v = array_reference(a, index))
        element = *v;
    } else if (index == 0) {
      if (const std::string *v = scalar_text(var))
        element = *v;
    }
  }
  return element ? char_count(*element) : 0;
}

// The decimal text as a parameter number, or -1 when it is too large to name one.
std::int64_t parameter_number(std::string_view digits) {
  std::int64_t n = 0;
  for (char c : digits) {
    if (n > (INT64_MAX - 9) / 10)
      return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

} // namespace

int valid_length_expression(std::string_view name) {
  if (name.empty() || name[0] != '#')
    return 0;
  std::string_view t = name.substr(1);
  return t.empty() || (t.size() == 1 && special_param_char(t[0])) ||
         ((t[0] >= '0' && t[0] <= '9') && all_digits(t)) || valid_array_reference(t) ||
         legal_identifier(t);
}

std::int64_t parameter_brace_expand_length(std::string_view name) {
  std::string_view t = name.substr(1);
  if (t.empty() || t == "@" || t == "*")
    return number_of_args();

  if (t.size() == 1 && special_param_char(t[0])) {
    switch (t[0]) {
    case '-':
      return static_cast<std::int64_t>(which_set_flags().size());
    case '?':
      return static_cast<std::int64_t>(itos(last_command_exit_value).size());
    case '$':
      return static_cast<std::int64_t>(itos(dollar_dollar_pid).size());
    case '!':
      return last_asynchronous_pid == -1
                 ? 0
                 : static_cast<std::int64_t>(itos(last_asynchronous_pid).size());
    case '#':
      return static_cast<std::int64_t>(itos(number_of_args()).size());
    default:
      return 0;
    }
  }

  if (valid_array_reference(t))
    return array_length_reference(t);

  if ((t[0] >= '0' && t[0] <= '9') && all_digits(t)) {
    std::int64_t n = parameter_number(t);
    std::optional<std::string> v = n >= 0 ? get_dollar_var_value(n) : std::nullopt;
    if (!v && unbound_vars_is_error)
      return INT64_MIN;
    return v ? char_count(*v) : 0;
  }

  if (shell_variable *var = find_variable(t);
      var && !invisible_p(var) && (array_p(var) || assoc_p(var))) {
    const std::string *v = nullptr;
    if (assoc_table *h = assoc_of(var))
      v = assoc_reference(h, "0");
    else
      v = array_reference(array_of(var), 0);
    if (!v && unbound_vars_is_error)
      return INT64_MIN;
    return v ? char_count(*v) : 0;
  }

  std::string dollar = "$";
  dollar.append(t);
  std::unique_ptr<word_list> list = expand_string(dollar, QF_DOUBLE_QUOTES);
  std::optional<std::string> text = string_list(list.get());
  return text ? char_count(*text) : 0;
}

int chk_arithsub(std::string_view s) {
  std::mbstate_t state{};
  int depth = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '(') {
      depth++;
    } else if (c == ')') {
      if (--depth < 0)
        return 0;
    }
    if (c == '\\') {
      i++;
      if (i < s.size())
        i += char_len(s, i, state);
    } else if (c == '\'') {
      i = skip_single_quoted(s, i + 1);
    } else if (c == '"') {
      i = skip_double_quoted(s, i + 1);
    } else {
      i += char_len(s, i, state);
    }
  }
  return depth == 0;
}
