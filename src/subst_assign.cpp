// Word expansion: assignment words performed in the shell's own variables, their values
// expanded as assignment right-hand sides, and compound (list) assignments.
#include "arrayfunc.h"
#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "print_cmd.h"
#include "subst.h"
#include "variables.h"

namespace {

// The value of an assignment's text that is exactly one prefix or suffix removal the plain
// form can do; none for any other text, with nothing done.
std::optional<std::string> whole_trim_word_value(std::string_view text) {
  // The first closing brace must be the last character, so ${a%x}y and the nested ${a#${b}} are
  // both turned away here before any value is looked up.
  if (text.size() < 4 || text.substr(0, 2) != "${" || text.find('}') != text.size() - 1)
    return std::nullopt;
  std::size_t index = 0;
  // The remover moves index past what it consumed. A value counts only when index reached the end
  // of the text, since a partial match would drop the remainder.
  std::optional<std::string> value = plain_scalar_remove_pattern(text, &index);
  return value && index == text.size() ? value : std::nullopt;
}

// The value of an assignment's text that is two or more $name or ${name} expansions of set
// parameters one after another, such as $b$c: their values joined, as no splitting or
// globbing follows; none for any other text.
std::optional<std::string> joined_variables_value(std::string_view text) {
  auto name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::string value;
  int parts = 0;
  for (std::size_t i = 0; i < text.size(); parts++) {
    // Each round must start at a dollar sign with something after it. In $b/c the second round
    // starts at the slash, so the whole text is refused and the value gathered so far is thrown
    // away.
    if (text[i] != '$' || i + 1 == text.size())
      return std::nullopt;
    std::size_t end = i + 1;
    if (text[end] == '{') {
      end = text.find('}', end);
      if (end == std::string_view::npos)
        return std::nullopt;
      end++;
    } else {
      while (end < text.size() && name_char(text[end]))
        end++;
    }
    // One parameter without a plain value is enough to refuse the text, which leaves the caller to
    // hand it to the full expansion.
    const std::string *v = simple_variable_value(text.substr(i, end - i), true);
    if (!v)
      return std::nullopt;
    value += *v;
    i = end;
  }
  // A single expansion is refused too, and so is empty text; the caller tries the single form
  // before it comes here.
  if (parts < 2)
    return std::nullopt;
  return value;
}

// Returns 0 when the assignment failed and 1 otherwise. The name stays a view into the word's
// text, so the word must outlive the call unchanged.
int do_assignment_internal(const word_desc *word, bool expand) {
  if (!word)
    return 0;
  std::string_view string = word->text;
  const int offset = assignment(string, 0);
  std::string_view name = string;
  std::string value;
  bool appendop = false, assign_list = false;
  // For a+=b, offset is 2 and the character before it is a plus, so end drops to 1: the name is a,
  // the operator appends, and the value text is b.
  if (offset > 0 && string[offset] == '=') {
    std::size_t end = static_cast<std::size_t>(offset);
    if (string[end - 1] == '+') {
      appendop = true;
      end--;
    }
    name = string.substr(0, end);
    std::string_view temp = string.substr(offset + 1);
    if (expand && (word->flags & WF_COMPOUND_ASSIGN)) {
      // Starting at 1 skips the opening parenthesis, so (x y) yields the list text x y.
      std::size_t ni = 1;
      if (std::optional<std::string> list = extract_array_assignment_list(temp, &ni)) {
        value = std::move(*list);
        assign_list = true;
      }
    } else if (expand && !temp.empty()) {
      // An assignment of one variable's value, an arithmetic result, a trimmed value or
      // variables joined is the commonest; it needs no engine.
      std::optional<std::string> t;
      if (temp.starts_with("${") && (t = whole_trim_word_value(temp)))
        value = std::move(*t);
      else if (const std::string *v = simple_variable_value(temp, true))
        value = *v;
      else if (std::optional<std::string> n = whole_arith_word_value(temp))
        value = std::move(*n);
      else if (std::optional<std::string> j = joined_variables_value(temp))
        value = std::move(*j);
      else
        value =
            expand_string_if_necessary(temp, 0, expand_string_assignment).value_or(std::string());
    } else {
      // Reached with expansion off or with nothing after the equals sign. Without expansion a
      // value such as (x) is stored as that literal string and not as a list.
      value = std::string(temp);
    }
  }

  // The trace comes after expansion and before the store, so it shows the expanded value even when
  // the store is then refused. The plus was cut from the name above and is put back here.
  if (echo_command_at_execute)
    xtrace_print_assignment(appendop ? std::string(name) + "+" : std::string(name), value,
                            assign_list, 1);

  const int aflags = appendop ? ASSIGN_APPEND : 0;
  shell_variable *entry = nullptr;
  // A bracket in the name means one array element. It can hold a single string only, so a list is
  // rejected before anything is stored.
  if (name.find('[') != std::string_view::npos) {
    if (assign_list) {
      report_error("%s: cannot assign list to array member", std::string(name).c_str());
      return 0;
    }
    entry = assign_array_element(name, value, aflags);
    if (!entry)
      return 0;
  } else if (assign_list) {
    int flags = aflags;
    // The local and global flags are exclusive: an argument to a declaring command makes a local
    // unless the word asks for a global.
    if (word->flags & WF_ASSIGN_ARG)
      flags |= (word->flags & WF_ASSIGN_GLOBAL) ? ASSIGN_MAKE_GLOBAL : ASSIGN_MAKE_LOCAL;
    if (word->flags & WF_ASSIGN_ASSOC)
      flags |= ASSIGN_MAKE_ASSOC;
    entry = do_compound_assignment(name, value, flags);
  } else {
    entry = bind_variable(name, value, aflags);
  }
  // This follows the store and runs even if the scalar or list path gave no variable; a failed
  // element assignment has already returned.
  stupidly_hack_special_variables(name);

  if (!entry || readonly_p(entry))
    return 0;
  // Such a variable sets the exit status to 1 yet reports success, so the caller carries on,
  // whereas a readonly one returns 0.
  if (noassign_p(entry)) {
    last_command_exit_value = 1;
    return 1;
  }
  entry->attributes &= ~ATTR_INVISIBLE;
  return 1;
}

} // namespace

