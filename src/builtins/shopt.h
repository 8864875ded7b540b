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

// shopt cdable_vars: cd takes a name that is no directory as a variable holding one.
extern int cdable_vars;
// shopt cdspell: cd corrects small spelling errors in interactive shells.
extern int cdspelling;
// shopt execfail: a non-interactive shell survives an exec that fails.
extern int no_exit_on_failed_exec;
// shopt shift_verbose: shift reports a count beyond the positional parameters.
extern int print_shift_error;
