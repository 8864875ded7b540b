// The read-execute loop: each pass reads and parses one command, runs it, acts on the signals
// recorded meanwhile and releases the tree; the TMOUT time-out while a command is read.
#include "eval.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "input.h"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "prompt.h"
#include "quit.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "variables.h"

int indirection_level = 0;
int executing = 0;
int current_command_number = 1;
// Standard input was redirected by the command being run.
int stdin_redir = 0;

namespace {

// The TMOUT alarm while one command is read: armed when the value is a positive number of
// seconds, and always disarmed with the previous SIGALRM handler back, however the read ends.
class read_timeout {
public:
  read_timeout() {
    if (!interactive)
      return;
    const std::string *value = get_string_value("TMOUT");
    if (!value || value->empty())
      return;
    long seconds = std::strtol(value->c_str(), nullptr, 10);
    if (seconds <= 0)
      return;
    read_timeout_expired = 0;
    old_handler_ = set_signal_handler(SIGALRM, alrm_catcher);
    alarm(static_cast<unsigned>(seconds));
    armed_ = true;
  }
  ~read_timeout() {
    if (!armed_)
      return;
    alarm(0);
    set_signal_handler(SIGALRM, old_handler_);
    read_timeout_expired = 0;
  }
  read_timeout(const read_timeout &) = delete;
  read_timeout &operator=(const read_timeout &) = delete;

private:
  bool armed_ = false;
  sig_handler_t old_handler_ = SIG_DFL;
};

} // namespace

int reader_loop() {
  const int our_indirection_level = ++indirection_level;
  std::unique_ptr<command> current_command;

  while (EOF_Reached == 0) {
    bool ended = false;
    try {
      unlink_fifo_list();
      if (interactive_shell && signal_is_ignored(SIGINT) == 0)
        set_signal_handler(SIGINT, sigint_sighandler);

      executing = 0;
      if (temporary_env)
        dispose_used_env_vars();

      if (read_command() != 0) {
        if (interactive == 0)
          EOF_Reached = -1;
      } else if (interactive_shell == 0 && read_but_dont_execute) {
        last_command_exit_value = 0;
        std::unique_ptr<command> discard(global_command);
        global_command = nullptr;
      } else if (global_command) {
        current_command.reset(global_command);
        global_command = nullptr;
        current_command_number++;
        executing = 1;
        stdin_redir = 0;
        execute_command(current_command.get());
        quit_check();
        current_command.reset();
      }
    } catch (const top_level_unwind &jump) {
      indirection_level = our_indirection_level;
      switch (jump.code) {
      case TL_END_INPUT:
      case TL_EXIT_SHELL:
      case TL_ERROR_EXIT:
        // The tree may be half-run by a jump out of the middle of it; it is simply let go.
        (void)current_command.release();
        if (exit_immediately_on_error)
          variable_context = 0;
        EOF_Reached = -1;
        ended = true;
        break;
      case TL_DROP_COMMAND:
        if (last_command_exit_value == 0)
          last_command_exit_value = 1;
        if (subshell_environment) {
          (void)current_command.release();
          EOF_Reached = -1;
          ended = true;
          break;
        }
        current_command.reset();
        sigprocmask(SIG_SETMASK, &top_level_mask, nullptr);
        break;
      default:
        command_error("reader_loop", CE_BAD_JUMP, jump.code, 0);
      }
      if (ended) {
        // The signal checks still apply; a jump out of them ends the loop as well.
        try {
          quit_check();
        } catch (const top_level_unwind &) {
        }
      }
    }
    if (just_one_command)
      EOF_Reached = -1;
  }
  indirection_level--;
  return last_command_exit_value;
}

int read_command() {
  set_current_prompt_level(1);
  global_command = nullptr;
  read_timeout timeout;
  quit_check();
  current_command_line_count = 0;
  return parse_command();
}

int parse_command() {
  need_here_doc = 0;
  run_pending_traps();
  if (interactive && yosk_input.kind != IK_STRING) {
    const std::string *pc = get_string_value("PROMPT_COMMAND");
    if (pc && !pc->empty())
      execute_variable_command(*pc, "PROMPT_COMMAND");
    if (running_under_zelto == 2)
      send_pwd_to_yterm();
  }
  current_command_line_count = 0;
  int result = yyparse();
  if (need_here_doc)
    gather_here_documents();
  return result;
}

void send_pwd_to_yterm() {
  std::optional<std::string> dir;
  if (const std::string *pwd = get_string_value("PWD"))
    dir = *pwd;
  else
    dir = get_working_directory("yterm");
  if (!dir)
    return;
  std::fprintf(stderr, "\032/%s\n", dir->c_str());
}

void execute_variable_command(std::string_view command, std::string_view name) {
  parser_state_rec saved;
  save_parser_state(&saved);
  std::optional<std::string> last_underscore;
  if (const std::string *v = get_string_value("_"))
    last_underscore = *v;

  parse_and_execute(std::string(command), name, PE_NONINTERACTIVE | PE_NO_HISTORY);

  restore_parser_state(&saved);
  bind_variable("_", last_underscore ? opt_value(*last_underscore) : opt_value(), 0);
  if (token_to_read == '\n')
    token_to_read = 0;
}
