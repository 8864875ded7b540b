// Minimal forms of the executor's, start-up's, job control's and history's state and switches
// that the option flags and the variable store use, until those units exist.
#include <cerrno>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "execute_cmd.h"
#include "flags.h"
#include "jobs.h"
#include "parse/shell_input.h"
#include "shell.h"
#include "yoskhist.h"

// Executor.
int executing_builtin = 0;
int expanding_redir = 0;
int subshell_environment = 0;
int subshell_level = 0;
std::optional<std::string> the_printed_command_except_trap;
int funcnest_max = 0;
int builtin_ignoring_errexit = 0;

// Start-up.
int posixly_correct = 0;
int login_shell = 0;
int shell_initialized = 0;
int want_pending_command = 0;
const char *command_execution_string = nullptr;
int read_from_stdin = 0;
std::intmax_t dollar_dollar_pid = 0;
std::time_t shell_start_time = std::time(nullptr);
int shell_level = 0;
const char *current_host_name = nullptr;
int line_number_base = 0;

// Start-up's restriction also locks PATH, SHELL, ENV and YOSK_ENV; until start-up exists,
// `set -r` records the mode only.
void maybe_make_restricted(const char *) { restricted = 1; }
// Privileges are never raised in this shell yet, so there is nothing to drop.
void disable_priv_mode() {}

// Jobs: job control stays off without a terminal.
int set_job_control(int) { return 0; }
void set_maxchild(int) {}

// History.
int history_control = 0;
int history_lines_this_session = 0;
int history_lines_in_file = 0;
int history_number() { return 1; }
void setup_history_ignore(std::string_view) {}
void yosk_initialize_history() {}
