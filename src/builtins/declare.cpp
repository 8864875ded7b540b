// The declare, typeset and local builtins: attributes and values of variables and functions,
// arrays, name references and function-local variables, and their listings.
#include <cstdio>
#include <libintl.h>
#include <string>

#include "arrayfunc.h"
#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "builtins/set.h"
#include "builtins/setattr.h"
#include "command.h"
#include "general.h"
#include "print_cmd.h"
#include "shell.h"
#include "variables.h"

// Declares, changes and lists variables and functions for declare, typeset and local, which share
// one routine. Options are first gathered into two masks, attributes to set and attributes to
// clear; without names, or with -p, the work then ends in a listing. Otherwise each word goes
// through the same stages: split into name, subscript and value, find or create the variable,
// refuse forbidden changes, convert to an array if needed, set attributes, and assign. The order
// matters, since the assignment depends on the attributes and array type already being in place. A
// word that fails is counted and skipped, and with few exceptions the next one is still processed.
#define _(s) gettext(s)

namespace {

// Prints a function as declare -f and -F show it; 1 after a write error.
int show_function(shell_variable *var, const std::string &name, int nodefs) {
  if (nodefs && debugging_mode) {
    function_def *def = find_function_def(name);
    if (def)
      std::printf("%s %d %s\n", name.c_str(), def->line,
                  def->defining_file ? def->defining_file->c_str() : "");
    else
      std::printf("%s\n", name.c_str());
  } else if (nodefs) {
    std::printf("%s\n", name.c_str());
  } else {
    std::printf(
        "%s\n",
        named_function_string(name, function_cell(var), FNS_MULTILINE | FNS_EXTERNAL).c_str());
  }
  return sh_chkwrite(0) != 0;
}

int declare_internal(word_list *list, int local_var) {
  int flags_on = 0, flags_off = 0;
  int pflag = 0, nodefs = 0;
  bool mkglobal = false;

  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "+acfgilnprtuxAF")) != -1) {
    bool on = list_opttype != '+';
    // Options introduced by "+" collect in flags_off and those by "-" in flags_on, so one call can
    // do both, as in "-x +i".
    int &flags = on ? flags_on : flags_off;
    switch (opt) {
    case 'a':
      flags |= ATTR_ARRAY;
      break;
    case 'A':
      flags |= ATTR_ASSOC;
      break;
    case 'p':
      // For local, -p is accepted but has no effect.
      if (!local_var)
        pflag++;
      break;
    case 'F':
      nodefs++;
      flags |= ATTR_FUNCTION;
      break;
    case 'f':
      flags |= ATTR_FUNCTION;
      break;
    case 'g':
      if (on)
        mkglobal = true;
      break;
    case 'i':
      flags |= ATTR_INTEGER;
      break;
    case 'n':
      flags |= ATTR_NAMEREF;
      break;
    case 'r':
      flags |= ATTR_READONLY;
      break;
    case 't':
      flags |= ATTR_TRACE;
      break;
    case 'x':
      flags |= ATTR_EXPORTED;
      array_needs_making = 1;
      break;
    case 'c':
      flags |= ATTR_CAPITALIZE;
      // The case conversions exclude one another, so each one switched on also asks for the other
      // two to be cleared. Clearing is done after setting, so -l and -u given together leave
      // neither.
      if (on)
        flags_off |= ATTR_UPPERCASE | ATTR_LOWERCASE;
      break;
    case 'l':
      flags |= ATTR_LOWERCASE;
      if (on)
        flags_off |= ATTR_UPPERCASE | ATTR_CAPITALIZE;
      break;
    case 'u':
      flags |= ATTR_UPPERCASE;
      if (on)
        flags_off |= ATTR_LOWERCASE | ATTR_CAPITALIZE;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  // No names: a listing.
  if (list == nullptr) {
    if (local_var) {
      if (std::optional<var_list> locals = all_local_variables())
        for (shell_variable *var : *locals)
          print_assignment(var);
      return sh_chkwrite(0);
    }
    // With neither -p nor an attribute to set, the listing is the one set prints without
    // arguments; options given with "+" alone also end here.
    if (pflag == 0 && flags_on == 0)
      return set_builtin(nullptr);
    if (pflag && flags_on == 0)
      show_all_var_attributes(1, nodefs);
    else if (pflag && flags_on == ATTR_FUNCTION)
      show_all_var_attributes(0, nodefs);
    else
      set_or_show_attributes(nullptr, flags_on, nodefs);
    return sh_chkwrite(0);
  }

  // With -p and names, words are only looked up and shown. Nothing is assigned or created, and
  // other attributes in flags_on are ignored except the one that selects functions.
  if (pflag) {
    int any_failed = 0;
    for (; list; list = list->next.get()) {
      const std::string &name = list->word->text;
      int r = (flags_on & ATTR_FUNCTION) ? show_func_attributes(name, nodefs)
                                         : show_name_attributes(name, nodefs);
      if (r) {
        sh_notfound(name.c_str());
        any_failed++;
      }
    }
    return sh_chkwrite(any_failed ? 1 : 0);
  }

  // Two counters are kept because they end in different statuses: a single assign_error outranks
  // any number of any_failed.
  int any_failed = 0, assign_error = 0;
  bool functions = (flags_on | flags_off) & ATTR_FUNCTION;
  for (; list; list = list->next.get()) {
    // The name and the value are parts of the word; only messages need copies of them.
    const std::string &word = list->word->text;
    std::string_view name = word;
    std::string_view value;
    int aflags = 0;
    int offset = assignment(word, 0);
    if (offset) {
      value = name.substr(offset + 1);
      name = name.substr(0, offset);
      // assignment gives the position of "=", or 0 when there is none. For "a+=b" it is 2, so
      // value is "b" and name is "a+", from which the sign is cut.
      if (name.back() == '+') {
        aflags |= ASSIGN_APPEND;
        name.remove_suffix(1);
      }
    }

    // The direct self reference is refused here only outside functions.
    if ((flags_on & ATTR_NAMEREF) && variable_context == 0 && offset && name == value) {
      builtin_error(_("%s: nameref variable self references not allowed"),
                    std::string(name).c_str());
      assign_error++;
      continue;
    }

    // The name with its subscript, and the name alone.
    std::string_view fullname = name;
    bool subscripted = false;
    if (std::size_t bracket = name.find('['); bracket != std::string::npos) {
      if (offset == 0 && !valid_array_reference(word)) {
        sh_invalidid(word.c_str());
        assign_error++;
        continue;
      }
      name = name.substr(0, bracket);
      subscripted = true;
    }

    // Outside posix mode a function name need not be an identifier, so the test is waived when
    // functions are meant.
    if (!legal_identifier(name) && !(functions && !posixly_correct)) {
      sh_invalidid(std::string(name).c_str());
      assign_error++;
      continue;
    }

    shell_variable *var = nullptr;
    // Inside a function, without -g, the local variable is made before any lookup. As var is then
    // set, the searches further down are skipped and an outer variable of the same name is not
    // touched.
    if (variable_context && !mkglobal && !functions) {
      if (flags_on & ATTR_ASSOC)
        var = make_local_assoc_variable(name);
      else if ((flags_on & ATTR_ARRAY) || subscripted)
        var = make_local_array_variable(name, subscripted);
      else
        var = make_local_variable(name);
      if (var == nullptr) {
        any_failed++;
        continue;
      }
    }

    if (functions) {
      if (offset) {
        builtin_error("%s", _("cannot use `-f' to make functions"));
        // This returns at once, so the words after it are not processed.
        return 1;
      }
      var = find_function(name);
      if (var == nullptr) {
        any_failed++;
        continue;
      }
      if (readonly_p(var) && (flags_off & ATTR_READONLY)) {
        builtin_error(_("%s: readonly function"), std::string(name).c_str());
        any_failed++;
        continue;
      }
      // Plain -f or -F, with nothing else asked for, prints the function; any further attribute
      // changes it silently instead.
      if (flags_on == ATTR_FUNCTION && flags_off == 0) {
        any_failed += show_function(var, std::string(name), nodefs);
      } else {
        // A function stays a function whatever +f asks.
        var->attributes |= flags_on;
        var->attributes &= ~(flags_off & ~ATTR_FUNCTION);
      }
      continue;
    }

    shell_variable *refvar = nullptr;
    // Ordinary lookup follows a reference to its target. Setting -n must reach the reference
    // itself, so that is searched for first, and a result that is no reference is dropped in
    // favour of the ordinary lookup. For +n both are kept: with r referring to x, refvar is r and
    // var is x.
    if (var == nullptr && (flags_on & ATTR_NAMEREF)) {
      var = mkglobal ? find_global_variable_last_nameref(name) : find_variable_last_nameref(name);
      if (var && !nameref_p(var))
        var = nullptr;
    } else if (var == nullptr && (flags_off & ATTR_NAMEREF)) {
      refvar =
          mkglobal ? find_global_variable_last_nameref(name) : find_variable_last_nameref(name);
      if (refvar && nameref_p(refvar) && value_cell(refvar)) {
        const std::string &target = *value_cell(refvar);
        var = mkglobal ? find_global_variable(target) : find_variable(target);
      } else {
        refvar = nullptr;
      }
    }
    if (var == nullptr)
      var = mkglobal ? find_global_variable(name) : find_variable(name);

    // A variable created without a value is marked invisible, so it exists with its attributes but
    // does not count as set. With a value it starts out empty and is filled further down.
    if (var == nullptr) {
      if (flags_on & ATTR_ASSOC) {
        var = make_new_assoc_variable(name);
        if (var && offset == 0)
          var->attributes |= ATTR_INVISIBLE;
      } else if ((flags_on & ATTR_ARRAY) || subscripted) {
        var = make_new_array_variable(name);
        if (var && offset == 0)
          var->attributes |= ATTR_INVISIBLE;
      } else if (offset) {
        var = mkglobal ? bind_global_variable(name, std::string_view(), 0)
                       : bind_variable(name, std::string_view(), 0);
      } else {
        var = mkglobal ? bind_global_variable(name, std::nullopt, 0)
                       : bind_variable(name, std::nullopt, 0);
        if (var)
          var->attributes |= ATTR_INVISIBLE;
      }
      if (var == nullptr) {
        any_failed++;
        continue;
      }
    } else if (flags_on & ATTR_NAMEREF) {
      // A reference holds a name, so an array cannot become one, and the integer and case
      // attributes are removed because they would alter that name.
      if (array_p(var) || assoc_p(var)) {
        builtin_error(_("%s: reference variable cannot be an array"), std::string(name).c_str());
        assign_error++;
        continue;
      }
      var->attributes &= ~(ATTR_INTEGER | ATTR_UPPERCASE | ATTR_LOWERCASE | ATTR_CAPITALIZE);
    }

    if (readonly_p(var) && (flags_off & ATTR_READONLY)) {
      sh_readonly(std::string(name).c_str());
      any_failed++;
      continue;
    }
    // A readonly variable may still gain attributes; only a value is refused. One that is merely
    // noassign is counted as an error without a message.
    if ((readonly_p(var) || noassign_p(var)) && offset) {
      if (readonly_p(var))
        sh_readonly(std::string(name).c_str());
      assign_error++;
      continue;
    }

    bool compound_array_assign = false, simple_array_assign = false;
    if (offset &&
        (subscripted || (flags_on & (ATTR_ARRAY | ATTR_ASSOC)) || array_p(var) || assoc_p(var))) {
      // The size test must come first, since front and back need a non-empty value. "(1 2)" is a
      // whole list, while "x" is a single element.
      if (value.size() >= 2 && value.front() == '(' && value.back() == ')')
        compound_array_assign = true;
      else
        simple_array_assign = true;
    }

    if (((flags_off & ATTR_ARRAY) && array_p(var)) || ((flags_off & ATTR_ASSOC) && assoc_p(var))) {
      builtin_error(_("%s: cannot destroy array variables in this way"), std::string(name).c_str());
      any_failed++;
      continue;
    }
    if ((flags_on & ATTR_ARRAY) && assoc_p(var)) {
      builtin_error(_("%s: cannot convert associative to indexed array"),
                    std::string(name).c_str());
      any_failed++;
      continue;
    }
    if ((flags_on & ATTR_ASSOC) && array_p(var)) {
      builtin_error(_("%s: cannot convert indexed to associative array"),
                    std::string(name).c_str());
      any_failed++;
      continue;
    }

    // Both conversions may hand back a different variable, so var is replaced. A subscript alone
    // leaves an associative array as it is.
    if ((flags_on & ATTR_ASSOC) && !assoc_p(var))
      var = convert_var_to_assoc(var);
    else if (((flags_on & ATTR_ARRAY) || subscripted) && !array_p(var) && !assoc_p(var))
      var = convert_var_to_array(var);

    // The reference bits wait until the value is in place.
    int onref = flags_on & ATTR_NAMEREF;
    // Arrays cannot be references, so the request is dropped for them and for array assignments.
    if (array_p(var) || assoc_p(var) || compound_array_assign || simple_array_assign)
      onref = 0;
    int offref = flags_off & ATTR_NAMEREF;
    // Attributes go on before the value so that the assignment sees them: for "-i n=2+3" the
    // variable is already an integer when the text "2+3" arrives.
    var->attributes |= flags_on & ~ATTR_NAMEREF;
    var->attributes &= ~(flags_off & ~ATTR_NAMEREF);

    if (compound_array_assign) {
      assign_array_var_from_string(var, value, aflags);
    } else if (simple_array_assign && subscripted) {
      if (assign_array_element(fullname, value, aflags) == nullptr) {
        assign_error++;
        continue;
      }
    } else if (simple_array_assign) {
      // A single value without a subscript goes to index 0 of an indexed array or to key "0" of an
      // associative one.
      if (assoc_p(var))
        bind_assoc_variable(var, var->name, "0", value, aflags);
      else
        bind_array_variable(var->name, 0, value, aflags);
    } else if (offset) {
      shell_variable *tv = bind_variable_value(var, value, aflags | (onref ? ASSIGN_NAMEREF : 0));
      // A refused reference target also removes the variable, so no half-made reference is left
      // under that name.
      if (tv == nullptr && onref) {
        sh_invalidid(std::string(value).c_str());
        assign_error++;
        delete_var(name, mkglobal ? global_variables : shell_variables);
        continue;
      }
    }

    if ((flags_on & (ATTR_EXPORTED | ATTR_READONLY)) && tempvar_p(var)) {
      if (shell_variable *tv = find_tempenv_variable(var->name)) {
        // Value, attributes and name are copied before bind_variable runs, so nothing after it
        // depends on tv. The new variable takes the attributes without ATTR_TEMP_VAR, which makes
        // it an ordinary one.
        std::string tvalue = value_cell(tv) ? *value_cell(tv) : std::string();
        int tattrs = tv->attributes;
        std::string vname = var->name;
        shell_variable *nv = bind_variable(vname, tvalue, 0);
        if (nv) {
          nv->attributes |= tattrs & ~ATTR_TEMP_VAR;
          if (nv->context > 0)
            nv->attributes |= ATTR_PROPAGATE;
        }
      }
      var->attributes |= ATTR_PROPAGATE;
    }

    if (onref)
      var->attributes |= ATTR_NAMEREF;
    if (offref)
      var->attributes &= ~ATTR_NAMEREF;
    // For +n var was the target, so the bits are taken off the reference here as well.
    if (refvar)
      refvar->attributes &= ~flags_off;

    // Reached only by variables that passed every check; functions and failed words have gone on
    // to the next word before this.
    stupidly_hack_special_variables(name);
  }

  if (assign_error)
    return STATUS_BAD_ASSIGN;
  return any_failed ? 1 : 0;
}

} // namespace

int declare_builtin(word_list *list) { return declare_internal(list, 0); }

int local_builtin(word_list *list) {
  if (variable_context)
    return declare_internal(list, 1);
  builtin_error("%s", _("can only be used in a function"));
  return 1;
}
