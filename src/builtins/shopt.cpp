// Interim: the option variables command_oriented_history, complete_fullquote,
// dircomplete_expand, dircomplete_spelling, force_fignore, force_append_history,
// history_reediting, hist_verify, literal_history, mail_warning, no_empty_command_completion,
// prog_completion_enabled and dont_save_function_defs, held here until the units that read them
// define them. The shopt builtin: the table of optional behaviours, YOSKOPTS and the
// compatibility level.
#include "builtins/shopt.h"

#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <string_view>

#include "alias.h"
#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/exit.h"
#include "builtins/getopt.h"
#include "builtins/set.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "lib/glob/glob.h"
#include "lib/glob/strmatch.h"
#include "make_cmd.h"
#include "parse/parse.h"
#include "pathexp.h"
#include "prompt.h"
#include "shell.h"
#include "subst.h"
#include "variables.h"
#include "yoskline.h"

// Keeps a table that ties each option name to the int the rest of the shell reads, and changes or
// prints those ints. shopt_builtin turns its letters into flag bits and picks one handler; with -o
// the handlers work on the `set -o` options instead. Changes by name go through toggle_shopts,
// which stores the value, runs the row's hook and then rebuilds YOSKOPTS. At startup the flow is
// reversed: initialize_yoskopts reads an imported YOSKOPTS into the table before rebuilding the
// variable.
#define _(s) gettext(s)

// shopt cdable_vars: cd takes an operand that names no directory as a variable's name.
int cdable_vars = 0;
// shopt cdspell: an interactive cd corrects small misspellings of directory names.
int cdspelling = 0;
int command_oriented_history = 1;
int complete_fullquote = 1;
int dircomplete_expand = 0;
int dircomplete_spelling = 0;
// shopt execfail: a non-interactive shell goes on after an exec that failed.
int no_exit_on_failed_exec = 0;
int force_fignore = 1;
int force_append_history = 0;
int history_reediting = 0;
int hist_verify = 0;
int literal_history = 0;
int mail_warning = 0;
int no_empty_command_completion = 0;
int prog_completion_enabled = 1;
// shopt shift_verbose: shift reports a count beyond the positional parameters.
int print_shift_error = 0;
int dont_save_function_defs = 0;

// 43 is also the level set_compatibility_level falls back to when no compat option is on.
int shell_compatibility_level = 43;

