// Interim: parameter_brace_remove_pattern, parameter_brace_substring, parameter_brace_patsub,
// parameter_brace_casemod, valid_length_expression, parameter_brace_expand_length and
// chk_arithsub: lengths of scalars and whole arrays only; the other operators report a bad
// substitution.
// Word expansion: the ${ } operators that work on a parameter's value.
#include "arrayfunc.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "lib/sh/mbutil.h"
#include "subst.h"
#include "variables.h"

namespace {

string_expansion not_built(std::string_view name) {
  last_command_exit_value = 1;
  report_error("%s: bad substitution", std::string(name).c_str());
  return expand_param_error();
}

} // namespace

string_expansion parameter_brace_remove_pattern(std::string_view varname,
                                                std::optional<std::string_view>, std::int64_t,
                                                std::string_view, int, int, int) {
  return not_built(varname);
}

string_expansion parameter_brace_substring(std::string_view varname,
                                           std::optional<std::string_view>, std::int64_t,
                                           std::string_view, int, int) {
  return not_built(varname);
}

string_expansion parameter_brace_patsub(std::string_view varname, std::optional<std::string_view>,
                                        std::int64_t, std::string_view, int, int) {
  return not_built(varname);
}

string_expansion parameter_brace_casemod(std::string_view varname, std::optional<std::string_view>,
                                         std::int64_t, int, std::string_view, int, int) {
  return not_built(varname);
}

int valid_length_expression(std::string_view name) { return name.size() > 1 && name[0] == '#'; }

std::int64_t parameter_brace_expand_length(std::string_view name) {
  std::string_view rest = name.substr(1);
  if (rest.size() > 3 && (rest.ends_with("[@]") || rest.ends_with("[*]"))) {
    shell_variable *v = find_variable(rest.substr(0, rest.size() - 3));
    if (v && array_cell(v))
      return array_num_elements(array_cell(v));
    if (v && assoc_cell(v))
      return assoc_cell(v)->entry_count;
    return v && var_isset(v) ? 1 : 0;
  }
  param_expansion w =
      parameter_brace_expand_word(rest, rest.size() == 1 && rest != "_", 0, 0, nullptr);
  if (w.failed())
    return -1;
  if (!w.value.text)
    return unbound_vars_is_error ? INT64_MIN : 0;
  return static_cast<std::int64_t>(mbstrlen(dequote_escapes(*w.value.text)));
}

int chk_arithsub(std::string_view s) {
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == '\\') {
      i++;
    } else if (c == '\'' || c == '"') {
      std::size_t end = s.find(c, i + 1);
      if (end == std::string_view::npos)
        return 0;
      i = end;
    } else if (c == '(') {
      depth++;
    } else if (c == ')' && --depth < 0) {
      return 0;
    }
  }
  return depth == 0;
}
