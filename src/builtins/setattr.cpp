// The export and readonly builtins, and the listing of variables and functions with their
// attributes in the form declare reads back.
#include "builtins/setattr.h"

#include <cstdio>
#include <libintl.h>
#include <string>

#include "arrayfunc.h"
#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "general.h"
#include "lib/sh/shquote.h"
#include "make_cmd.h"
#include "print_cmd.h"
#include "shell.h"
#include "subst.h"
#include "variables.h"

// Marks shell variables and functions with attribute bits, or prints those that carry them as
// commands the shell can read again. The two builtins differ only in the bit they hand to
// set_or_show_attributes, which parses the options and then either walks the given names or
// filters a whole table. Every listing ends in show_var_attributes, which picks between the
// declare form and the POSIX form. Changes that can affect the exported environment set
// array_needs_making.
#define _(s) gettext(s)

namespace {
// export and readonly list in their own form in POSIX mode.
int readonly_or_export() {
  // Goes by the builtin that is running, so a listing asked for by another builtin keeps the
  // declare form even in POSIX mode.
  return this_shell_builtin == readonly_builtin || this_shell_builtin == export_builtin;
}

void print_function_text(shell_variable *var) {
  std::printf(
      "%s\n",
      named_function_string(var->name, function_cell(var), FNS_MULTILINE | FNS_EXTERNAL).c_str());
}
} // namespace

int export_builtin(word_list *list) { return set_or_show_attributes(list, ATTR_EXPORTED, 0); }

int readonly_builtin(word_list *list) { return set_or_show_attributes(list, ATTR_READONLY, 0); }