namespace {

// shopt login_shell: reports whether this is a login shell.
int shopt_login_shell = 0;
// The compatibility options; at most one is on.
int shopt_compat31 = 0;
int shopt_compat32 = 0;
int shopt_compat40 = 0;
int shopt_compat41 = 0;
int shopt_compat42 = 0;
// Whether the shell's name made it restricted: -1 until first asked.
int restricted_by_name = -1;

using shopt_set_func_t = int (*)(const char *name, int value);

// Declared ahead because the table below takes their addresses.
int set_compatibility_level(const char *name, int value);
int shopt_enable_hostname_completion(const char *, int value);
int set_shellopts_after_change(const char *, int);
int set_restricted_shell(const char *, int);

// value points at the live variable, so a store through it takes effect at once. set_func may be
// null; toggle_shopts calls it after the store, which lets a hook overrule the value just written.
struct shopt_var {
  const char *name;
  int *value;
  shopt_set_func_t set_func;
};

// The options in listing order.
const shopt_var shopt_vars[] = {
    {"autocd", &autocd, nullptr},
    {"cdable_vars", &cdable_vars, nullptr},
    {"cdspell", &cdspelling, nullptr},
    {"checkhash", &check_hashed_filenames, nullptr},
    {"checkjobs", &check_jobs_at_exit, nullptr},
    {"checkwinsize", &check_window_size, nullptr},
    {"cmdhist", &command_oriented_history, nullptr},
    {"compat31", &shopt_compat31, set_compatibility_level},
    {"compat32", &shopt_compat32, set_compatibility_level},
    {"compat40", &shopt_compat40, set_compatibility_level},
    {"compat41", &shopt_compat41, set_compatibility_level},
    {"compat42", &shopt_compat42, set_compatibility_level},
    {"complete_fullquote", &complete_fullquote, nullptr},
    {"direxpand", &dircomplete_expand, nullptr},
    {"dirspell", &dircomplete_spelling, nullptr},
    {"dotglob", &glob_dot_filenames, nullptr},
    {"execfail", &no_exit_on_failed_exec, nullptr},
    {"expand_aliases", &expand_aliases, nullptr},
    {"extdebug", &debugging_mode, nullptr},
    {"extglob", &extended_glob, nullptr},
    {"extquote", &extended_quote, nullptr},
    {"failglob", &fail_glob_expansion, nullptr},
    {"force_fignore", &force_fignore, nullptr},
    {"globstar", &glob_star, nullptr},
    {"globasciiranges", &glob_asciirange, nullptr},
    {"zuv_errfmt", &zuv_error_format, nullptr},
    {"histappend", &force_append_history, nullptr},
    {"histreedit", &history_reediting, nullptr},
    {"histverify", &hist_verify, nullptr},
    {"hostcomplete", &perform_hostname_completion, shopt_enable_hostname_completion},
    {"huponexit", &hup_on_exit, nullptr},
    {"interactive_comments", &interactive_comments, set_shellopts_after_change},
    {"lastpipe", &lastpipe_opt, nullptr},
    {"lithist", &literal_history, nullptr},
    {"login_shell", &shopt_login_shell, set_login_shell},
    {"mailwarn", &mail_warning, nullptr},
    {"no_empty_cmd_completion", &no_empty_command_completion, nullptr},
    {"nocaseglob", &glob_ignore_case, nullptr},
    {"nocasematch", &match_ignore_case, nullptr},
    {"nullglob", &allow_null_glob_expansion, nullptr},
    {"progcomp", &prog_completion_enabled, nullptr},
    {"promptvars", &promptvars, nullptr},
    {"restricted_shell", &restricted_shell, set_restricted_shell},
    {"shift_verbose", &print_shift_error, nullptr},
    {"sourcepath", &source_uses_path, nullptr},
    {"xpg_echo", &xpg_echo, nullptr},
};

// Separate bits, so letters can be combined in one int. SFLAG and UFLAG also serve as the mode
// argument of the handlers.
constexpr int SFLAG = 0x01;
constexpr int UFLAG = 0x02;
constexpr int QFLAG = 0x04;
constexpr int OFLAG = 0x08;
constexpr int PFLAG = 0x10;

const shopt_var *find_shopt(std::string_view name) {
  for (const shopt_var &v : shopt_vars)
    if (name == v.name)
      return &v;
  return nullptr;
}

void shopt_error(const char *s) { builtin_error(_("%s: invalid shell option name"), s); }

// The row called name; a name not in the table is reported and makes *rval 1.
const shopt_var *find_shopt_or_report(const std::string &name, int *rval) {
  // A successful lookup leaves *rval alone, so an earlier failure in the same list is not lost.
  const shopt_var *v = find_shopt(name);
  if (v == nullptr) {
    shopt_error(name.c_str());
    *rval = 1;
  }
  return v;
}

void clear_compatibility_vars() {
  shopt_compat31 = shopt_compat32 = shopt_compat40 = shopt_compat41 = shopt_compat42 = 0;
}

// Turning one option on turns the others off. With compat31 on, `shopt -s compat32` clears both
// and sets compat32 again, giving level 32; `shopt -u compat32` then leaves none on and gives 43.
int set_compatibility_level(const char *name, int value) {
  if (value) {
    clear_compatibility_vars();
    // The clearing also wiped the value toggle_shopts had just stored, so it is set once more by
    // name.
    if (const shopt_var *v = find_shopt(name))
      *v->value = 1;
  }
  if (shopt_compat31)
    shell_compatibility_level = 31;
  else if (shopt_compat32)
    shell_compatibility_level = 32;
  else if (shopt_compat40)
    shell_compatibility_level = 40;
  else if (shopt_compat41)
    shell_compatibility_level = 41;
  else if (shopt_compat42)
    shell_compatibility_level = 42;
  else
    shell_compatibility_level = 43;
  return 0;
}

int shopt_enable_hostname_completion(const char *, int value) {
  return enable_hostname_completion(value);
}

// Rebuilds SHELLOPTS, since toggle_shopts itself only rebuilds YOSKOPTS.
int set_shellopts_after_change(const char *, int) {
  set_shellopts();
  return 0;
}

// Keeps the option read-only: toggle_shopts has already overwritten restricted_shell with the
// requested value, and this puts back the answer derived from the shell's name. That answer is
// worked out once and cached.
int set_restricted_shell(const char *, int) {
  if (restricted_by_name == -1)
    restricted_by_name = shell_is_restricted(shell_name);
  restricted_shell = restricted_by_name;
  return 0;
}

void print_shopt(const char *name, int value, int flags) {
  if (flags & PFLAG)
    std::printf("shopt %s %s\n", value ? "-s" : "-u", name);
  else
    std::printf("%-15s\t%s\n", name, value ? _("on") : _("off"));
}

// An unknown name does not stop the rest: the valid ones are still changed, and the result is 1.
// YOSKOPTS is rebuilt once, after the whole list.
int toggle_shopts(int mode, word_list *list) {
  int rval = 0;
  for (word_list *l = list; l; l = l->next.get()) {
    const shopt_var *v = find_shopt_or_report(l->word->text, &rval);
    if (v == nullptr)
      continue;
    *v->value = mode == SFLAG;
    if (v->set_func)
      v->set_func(v->name, mode == SFLAG);
  }
  set_yoskopts();
  return rval;
}

// With names, the status is 1 if any of them is off or unknown, which makes `shopt -q nullglob`
// usable as a silent test. Without names the values do not affect the status.
int list_shopts(word_list *list, int flags) {
  if (list == nullptr) {
    if ((flags & QFLAG) == 0)
      for (const shopt_var &v : shopt_vars)
        print_shopt(v.name, *v.value, flags);
    return sh_chkwrite(0);
  }
  int rval = 0;
  for (word_list *l = list; l; l = l->next.get()) {
    const shopt_var *v = find_shopt_or_report(l->word->text, &rval);
    if (v == nullptr)
      continue;
    if (*v->value == 0)
      rval = 1;
    if ((flags & QFLAG) == 0)
      print_shopt(v->name, *v->value, flags);
  }
  return sh_chkwrite(rval);
}

// Here the mode is a filter and nothing is changed; the status does not tell whether any option
// matched.
int list_some_shopts(int mode, int flags) {
  if ((flags & QFLAG) == 0)
    for (const shopt_var &v : shopt_vars)
      if ((mode == SFLAG && *v.value) || (mode == UFLAG && *v.value == 0))
        print_shopt(v.name, *v.value, flags);
  return sh_chkwrite(0);
}

int list_shopt_o_options(word_list *list, int flags) {
  if (list == nullptr) {
    if ((flags & QFLAG) == 0)
      list_minus_o_opts(-1, flags & PFLAG);
    return sh_chkwrite(0);
  }
  int rval = 0;
  for (word_list *l = list; l; l = l->next.get()) {
    int val = minus_o_option_value(l->word->text);
    // Has to be caught before the tests below, where -1 would count as on.
    if (val == -1) {
      sh_invalidoptname(l->word->text.c_str());
      rval = 1;
      continue;
    }
    if (val == 0)
      rval = 1;
    if ((flags & QFLAG) == 0) {
      // An enabled option prints as `set -o name` and a disabled one as `set +o name`, so the
      // output can be run again.
      if (flags & PFLAG)
        std::printf("set %co %s\n", val ? '-' : '+', l->word->text.c_str());
      else
        std::printf("%-15s\t%s\n", l->word->text.c_str(), val ? _("on") : _("off"));
    }
  }
  return sh_chkwrite(rval);
}

// set_minus_o_option leaves SHELLOPTS to its caller, so one rebuild after the loop covers all the
// names. Any failure status is reduced to 1.
int set_shopt_o_options(int mode, word_list *list) {
  int rval = 0;
  for (word_list *l = list; l; l = l->next.get())
    if (set_minus_o_option(mode == SFLAG ? FLAG_ON : FLAG_OFF, l->word->text.c_str()) != 0)
      rval = 1;
  set_shellopts();
  return rval;
}

} // namespace

