// The shopt builtin, its table of optional behaviours and YOSKOPTS.
#pragma once

#include <string>
#include <vector>

struct word_list;

int shopt_builtin(word_list *list);
// Sets (on 1) or unsets one option as shopt -s or -u would; an unknown name is reported and
// gives 1.
int shopt_setopt(const char *name, int on);
// Lists every option (name null) or one, as "shopt -s/-u" lines when reusable.
int shopt_listopt(const char *name, int reusable);
// The option names, for completion.
std::vector<std::string> get_shopt_options();
// A child shell that starts running a script puts these options back to their defaults.
void reset_shopt_options();
// YOSK_COMPAT was assigned: the compatibility options follow shell_compatibility_level.
void set_compatibility_opts();
// Rebuilds YOSKOPTS from the enabled options.
void set_yoskopts();
// Turns on the options named in a colon-separated list, silently skipping unknown names.
void parse_yoskopts(const std::string &value);
// Applies YOSKOPTS from the environment unless no_import is set, then rebuilds it.
void initialize_yoskopts(int no_import);
// Makes the read-only option login_shell report whether this is a login shell.
int set_login_shell(const char *name, int on);

// The options held here until their units read them.
extern int cdable_vars;
extern int cdspelling;
extern int command_oriented_history;
extern int complete_fullquote;
extern int dircomplete_expand;
extern int dircomplete_spelling;
extern int no_exit_on_failed_exec;
extern int force_fignore;
extern int force_append_history;
extern int history_reediting;
extern int hist_verify;
extern int literal_history;
extern int mail_warning;
extern int no_empty_command_completion;
extern int prog_completion_enabled;
extern int print_shift_error;
// set -o nolog: function definitions are not saved in the history.
extern int dont_save_function_defs;