int do_word_assignment(const word_desc *word, int) { return do_assignment_internal(word, true); }

// The temporary word needs no flags: they are consulted only when expanding or when a list was
// found, and neither happens here.
int do_assignment_no_expand(std::string_view string) {
  word_desc td;
  td.text = std::string(string);
  return do_assignment_internal(&td, false);
}

// Inside a function the list goes to a local or a global variable according to flags; otherwise it
// goes through the ordinary array assignment. Returns the variable, or null when none could be
// obtained.
shell_variable *do_compound_assignment(std::string_view name, std::string_view value, int flags) {
  const bool mklocal = flags & ASSIGN_MAKE_LOCAL;
  const bool mkassoc = flags & ASSIGN_MAKE_ASSOC;
  const bool mkglobal = flags & ASSIGN_MAKE_GLOBAL;
  if (mklocal && variable_context) {
    shell_variable *v = find_variable(name);
    // The list is expanded before the local is created, so in local a=($a) the right side still
    // reads the outer variable.
    std::unique_ptr<word_list> list = expand_compound_array_assignment(v, value, flags);
    // Without the associative flag, an array already local to this very function is reused. One
    // found in an outer context must be shadowed, or the assignment would change the caller's
    // variable.
    if (mkassoc)
      v = make_local_assoc_variable(name);
    else if (!v || (!array_p(v) && !assoc_p(v)) || v->context != variable_context)
      v = make_local_array_variable(name, 0);
    if (v)
      assign_compound_array_list(v, list.get(), flags);
    return v;
  }
  if (mkglobal && variable_context) {
    shell_variable *v = find_global_variable(name);
    std::unique_ptr<word_list> list = expand_compound_array_assignment(v, value, flags);
    // The global keeps its identity and is converted in place if its kind does not fit. An
    // existing associative array stays associative even when the flag is absent.
    if (mkassoc) {
      if (!v)
        v = make_new_assoc_variable(name);
      else if (!assoc_p(v))
        v = convert_var_to_assoc(v);
    } else {
      if (!v)
        v = make_new_array_variable(name);
      else if (!array_p(v) && !assoc_p(v))
        v = convert_var_to_array(v);
    }
    if (v)
      assign_compound_array_list(v, list.get(), flags);
    return v;
  }
  // At top level variable_context is zero, so the local and global flags lead here as well and are
  // passed on.
  return assign_array_from_string(name, value, flags);
}