int shopt_builtin(word_list *list) {
  int flags = 0;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "psuoq")) != -1) {
    switch (opt) {
    case 's':
      flags |= SFLAG;
      break;
    case 'u':
      flags |= UFLAG;
      break;
    case 'q':
      flags |= QFLAG;
      break;
    case 'o':
      flags |= OFLAG;
      break;
    case 'p':
      flags |= PFLAG;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  // Checked before the dispatch, so from here on mode is 0, SFLAG or UFLAG and never both.
  if ((flags & (SFLAG | UFLAG)) == (SFLAG | UFLAG)) {
    builtin_error("%s", _("cannot set and unset shell options simultaneously"));
    return 1;
  }

  int mode = flags & (SFLAG | UFLAG);
  if (flags & OFLAG) {
    if (mode == 0)
      return list_shopt_o_options(list, flags);
    if (list)
      return set_shopt_o_options(mode, list);
    // The comparison gives 1 for -s and 0 for -u, the option value to list; -1 would list them
    // all.
    if ((flags & QFLAG) == 0)
      list_minus_o_opts(mode == SFLAG, flags & PFLAG);
    return sh_chkwrite(0);
  }
  // Names with a mode are changed; without a mode the named options, or all of them, are shown; a
  // mode alone lists the options in that state.
  if (list && mode)
    return toggle_shopts(mode, list);
  if (mode == 0)
    return list_shopts(list, flags);
  return list_some_shopts(mode, flags);
}

// Wraps the name in a one-word list on the stack, so the change runs the hook and rebuilds
// YOSKOPTS just as the builtin would.
int shopt_setopt(const char *name, int on) {
  word_list w;
  w.word = make_bare_word(name);
  return toggle_shopts(on ? SFLAG : UFLAG, &w);
}

int shopt_listopt(const char *name, int reusable) {
  if (name == nullptr)
    return list_shopts(nullptr, reusable ? PFLAG : 0);
  // Unlike list_shopts with a name, this does not turn an option that is off into status 1.
  const shopt_var *v = find_shopt(name);
  if (v == nullptr) {
    shopt_error(name);
    return 1;
  }
  print_shopt(v->name, *v->value, reusable ? PFLAG : 0);
  return sh_chkwrite(0);
}

std::vector<std::string> get_shopt_options() {
  std::vector<std::string> names;
  for (const shopt_var &v : shopt_vars)
    names.emplace_back(v.name);
  return names;
}

// Assigns the variables directly, without running any hooks. Options not named here, such as
// extdebug and lastpipe, keep their current values.
void reset_shopt_options() {
  allow_null_glob_expansion = glob_dot_filenames = 0;
  cdable_vars = mail_warning = 0;
  no_exit_on_failed_exec = print_shift_error = 0;
  check_hashed_filenames = cdspelling = expand_aliases = 0;
  check_window_size = extended_glob = 0;
  force_append_history = literal_history = history_reediting = hist_verify = 0;
  source_uses_path = promptvars = 1;
  command_oriented_history = 1;
  perform_hostname_completion = 1;
  shopt_login_shell = login_shell != 0;
}

// The reverse of set_compatibility_level: the level is given and the options follow. A level
// without an option of its own, such as 43, leaves them all off.
void set_compatibility_opts() {
  clear_compatibility_vars();
  switch (shell_compatibility_level) {
  case 31:
    shopt_compat31 = 1;
    break;
  case 32:
    shopt_compat32 = 1;
    break;
  case 40:
    shopt_compat40 = 1;
    break;
  case 41:
    shopt_compat41 = 1;
    break;
  case 42:
    shopt_compat42 = 1;
    break;
  default:
    break;
  }
}

// The collected pointers refer to the table's string literals, so they stay valid for the call.
// The names come out in table order.
void set_yoskopts() {
  std::vector<const char *> names;
  for (const shopt_var &v : shopt_vars)
    if (*v.value)
      names.push_back(v.name);
  bind_option_list_variable("YOSKOPTS", names);
}

// The list can only turn options on; those it does not name keep their values. vptr carries the
// position in the string from one call to the next.
void parse_yoskopts(const std::string &value) {
  int vptr = 0;
  while (std::optional<std::string> name = extract_colon_unit(value, &vptr)) {
    if (const shopt_var *v = find_shopt(*name))
      *v->value = 1;
  }
}

void initialize_yoskopts(int no_import) {
  if (!no_import) {
    shell_variable *var = find_variable("YOSKOPTS");
    // Only a plain variable that came from the environment and has a value is read; arrays are
    // ruled out before value_cell is used as a string.
    if (var && imported_p(var) && !array_p(var) && !assoc_p(var) && value_cell(var))
      parse_yoskopts(*value_cell(var));
  }
  set_yoskopts();
}

// Ignores the requested value, which toggle_shopts has already stored, and writes the real state
// back over it as 0 or 1.
int set_login_shell(const char *, int) {
  shopt_login_shell = login_shell != 0;
  return 0;
}
