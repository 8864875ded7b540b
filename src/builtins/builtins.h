// The builtin table: what every builtin command is, how the shell looks it up, and the
// functions of the builtins it holds.
#pragma once

#include <string_view>
#include <vector>

#include "builtins/loadable.h"

// The compiled-in rows in their stored order. Rows never move and are never freed: lookups hand
// out pointers to them, and rows loaded later are kept beside them, also after they are deleted.
extern shell_builtin static_shell_builtins[];
// The rows in use, sorted by name for the binary search; deleting a row takes it out of this
// index and leaves the order of the others.
extern std::vector<shell_builtin *> shell_builtins;
// The number of rows in shell_builtins.
extern int num_shell_builtins;
// The row the latest lookup found, null when it found none; builtin_usage prints its synopsis.
extern shell_builtin *current_builtin;
// The builtins of the previous and of the current command; null for other commands.
extern sh_builtin_func_t last_shell_builtin;
extern sh_builtin_func_t this_shell_builtin;

// Sorts shell_builtins into name order; start-up calls it once, enable -f after adding rows.
void initialize_shell_builtins();
// The order of two rows: the first characters' difference, else the full comparison.
int shell_builtin_compare(const shell_builtin *a, const shell_builtin *b);
// The row named name, or null: help topics and deleted rows are never found, disabled ones only
// with disabled_ok.
shell_builtin *builtin_address_internal(std::string_view name, int disabled_ok);
// The function of the enabled builtin called name, or null.
sh_builtin_func_t find_shell_builtin(std::string_view name);
// The same, also finding disabled builtins.
sh_builtin_func_t builtin_address(std::string_view name);
// The function of the enabled POSIX special builtin called name, or null.
sh_builtin_func_t find_special_builtin(std::string_view name);

// A row read from a shared object, with its texts copied so that they outlive the object: it
// replaces the row of the same name in place (disabled rows too), else it is added to the
// index in name order. The row now in the table.
shell_builtin *install_loaded_builtin(const shell_builtin &row);
// Takes the row out of the index; the row itself stays, marked deleted.
void delete_builtin(shell_builtin *row);

// The builtins.
int break_builtin(word_list *list);
int continue_builtin(word_list *list);
int colon_builtin(word_list *list);
int false_builtin(word_list *list);
int echo_builtin(word_list *list);
int printf_builtin(word_list *list);
// shopt xpg_echo: echo interprets backslash escapes without -e.
extern int xpg_echo;
int return_builtin(word_list *list);
int exit_builtin(word_list *list);
int logout_builtin(word_list *list);
int eval_builtin(word_list *list);
int source_builtin(word_list *list);
int declare_builtin(word_list *list);
int local_builtin(word_list *list);
int getopts_builtin(word_list *list);
int set_builtin(word_list *list);
int unset_builtin(word_list *list);
int export_builtin(word_list *list);
int readonly_builtin(word_list *list);
int alias_builtin(word_list *list);
int unalias_builtin(word_list *list);
int builtin_builtin(word_list *list);
int caller_builtin(word_list *list);
int cd_builtin(word_list *list);
int pwd_builtin(word_list *list);
int command_builtin(word_list *list);
int exec_builtin(word_list *list);
int hash_builtin(word_list *list);
int let_builtin(word_list *list);
int shift_builtin(word_list *list);
int test_builtin(word_list *list);
int times_builtin(word_list *list);
int type_builtin(word_list *list);
int shopt_builtin(word_list *list);
int help_builtin(word_list *list);
int enable_builtin(word_list *list);
int pushd_builtin(word_list *list);
int popd_builtin(word_list *list);
int dirs_builtin(word_list *list);
int ulimit_builtin(word_list *list);
int umask_builtin(word_list *list);
int read_builtin(word_list *list);
int mapfile_builtin(word_list *list);
int trap_builtin(word_list *list);
int jobs_builtin(word_list *list);
int disown_builtin(word_list *list);
int fg_builtin(word_list *list);
int bg_builtin(word_list *list);
int suspend_builtin(word_list *list);
int kill_builtin(word_list *list);
int wait_builtin(word_list *list);
