// The set and unset builtins, the table of the named `set -o` options and SHELLOPTS.
#include "builtins/set.h"

#include <cstdio>
#include <cstring>
#include <libintl.h>

#include "arrayfunc.h"
#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "builtins/shopt.h"
#include "command.h"
#include "flags.h"
#include "general.h"
#include "input.h"
#include "lib/skarvel/skarvel.h"
#include "shell.h"
#include "variables.h"
#include "yoskhist.h"

// Turns shell options on and off by letter or by name, replaces the positional parameters, and
// removes variables, functions and array elements. Named options go through one table whose rows
// lead to a letter flag, a handler function or a plain int, so reading, listing and setting agree.
// SHELLOPTS is derived from that table as a readonly colon-separated list. Setting a single named
// option does not refresh it, so set_builtin and initialize_shell_options call set_shellopts once
// their changes are done.
#define _(s) gettext(s)

namespace {

using o_set_func_t = int (*)(int on_or_off, const char *name);
using o_get_func_t = int (*)(const char *name);

int set_edit_mode(int on_or_off, const char *name);
int get_edit_mode(const char *name);
int yosk_set_history(int on_or_off, const char *name);
int set_ignoreeof(int on_or_off, const char *name);
int set_posix_mode(int on_or_off, const char *name);

// A nonzero letter takes precedence over the other columns. A row with neither letter nor set_func
// must have a variable, because set_minus_o_option writes through that pointer without a check.
struct o_option {
  const char *name;
  int letter;
  int *variable;
  o_set_func_t set_func;
  o_get_func_t get_func;
};

// The named options in listing order: a row with a letter aliases that flag.
const o_option o_options[] = {
    {"allexport", 'a', nullptr, nullptr, nullptr},
    {"braceexpand", 'B', nullptr, nullptr, nullptr},
    {"zelto", 0, nullptr, set_edit_mode, get_edit_mode},
    {"errexit", 'e', nullptr, nullptr, nullptr},
    {"errtrace", 'E', nullptr, nullptr, nullptr},
    {"functrace", 'T', nullptr, nullptr, nullptr},
    {"hashall", 'h', nullptr, nullptr, nullptr},
    {"histexpand", 'H', nullptr, nullptr, nullptr},
    {"history", 0, &enable_history_list, yosk_set_history, nullptr},
    {"ignoreeof", 0, &ignoreeof, set_ignoreeof, nullptr},
    {"interactive-comments", 0, &interactive_comments, nullptr, nullptr},
    {"keyword", 'k', nullptr, nullptr, nullptr},
    {"monitor", 'm', nullptr, nullptr, nullptr},
    {"noclobber", 'C', nullptr, nullptr, nullptr},
    {"noexec", 'n', nullptr, nullptr, nullptr},
    {"noglob", 'f', nullptr, nullptr, nullptr},
    {"nolog", 0, &dont_save_function_defs, nullptr, nullptr},
    {"notify", 'b', nullptr, nullptr, nullptr},
    {"nounset", 'u', nullptr, nullptr, nullptr},
    {"onecmd", 't', nullptr, nullptr, nullptr},
    {"physical", 'P', nullptr, nullptr, nullptr},
    {"pipefail", 0, &pipefail_opt, nullptr, nullptr},
    {"posix", 0, &posixly_correct, set_posix_mode, nullptr},
    {"privileged", 'p', nullptr, nullptr, nullptr},
    {"verbose", 'v', nullptr, nullptr, nullptr},
    {"vi", 0, nullptr, set_edit_mode, get_edit_mode},
    {"xtrace", 'x', nullptr, nullptr, nullptr},
};

const o_option *find_minus_o_option(std::string_view name) {
  for (const o_option &o : o_options)
    if (name == o.name)
      return &o;
  return nullptr;
}

// Gives -1 when find_flag does not know the row's letter, which keeps that state apart from a
// plain off (0).
int option_value(const o_option &o) {
  if (o.letter) {
    const int *on = find_flag(o.letter);
    return on ? *on : -1;
  }
  if (o.get_func)
    return o.get_func(o.name);
  return o.variable ? *o.variable : 0;
}

// Switching a mode off only has an effect when it is the current one: `set +o vi` while zelto is
// active leaves line editing as it was. The result is 1 while line editing is on.
int set_edit_mode(int on_or_off, const char *name) {
  if (on_or_off == FLAG_ON) {
    sk_variable_bind("editing-mode", name);
    if (interactive)
      with_input_from_stdin();
    no_line_editing = 0;
  } else {
    bool zelto = sk_editing_mode == 1;
    if ((zelto && std::strcmp(name, "zelto") == 0) || (!zelto && std::strcmp(name, "vi") == 0)) {
      if (interactive)
        with_input_from_stream(stdin, "stdin");
      no_line_editing = 1;
    }
  }
  return 1 - no_line_editing;
}

// With line editing off both modes read as 0, whatever sk_editing_mode still holds, so at most one
// of the two is listed as on.
int get_edit_mode(const char *name) {
  if (no_line_editing)
    return 0;
  return std::strcmp(name, "zelto") == 0 ? sk_editing_mode == 1 : sk_editing_mode == 0;
}

int yosk_set_history(int on_or_off, const char *) {
  if (on_or_off == FLAG_ON) {
    enable_history_list = 1;
    yosk_history_enable();
    // Switching history on again after lines have been counted in this session must not load the
    // saved history a second time.
    if (history_lines_this_session == 0)
      load_history();
  } else {
    enable_history_list = 0;
    yosk_history_disable();
  }
  return 1 - enable_history_list;
}

// Keeps the int and the IGNOREEOF variable in step: on binds it to 10, off removes it. The
// lower-case variable goes in both cases, and sv_ignoreeof runs last, once the variable has its
// new state.
int set_ignoreeof(int on_or_off, const char *) {
  ignoreeof = on_or_off == FLAG_ON;
  unbind_variable("ignoreeof");
  if (ignoreeof)
    bind_variable("IGNOREEOF", std::string_view("10"), 0);
  else
    unbind_variable("IGNOREEOF");
  sv_ignoreeof("IGNOREEOF");
  return 0;
}

int set_posix_mode(int on_or_off, const char *) {
  posixly_correct = on_or_off == FLAG_ON;
  if (posixly_correct)
    bind_variable("POSIXLY_CORRECT", std::string_view("y"), 0);
  else
    unbind_variable("POSIXLY_CORRECT");
  sv_strict_posix("POSIXLY_CORRECT");
  return 0;
}

} // namespace

