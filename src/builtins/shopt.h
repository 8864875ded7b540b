// The shopt builtin's options.
#pragma once

// Sets or unsets one shopt option; an unknown name is reported and gives non-zero.
int shopt_setopt(const char *name, int on);
// Lists the shopt options (all when name is null), as `shopt -s/-u` lines when reusable.
int shopt_listopt(const char *name, int reusable);
// Applies YOSKOPTS from the environment unless no_import is set.
void initialize_yoskopts(int no_import);
// Makes the read-only option login_shell report whether this is a login shell.
void set_login_shell(const char *name, int on);
