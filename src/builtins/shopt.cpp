// Interim: shopt_setopt, shopt_listopt, initialize_yoskopts and set_login_shell, over the few
// options other units keep as plain variables; the shopt builtin replaces this file.
#include "builtins/shopt.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "alias.h"
#include "builtins/common.h"
#include "builtins/exit.h"
#include "general.h"
#include "prompt.h"
#include "shell.h"
#include "subst.h"
#include "variables.h"

namespace {

// shopt login_shell.
int shopt_login_shell = 0;

struct shopt_var {
  const char *name;
  int *value;
  bool read_only;
};

const shopt_var shopt_vars[] = {
    {"checkjobs", &check_jobs_at_exit, false}, {"expand_aliases", &expand_aliases, false},
    {"extdebug", &debugging_mode, false},      {"extglob", &extended_glob, false},
    {"huponexit", &hup_on_exit, false},        {"login_shell", &shopt_login_shell, true},
    {"promptvars", &promptvars, false},        {"sourcepath", &source_uses_path, false},
};

} // namespace

int shopt_setopt(const char *name, int on) {
  for (const shopt_var &v : shopt_vars) {
    if (std::string_view(name) != v.name)
      continue;
    if (!v.read_only)
      *v.value = on != 0;
    return 0;
  }
  builtin_error("%s: invalid shell option name", name);
  return 1;
}

int shopt_listopt(const char *name, int reusable) {
  int status = 0;
  bool found = name == nullptr;
  for (const shopt_var &v : shopt_vars) {
    if (name && std::string_view(name) != v.name)
      continue;
    found = true;
    if (reusable)
      std::printf("shopt %s %s\n", *v.value ? "-s" : "-u", v.name);
    else
      std::printf("%-15s\t%s\n", v.name, *v.value ? "on" : "off");
  }
  if (!found) {
    builtin_error("%s: invalid shell option name", name);
    status = 1;
  }
  return status;
}

void initialize_yoskopts(int no_import) {
  if (no_import)
    return;
  const std::string *value = get_string_value("YOSKOPTS");
  if (!value)
    return;
  int index = 0;
  while (std::optional<std::string> name = extract_colon_unit(*value, &index))
    for (const shopt_var &v : shopt_vars)
      if (*name == v.name && !v.read_only)
        *v.value = 1;
}

void set_login_shell(const char *, int on) { shopt_login_shell = on != 0; }