int minus_o_option_value(std::string_view name) {
  const o_option *o = find_minus_o_option(name);
  return o ? option_value(*o) : -1;
}

// Returns STATUS_USAGE for an unknown name, 1 when change_flag refuses the letter, and 0
// otherwise. The handler's own return value is dropped, since some handlers return the new state
// and not a status.
int set_minus_o_option(int on_or_off, const char *option_name) {
  const o_option *o = find_minus_o_option(option_name);
  if (o == nullptr) {
    sh_invalidoptname(option_name);
    return STATUS_USAGE;
  }
  if (o->letter) {
    if (change_flag(o->letter, on_or_off) == FLAG_ERROR) {
      sh_invalidoptname(option_name);
      return 1;
    }
    return 0;
  }
  if (o->set_func)
    o->set_func(on_or_off, o->name);
  else
    *o->variable = on_or_off == FLAG_ON;
  return 0;
}

// A mode of -1 lists every option; otherwise only those whose value equals mode. With errexit on,
// reusable output is `set -o errexit`, which can be run again as a command; the other form is a
// padded name and on or off.
void list_minus_o_opts(int mode, int reusable) {
  for (const o_option &o : o_options) {
    int value = option_value(o);
    if (mode != -1 && value != mode)
      continue;
    if (reusable)
      std::printf("set %co %s\n", value ? '-' : '+', o.name);
    else
      std::printf("%-15s\t%s\n", o.name, value ? _("on") : _("off"));
  }
}

std::vector<std::string> get_minus_o_opts() {
  std::vector<std::string> names;
  for (const o_option &o : o_options)
    names.emplace_back(o.name);
  return names;
}

