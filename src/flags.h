// The single-letter option flags of the shell: their globals, the table that maps letters to
// them, turning one on or off, the text of $- and the reset for a script started afresh.
#pragma once

#include <string>

extern int mark_modified_vars;
extern int asynchronous_notification;
extern int errexit_flag;
// `set -e` as it acts; builtins may suspend it while errexit_flag stays.
extern int exit_immediately_on_error;
extern int disallow_filename_globbing;
extern int hashing_enabled;
extern int forced_interactive;
extern int place_keywords_in_env;
extern int jobs_m_flag;
extern int read_but_dont_execute;
extern int privileged_mode;
extern int restricted;
extern int just_one_command;
extern int unbound_vars_is_error;
extern int echo_input_at_read;
extern int echo_command_at_execute;
extern int brace_expansion;
extern int noclobber;
extern int error_trace_mode;
extern int history_expansion;
extern int no_invisible_vars;
extern int no_symbolic_links;
extern int function_trace_mode;
extern int pipefail_opt;
extern int interactive_comments;

struct shell_flag {
  int name;
  int *value;
};

inline constexpr int NUM_SHELL_FLAGS = 22;
// The letters in table order, then a row whose letter is 0.
extern const shell_flag shell_flags[NUM_SHELL_FLAGS + 1];

// The option string of the `set` builtin: "+", the letters, then "o;".
extern char optflags[27];

inline constexpr int FLAG_ON = '-';
inline constexpr int FLAG_OFF = '+';
inline constexpr int FLAG_ERROR = -1;

int *find_flag(int name);
// The old value (0 or 1), or FLAG_ERROR when the letter is unknown or the change refused.
int change_flag(int flag, int on_or_off);
std::string which_set_flags();
void reset_shell_flags();
void initialize_flags();
