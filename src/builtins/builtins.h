// The builtin table: what every builtin command is, how the shell looks it up, and the
// functions of the builtins it holds.
#pragma once

#include <string_view>
#include <vector>

struct word_list;

// A builtin takes the words after its name (null when there are none) and returns a status.
using sh_builtin_func_t = int (*)(word_list *);

inline constexpr int BI_ENABLED = 0x01;
inline constexpr int BI_DELETED = 0x02;
inline constexpr int BI_STATIC = 0x04;
inline constexpr int BI_SPECIAL = 0x08;
inline constexpr int BI_ASSIGNMENT = 0x10;
inline constexpr int BI_POSIX = 0x20;

// One row: a command name (or help topic), its function, BI_* flags, the long help (one
// string, null-terminated vector), the usage synopsis, and the shared object it came from.
struct shell_builtin {
  const char *name = nullptr;
  sh_builtin_func_t function = nullptr;
  int flags = 0;
  const char *const *long_doc = nullptr;
  const char *short_doc = nullptr;
  void *handle = nullptr;
};

// The compiled-in rows in their stored order. Rows never move: lookups hand out pointers to
// them, and rows loaded later are added beside them.
extern shell_builtin static_shell_builtins[];
// The rows in use, sorted by name for the binary search.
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

// The builtins.
int break_builtin(word_list *list);
int continue_builtin(word_list *list);
int colon_builtin(word_list *list);
int false_builtin(word_list *list);
int echo_builtin(word_list *list);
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
int jobs_builtin(word_list *list);
int disown_builtin(word_list *list);
int fg_builtin(word_list *list);
int bg_builtin(word_list *list);
int suspend_builtin(word_list *list);
int kill_builtin(word_list *list);
int wait_builtin(word_list *list);