// Joins the names in order, so braceexpand and hashall become `braceexpand:hashall`; an empty list
// gives an empty value.
void bind_option_list_variable(const char *name, const std::vector<const char *> &names) {
  std::string value;
  for (const char *n : names) {
    if (!value.empty())
      value += ':';
    value += n;
  }
  shell_variable *v = find_variable(name);
  bool exported = false;
  if (v) {
    // The readonly attribute is lifted for the assignment and put back afterwards, so the shell
    // can update a variable that users cannot.
    v->attributes &= ~ATTR_READONLY;
    exported = exported_p(v);
  }
  v = bind_variable(name, value, 0);
  if (v) {
    v->attributes |= ATTR_READONLY;
    // The assignment may export the variable when mark_modified_vars is set. That is undone unless
    // it was exported before, so an update here does not by itself put the list in the
    // environment.
    if (mark_modified_vars && !exported && exported_p(v))
      v->attributes &= ~ATTR_EXPORTED;
  }
}

// Takes only values of exactly 1, so a row reporting -1 is left out.
void set_shellopts() {
  std::vector<const char *> names;
  for (const o_option &o : o_options)
    if (option_value(o) == 1)
      names.push_back(o.name);
  bind_option_list_variable("SHELLOPTS", names);
}

// Only turns options on, and skips empty pieces: `vi::xtrace` enables vi and xtrace. An unknown
// name gets its message and the remaining names are still applied.
void parse_shellopts(const std::string &value) {
  int vptr = 0;
  while (std::optional<std::string> name = extract_colon_unit(value, &vptr))
    if (!name->empty())
      set_minus_o_option(FLAG_ON, name->c_str());
}

// A nonzero no_import ignores an inherited value. Otherwise only an imported, non-array variable
// that has a value is applied. SHELLOPTS is rebuilt either way.
void initialize_shell_options(int no_import) {
  if (!no_import) {
    shell_variable *var = find_variable("SHELLOPTS");
    // A copy: turning options on rebuilds the variable.
    if (var && imported_p(var) && !array_p(var) && !assoc_p(var) && value_cell(var))
      parse_shellopts(std::string(*value_cell(var)));
  }
  set_shellopts();
}

// Writes the ints directly: no handler runs, and neither IGNOREEOF nor SHELLOPTS is updated here.
void reset_shell_options() {
  enable_history_list = remember_on_history = 1;
  ignoreeof = 0;
}

int set_builtin(word_list *list) {
  if (list == nullptr) {
    std::optional<var_list> vars = all_shell_variables();
    print_var_list(vars ? &*vars : nullptr);
    if (!posixly_correct) {
      std::optional<var_list> funcs = all_shell_functions();
      print_func_list(funcs ? &*funcs : nullptr);
    }
    return sh_chkwrite(0);
  }

  // Every option is checked before any of them changes.
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, optflags)) != -1)
    if (opt == '?') {
      builtin_usage();
      // `set -?` asks for the usage text and succeeds; any other rejected letter is a usage error.
      return list_optopt == '?' ? 0 : STATUS_USAGE;
    }

  int rv = 0;
  bool opts_changed = false;
  bool force_assignment = false;
  for (; list; list = list->next.get()) {
    const char *arg = list->word->text.c_str();
    // Both words end the options. `--` replaces the positional parameters even when nothing
    // follows, while a lone `-` switches off x and v and leaves the parameters alone unless
    // operands follow.
    if (arg[0] == '-' && (arg[1] == '\0' || (arg[1] == '-' && arg[2] == '\0'))) {
      // From here list is the first operand or null. arg still points into the previous word,
      // which the test below reads.
      list = list->next.get();
      if (arg[1] == '-')
        force_assignment = true;
      else {
        change_flag('x', FLAG_OFF);
        change_flag('v', FLAG_OFF);
        opts_changed = true;
      }
      break;
    }
    // The sign character itself is handed on as on_or_off, so this relies on FLAG_ON being '-' and
    // FLAG_OFF being '+'.
    int on_or_off = arg[0];
    if (on_or_off != '-' && on_or_off != '+')
      break;
    // Walks the letters of one word. In `-euo pipefail`, e and u are set as flags, then o takes
    // the next word as its name.
    while (int flag_name = *++arg) {
      if (flag_name == '?') {
        builtin_usage();
        return 0;
      }
      if (flag_name == 'o') {
        word_list *next = list->next.get();
        if (next == nullptr) {
          list_minus_o_opts(-1, on_or_off == '+');
          rv = sh_chkwrite(rv);
          continue;
        }
        const std::string &option_name = next->word->text;
        // A word that cannot be a name is left in the list: `set -o -e` prints the options, then
        // the outer loop handles `-e`. An empty word stays too and becomes the first operand.
        if (option_name.empty() || option_name[0] == '-' || option_name[0] == '+') {
          list_minus_o_opts(-1, on_or_off == '+');
          continue;
        }
        // Stepping onto the name keeps the outer loop from reading it as an operand. arg stays in
        // the original word, so `-oe pipefail` still goes on to e.
        list = next;
        opts_changed = true;
        int r = set_minus_o_option(on_or_off, option_name.c_str());
        // The name is looked up only now, when earlier options have already taken effect: `set -e
        // -o nosuch` fails with errexit on. SHELLOPTS therefore has to be rebuilt before
        // returning.
        if (r != 0) {
          set_shellopts();
          return r;
        }
        continue;
      }
      if (change_flag(flag_name, on_or_off) == FLAG_ERROR) {
        char s[3] = {static_cast<char>(on_or_off), static_cast<char>(flag_name), '\0'};
        sh_invalidopt(s);
        builtin_usage();
        set_shellopts();
        return 1;
      }
      opts_changed = true;
    }
  }

  if (list || force_assignment) {
    // remember_args (list, 1), but the operands are handed over instead of copied: the words
    // after a builtin's name are released once it returns, and nothing reads them before.
    take_positional_words(list);
    set_dollar_vars_changed();
  }
  if (opts_changed)
    set_shellopts();
  return rv;
}

