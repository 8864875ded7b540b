// The single-letter option flags: the globals that the rest of the shell tests directly, and
// the side effects of turning them on and off.
#include "flags.h"

#include <cstring>

#include "execute_cmd.h"
#include "jobs.h"
#include "shell.h"
#include "yoskhist.h"

// Holds the option globals with their starting values and ties the single letters to them through
// shell_flags. find_flag, which_set_flags and initialize_flags walk that table up to the row whose
// letter is 0. change_flag stores the new value first and then runs the side effect of the letter,
// so those steps see the option already changed. Options without a letter, such as pipefail_opt,
// are reached only as globals.
int mark_modified_vars = 0;
int asynchronous_notification = 0;
int errexit_flag = 0;
int exit_immediately_on_error = 0;
int disallow_filename_globbing = 0;
int hashing_enabled = 1;
int forced_interactive = 0;
int place_keywords_in_env = 0;
int jobs_m_flag = 0;
int read_but_dont_execute = 0;
int privileged_mode = 0;
int restricted = 0;
int just_one_command = 0;
int unbound_vars_is_error = 0;
int echo_input_at_read = 0;
int echo_command_at_execute = 0;
int brace_expansion = 1;
int noclobber = 0;
int error_trace_mode = 0;
int history_expansion = 1;
int no_invisible_vars = 0;
int no_symbolic_links = 0;
int function_trace_mode = 0;
int pipefail_opt = 0;
int interactive_comments = 1;

const shell_flag shell_flags[NUM_SHELL_FLAGS + 1] = {
    {'a', &mark_modified_vars},
    {'b', &asynchronous_notification},
    {'e', &errexit_flag},
    {'f', &disallow_filename_globbing},
    {'h', &hashing_enabled},
    {'i', &forced_interactive},
    {'k', &place_keywords_in_env},
    {'m', &jobs_m_flag},
    {'n', &read_but_dont_execute},
    {'p', &privileged_mode},
    {'r', &restricted},
    {'t', &just_one_command},
    {'u', &unbound_vars_is_error},
    {'v', &echo_input_at_read},
    {'x', &echo_command_at_execute},
    {'B', &brace_expansion},
    {'C', &noclobber},
    {'E', &error_trace_mode},
    {'H', &history_expansion},
    {'I', &no_invisible_vars},
    {'P', &no_symbolic_links},
    {'T', &function_trace_mode},
    {0, nullptr},
};

// The text takes 26 of the 27 bytes: "+", 22 letters, "o", ";" and the NUL. More table rows need a
// larger array.
char optflags[27] = {'+'};

int *find_flag(int name) {
  for (const shell_flag *f = shell_flags; f->name; f++)
    if (f->name == name)
      return f->value;
  return nullptr;
}

int change_flag(int flag, int on_or_off) {
  // Restricted mode cannot be left through here: once it is on, turning 'r' off is refused before
  // anything is stored.
  if (restricted && flag == 'r' && on_or_off == FLAG_OFF)
    return FLAG_ERROR;
  int *value = find_flag(flag);
  if (!value || (on_or_off != FLAG_ON && on_or_off != FLAG_OFF))
    return FLAG_ERROR;
  int old_value = *value;
  *value = (on_or_off == FLAG_ON) ? 1 : 0;

  switch (flag) {
  case 'H':
    if (on_or_off == FLAG_ON)
      yosk_initialize_history();
    break;
  case 'e':
    // While a builtin suspends `set -e`, only errexit_flag changes; the acting copy is left alone.
    if (!builtin_ignoring_errexit)
      exit_immediately_on_error = errexit_flag;
    break;
  case 'm':
    set_job_control(on_or_off == FLAG_ON);
    break;
  case 'n':
    // An interactive shell that stopped executing could not be told to start again, so the option
    // is put straight back to 0. The caller still gets the old value, not an error.
    if (interactive_shell)
      read_but_dont_execute = 0;
    break;
  case 'p':
    if (on_or_off == FLAG_OFF)
      disable_priv_mode();
    break;
  case 'r':
    // Before start-up is complete only the flag is set, and maybe_make_restricted is not called
    // from here.
    if (on_or_off == FLAG_ON && shell_initialized)
      maybe_make_restricted(shell_name);
    break;
  default:
    break;
  }
  return old_value;
}

// Letters come in table order, followed by 'c' and 's', which stand for how the shell gets its
// input and have no row in the table.
std::string which_set_flags() {
  std::string temp;
  temp.reserve(1 + NUM_SHELL_FLAGS + want_pending_command + read_from_stdin);
  for (const shell_flag *f = shell_flags; f->name; f++)
    if (*f->value)
      temp.push_back(static_cast<char>(f->name));
  if (want_pending_command)
    temp.push_back('c');
  if (read_from_stdin)
    temp.push_back('s');
  return temp;
}

// The globals are assigned directly, so none of the side effects in change_flag run: clearing
// jobs_m_flag here does not call set_job_control.
void reset_shell_flags() {
  mark_modified_vars = disallow_filename_globbing = 0;
  place_keywords_in_env = read_but_dont_execute = just_one_command = 0;
  noclobber = unbound_vars_is_error = 0;
  echo_command_at_execute = jobs_m_flag = forced_interactive = 0;
  no_symbolic_links = no_invisible_vars = privileged_mode = pipefail_opt = 0;
  exit_immediately_on_error = 0;
  echo_input_at_read = 0;
  asynchronous_notification = 0;
  restricted = 0;
  interactive_comments = 1;
  hashing_enabled = 1;
  history_expansion = 1;
  brace_expansion = 1;
}

void initialize_flags() {
  int i = 1;
  for (const shell_flag *f = shell_flags; f->name; f++)
    optflags[i++] = static_cast<char>(f->name);
  optflags[i++] = 'o';
  optflags[i++] = ';';
  optflags[i] = '\0';
}
