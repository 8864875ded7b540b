// Test helper: the one reset of the shell's global state that every unit test starts from.
#include "shell_state.h"

#include <clocale>
#include <unistd.h>

#include "alias.h"
#include "builtins/common.h"
#include "builtins/evalfile.h"
#include "builtins/evalstring.h"
#include "builtins/exit.h"
#include "dispose_cmd.h"
#include "error.h"
#include "eval.h"
#include "execute_cmd.h"
#include "flags.h"
#include "hashcmd.h"
#include "input.h"
#include "jobs.h"
#include "lib/glob/glob.h"
#include "lib/glob/strmatch.h"
#include "lib/skarvel/history.h"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "pathexp.h"
#include "pcomplete.h"
#include "print_cmd.h"
#include "prompt.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"
#include "yoskhist.h"
#include "yoskline.h"

// Puts the shell's global state back to fixed starting values, so that one unit test cannot see
// what another left behind. The work is split by area into helpers that reset_shell_state runs in
// sequence: pending input and parser state first, then the variable store, then the options and
// state that may depend on variables. The directory kept here must be filled in before the first
// reset, because the builtins' part changes back to it.
std::string unit_test_start_directory;

namespace {

void reset_store() {
  temporary_env.reset();
  // The tables do not exist before the first reset, so each pointer is tested before its contents
  // are deleted. create_variable_tables then supplies the tables the next test uses.
  if (shell_variables)
    delete_all_contexts(shell_variables);
  variable_context = 0;
  if (shell_functions)
    hash_flush(shell_functions.get());
  if (shell_function_defs)
    hash_flush(shell_function_defs.get());
  create_variable_tables();
  for (auto &d : dollar_vars)
    d.reset();
  rest_of_args.reset();
  // Would otherwise still point at a table deleted above.
  last_table_searched = nullptr;
  array_needs_making = 1;
  setifs(nullptr);
}

void reset_flags() {
  // The table ends at an entry with a null name. Every listed flag is cleared first, and the few
  // that start switched on are set afterwards, so the two steps cannot be swapped.
  for (const shell_flag *f = shell_flags; f->name; f++)
    *f->value = 0;
  hashing_enabled = brace_expansion = history_expansion = interactive_comments = 1;
  errexit_flag = exit_immediately_on_error = 0;
}

void reset_parser_and_input() {
  free_pushed_string_input();
  // Input a test left stacked is unwound before the parser and input are initialised, so no old
  // stream is resumed later.
  while (stream_depth > 0)
    pop_stream();
  reset_parser();
  initialize_yosk_input();
  current_token = last_read_token = token_before_that = two_tokens_ago = token_to_read = 0;
  if (global_command) {
    // global_command is a raw pointer that owns its command. Wrapping it hands ownership to
    // dispose_command, and the null afterwards keeps the next reset from freeing it twice.
    dispose_command(std::unique_ptr<command>(global_command));
    global_command = nullptr;
  }
  shell_input_line_terminator = 0;
  line_number = line_number_base = current_command_line_count = 0;
  need_here_doc = shell_eof_token = EOF_Reached = 0;
  word_top = -1;
  open_brace_count = esacs_needed_count = 0;
  function_dstart = function_bstart = arith_for_lineno = cond_lineno = cond_token = 0;
  ignoreeof = eof_encountered = 0;
  eof_encountered_limit = 10;
  extended_quote = 1;
  expand_aliases = 0;
  default_buffered_input = -1;
  yosk_input_fd_changed = 0;
  delete_all_aliases();
}

void reset_shell() {
  // A plain pointer that tests set to string literals, as they do with current_host_name, so it is
  // dropped and not freed.
  shell_name = nullptr;
  interactive_shell = interactive = running_under_zelto = 0;
  no_line_editing = 1;
  dump_translatable_strings = dump_po_strings = 0;
  posixly_correct = login_shell = shell_initialized = 0;
  want_pending_command = read_from_stdin = 0;
  command_execution_string = nullptr;
  dollar_dollar_pid = 0;
  shell_level = 0;
  current_host_name = nullptr;
  zuv_error_format = 0;
  interrupt_state = 0;
  terminating_signal = 0;
  interrupt_immediately = 0;
  running_trap = 0;
  shell_pgrp = -1;
  job_control = 0;
  clear_unwind_protect_list(1);
}

void reset_executor() {
  last_command_exit_value = 0;
  match_ignore_case = executing_builtin = expanding_redir = 0;
  subshell_environment = subshell_level = 0;
  the_printed_command_except_trap.reset();
  funcnest_max = builtin_ignoring_errexit = 0;
  assigning_in_environment = 0;
  extended_glob = global_extglob = 0;
  glob_ignore_case = glob_asciirange = 0;
  noglob_dot_filenames = 1;
  no_longjmp_on_fatal_error = 0;
  // GLOBIGNORE is unset by now: its list is emptied.
  setup_glob_ignore("GLOBIGNORE");
  // Assigned after setup_glob_ignore, so these values stand whatever that call did to them.
  glob_dot_filenames = glob_star = 0;
  allow_null_glob_expansion = fail_glob_expansion = 0;
}

void reset_builtins() {
  this_command_name = nullptr;
  sh_opterr = 1;
  getopts_reset(0);
  // The level is stored before set_compatibility_opts runs, so options derived from it follow 43
  // and not a level a test chose.
  shell_compatibility_level = 43;
  set_compatibility_opts();
  source_uses_path = source_searches_cwd = 1;
  last_shell_builtin = this_shell_builtin = nullptr;
  parse_and_execute_level = 0;
  // The directory cache would otherwise keep whatever a test set it to.
  if (chdir(unit_test_start_directory.c_str()) == 0)
    set_working_directory(unit_test_start_directory);
  hashed_filenames.reset();
}

void reset_front_end() {
  remember_on_history = history_expansion_inhibited = 0;
  history_control = history_lines_this_session = history_lines_in_file = 0;
  history_expansion_char = '!';
  history_subst_char = '^';
  history_comment_char = '#';
  history_write_timestamps = 0;
  history_quotes_inhibit_expansion = 0;
  history_inhibit_expansion_function = nullptr;
  history_search_delimiter_chars.clear();
  unstifle_history();
  clear_history();
  // Numbering starts at 1, not 0; the posix-mode prompt test relies on it when it expects a1b.
  history_base = 1;
  history_max_entries = 0;
  yosk_skarvel_initialized = hostname_list_initialized = 0;
  perform_hostname_completion = 1;
  sk_completer_word_break_characters.reset();
  it_aliases.flags = it_functions.flags = 0;
  // The store was emptied earlier in the sequence, so a prompt pointer into an old variable's
  // value would dangle if it were kept.
  ps1_prompt = ps2_prompt = current_prompt_string = nullptr;
  prompt_string_pointer = nullptr;
  current_decoded_prompt.clear();
  current_skarvel_prompt.reset();
  reset_locals();
  the_printed_command.clear();
  indentation_amount = 4;
  xtrace_reset();
}

void reset_startup() {
  indirection_level = executing = 0;
  current_command_number = 1;
  startup_state = shell_reinitialized = running_setuid = 0;
  make_login_shell = act_like_sh = su_shell = 0;
  no_rc = no_profile = sourced_env = hup_on_exit = 0;
  debugging_mode = debugging = 0;
  yoskrc_file = "~/.yoskrc";
  sourcelevel = 0;
  // Expansion of prompts is on by default; a test of bare escapes turns it off itself.
  promptvars = 1;
  read_timeout_expired = 0;
  sigwinch_received = 0;
  sigterm_received = 0;
  terminate_immediately = 0;
  exec_argv0.reset();
}

} // namespace

// reset_store has to come before reset_executor, whose setup_glob_ignore call depends on
// GLOBIGNORE being gone. Run before the store was emptied, it could take up a list left by the
// previous test.
void reset_shell_state() {
  reset_parser_and_input();
  reset_store();
  reset_flags();
  reset_shell();
  reset_executor();
  reset_builtins();
  reset_front_end();
  reset_startup();
}