// Without options a name is tried as a variable first and then as a function. A name that fails is
// reported and skipped, and the remaining ones are still handled.
int unset_builtin(word_list *list) {
  bool unset_function = false, unset_variable = false, nameref = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "fnv")) != -1) {
    switch (opt) {
    case 'f':
      unset_function = true;
      break;
    case 'v':
      unset_variable = true;
      break;
    case 'n':
      nameref = true;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  if (unset_function && unset_variable) {
    builtin_error("%s", _("cannot simultaneously unset a function and a variable"));
    return 1;
  }
  // With -f the names are functions, so -n has no meaning and is ignored.
  if (unset_function)
    nameref = false;

  bool any_failed = false;
  for (; list; list = list->next.get()) {
    std::string name = list->word->text;
    std::string sub;
    bool unset_array = false;
    bool as_function = unset_function;

    if (!unset_function && valid_array_reference(name)) {
      // Splits at the first bracket and keeps the closing one in the subscript: `arr[2]` gives
      // name `arr` and sub `2]`, the form passed to unbind_array_element.
      std::size_t bracket = name.find('[');
      sub = name.substr(bracket + 1);
      name.resize(bracket);
      unset_array = true;
    }

    // Outside posix mode, -f accepts function names that are not valid identifiers.
    if (!legal_identifier(name) && (!unset_function || posixly_correct)) {
      sh_invalidid(name.c_str());
      any_failed = true;
      continue;
    }

    shell_variable *var = unset_function ? find_function(name)
                          : nameref      ? find_variable_last_nameref(name)
                                         : find_variable(name);

    if (var && !unset_function && non_unsettable_p(var)) {
      builtin_error(_("%s: cannot unset"), name.c_str());
      any_failed = true;
      continue;
    }

    // The fallback to a function applies only when no option was given. as_function then steers
    // the readonly message and the removal below.
    if (var == nullptr && !nameref && !unset_variable && !unset_function) {
      var = find_function(name);
      if (var)
        as_function = true;
    }

    if (var && readonly_p(var)) {
      builtin_error(_("%s: cannot unset: readonly %s"), var->name.c_str(),
                    as_function ? _("function") : _("variable"));
      any_failed = true;
      continue;
    }

    int tem;
    if (var && unset_array && !as_function) {
      if (!array_p(var) && !assoc_p(var)) {
        builtin_error(_("%s: not an array variable"), var->name.c_str());
        any_failed = true;
        continue;
      }
      tem = unbind_array_element(var, sub);
      if (tem == -1)
        any_failed = true;
    } else {
      tem = as_function ? unbind_func(name)
            : nameref   ? unbind_nameref(name)
                        : unbind_variable(name);
    }

    if (tem == -1 && !nameref && !unset_function && !unset_variable && !as_function &&
        find_function(name))
      unbind_func(name);

    // Runs after the removal, so that special variables can react to the new state. name no longer
    // carries a subscript here.
    if (!as_function)
      stupidly_hack_special_variables(name);
  }
  // Unsetting a name that does not exist is not counted as a failure, so it alone still returns 0.
  return any_failed ? 1 : 0;
}