int set_or_show_attributes(word_list *list, int attribute, int nodefs) {
  bool undo = false, functions_only = false, arrays_only = false, assoc_only = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "aAfnp")) != -1) {
    switch (opt) {
    case 'n':
      undo = true;
      break;
    case 'f':
      functions_only = true;
      break;
    case 'a':
      arrays_only = true;
      break;
    case 'A':
      assoc_only = true;
      break;
    // Listing is what happens without names anyway, so -p needs no flag; together with names it
    // has no effect.
    case 'p':
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  int assign_error = 0, any_failed = 0;
  if (list) {
    // Set before the loop because the function branch changes attributes directly, without going
    // through set_var_attribute.
    if (attribute & ATTR_EXPORTED)
      array_needs_making = 1;
    // readonly -n never takes the attribute away.
    if (undo && (attribute & ATTR_READONLY))
      attribute &= ~ATTR_READONLY;

    for (; list; list = list->next.get()) {
      const std::string &word = list->word->text;
      // With -f the whole word is taken as the function's name, so nothing is ever assigned here.
      if (functions_only) {
        shell_variable *var = find_function(word);
        if (var == nullptr) {
          builtin_error(_("%s: not a function"), word.c_str());
          any_failed++;
        } else if (undo) {
          var->attributes &= ~attribute;
        } else {
          var->attributes |= attribute;
        }
        continue;
      }

      int assign = assignment(word, 0);
      std::string name = word;
      // assign is the offset of the `=`, or 0 without an assignment. For `X+=1` it is 2: the name
      // is cut to `X+`, then loses the plus and becomes `X`, while word keeps the full text for
      // the assignment.
      if (assign) {
        name.resize(assign);
        if (name.back() == '+')
          name.pop_back();
      }
      if (!legal_identifier(name)) {
        sh_invalidid(name.c_str());
        if (assign)
          assign_error++;
        else
          any_failed++;
        continue;
      }

      if (assign) {
        if (arrays_only || assoc_only) {
          // declare makes the array, and assigns a compound value the way it always does.
          auto w = make_word_list(make_bare_word(word), nullptr);
          // The operand's flags go onto the new word before w is moved into tlist, so
          // declare_builtin sees the word as it was marked. If both -a and -A were given, -a wins.
          w->word->flags = list->word->flags;
          auto tlist = make_word_list(make_bare_word(arrays_only ? "-a" : "-A"), std::move(w));
          if (declare_builtin(tlist.get()) != 0)
            assign_error++;
        } else if (do_assignment_no_expand(word) == 0) {
          assign_error++;
        }
      }
      // The attribute comes after the value: a variable made readonly first would refuse its own
      // assignment.
      set_var_attribute(name, attribute, undo);
    }
  } else {
    std::optional<var_list> variable_list;
    if ((attribute & ATTR_FUNCTION) || functions_only) {
      variable_list = all_shell_functions();
      // The type bit only selects the table. Left in beside another bit it would match every
      // function in the test below, so it stays only when it is the sole thing asked for. The
      // array and assoc bits are treated alike.
      if (attribute != ATTR_FUNCTION)
        attribute &= ~ATTR_FUNCTION;
    } else {
      variable_list = all_shell_variables();
    }
    if (attribute & ATTR_ARRAY) {
      arrays_only = true;
      if (attribute != ATTR_ARRAY)
        attribute &= ~ATTR_ARRAY;
    } else if (attribute & ATTR_ASSOC) {
      assoc_only = true;
      if (attribute != ATTR_ASSOC)
        attribute &= ~ATTR_ASSOC;
    }
    if (variable_list)
      for (shell_variable *var : *variable_list) {
        if ((arrays_only && !array_p(var)) || (assoc_only && !assoc_p(var)))
          continue;
        if (var->attributes & attribute) {
          show_var_attributes(var, readonly_or_export(), nodefs);
          // The first failed write ends the listing, and its status becomes the result.
          if ((any_failed = sh_chkwrite(any_failed)) != 0)
            break;
        }
      }
  }
  // An assignment error outranks other failures: `export 1x=5` gives STATUS_BAD_ASSIGN, while
  // `export 1x` gives 1.
  if (assign_error)
    return STATUS_BAD_ASSIGN;
  return any_failed ? 1 : 0;
}

int show_all_var_attributes(int v, int nodefs) {
  std::optional<var_list> variable_list = v ? all_shell_variables() : all_shell_functions();
  int any_failed = 0;
  if (variable_list)
    for (shell_variable *var : *variable_list) {
      show_var_attributes(var, readonly_or_export(), nodefs);
      if ((any_failed = sh_chkwrite(any_failed)) != 0)
        break;
    }
  return any_failed ? 1 : 0;
}

int show_var_attributes(shell_variable *var, int pattr, int nodefs) {
  bool posix_form = pattr && posixly_correct;
  std::string flags;
  if (array_p(var))
    flags += 'a';
  if (assoc_p(var))
    flags += 'A';
  if (function_p(var))
    flags += 'f';
  // The POSIX form keeps only the type letters, since the command name printed in front already
  // tells the attribute.
  if (!posix_form) {
    if (integer_p(var))
      flags += 'i';
    if (nameref_p(var))
      flags += 'n';
    if (readonly_p(var))
      flags += 'r';
    if (trace_p(var))
      flags += 't';
    if (exported_p(var))
      flags += 'x';
    if (capcase_p(var))
      flags += 'c';
    if (lowercase_p(var))
      flags += 'l';
    if (uppercase_p(var))
      flags += 'u';
  }

  // The definition is printed first, and nodefs is then set so that the line after it carries just
  // the name. A function with no further attributes needs no such line when pattr is 0.
  if (function_p(var) && nodefs == 0 && !posix_form) {
    print_function_text(var);
    nodefs = 1;
    if (pattr == 0 && flags == "f")
      return 0;
  }

  // An exported integer n holding 5 prints as `declare -ix n="5"`, or as `export n="5"` in the
  // POSIX form. A variable without attributes gets `declare --`.
  if (!posix_form)
    std::printf("declare -%s ", flags.empty() ? "-" : flags.c_str());
  else if (!flags.empty())
    std::printf("%s -%s ", this_command_name, flags.c_str());
  else
    std::printf("%s ", this_command_name);

  if (array_p(var))
    print_array_assignment(var, 1);
  else if (assoc_p(var))
    print_assoc_assignment(var, 1);
  else if (function_p(var) && (nodefs || posix_form))
    std::printf("%s\n", var->name.c_str());
  else if (function_p(var))
    print_function_text(var);
  else if (invisible_p(var) || value_cell(var) == nullptr)
    std::printf("%s\n", var->name.c_str());
  else
    std::printf("%s=%s\n", var->name.c_str(), sh_double_quote(*value_cell(var)).c_str());
  return 0;
}

int show_name_attributes(std::string_view name, int nodefs) {
  shell_variable *var = find_variable_noref(name);
  if (var && !invisible_p(var)) {
    show_var_attributes(var, readonly_or_export(), nodefs);
    return 0;
  }
  return 1;
}

int show_func_attributes(std::string_view name, int nodefs) {
  shell_variable *var = find_function(name);
  if (var) {
    show_var_attributes(var, readonly_or_export(), nodefs);
    return 0;
  }
  return 1;
}

void set_var_attribute(std::string_view name, int attribute, int undo) {
  shell_variable *var = nullptr;
  if (undo == 0) {
    shell_variable *tv = find_tempenv_variable(name);
    // A variable of the temporary environment is copied into a lasting one, with its other
    // attributes but without ATTR_TEMP_VAR. ATTR_PROPAGATE is left off the temporary one only when
    // a global variable is being made readonly.
    if (tv && tempvar_p(tv)) {
      std::string tvalue = value_cell(tv) ? *value_cell(tv) : std::string();
      var = bind_variable(tv->name, tvalue, 0);
      if (var) {
        var->attributes |= tv->attributes & ~ATTR_TEMP_VAR;
        if (!(var->context == 0 && (attribute & ATTR_READONLY) &&
              find_global_variable(name) == var))
          tv->attributes |= ATTR_PROPAGATE;
        if (var->context != 0)
          var->attributes |= ATTR_PROPAGATE;
      }
      tv->attributes |= attribute;
      stupidly_hack_special_variables(tv->name);
    } else {
      var = find_variable_notempenv(name);
      if (var == nullptr) {
        // A name that does not exist yet is created without a value and marked invisible, so it
        // can hold the attribute while show_var_attributes prints only its name and
        // show_name_attributes reports it as absent.
        var = bind_variable(name, std::nullopt, 0);
        if (var)
          var->attributes |= ATTR_INVISIBLE;
      }
      if (var && var->context != 0)
        var->attributes |= ATTR_PROPAGATE;
    }
  } else {
    var = find_variable(name);
  }

  if (var) {
    if (undo)
      var->attributes &= ~attribute;
    else
      var->attributes |= attribute;
  }
  // The second test is needed for undo: exported_p is already false by then, yet the environment
  // still has to be rebuilt without the variable.
  if (var && (exported_p(var) || (attribute & ATTR_EXPORTED)))
    array_needs_making = 1;
}
