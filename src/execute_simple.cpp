// Simple commands: the early fork of piped and background commands, expansion, the command with
// no words left, and the lookup of the name as a builtin, a function or a program.
#include <array>
#include <optional>
#include <string>

#include "builtins/common.h"
#include "builtins/evalfile.h"
#include "copy_cmd.h"
#include "error.h"
#include "execute_cmd.h"
#include "execute_internal.h"
#include "findcmd.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "make_cmd.h"
#include "parse/shell_input.h"
#include "print_cmd.h"
#include "quit.h"
#include "redir.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"

namespace {

// Raises a counter for its lifetime.
class [[nodiscard]] counter_raised {
public:
  counter_raised(int &c, bool on) : c_(on ? &c : nullptr) {
    if (c_)
      ++*c_;
  }
  ~counter_raised() {
    if (c_)
      --*c_;
  }
  counter_raised(const counter_raised &) = delete;
  counter_raised &operator=(const counter_raised &) = delete;

private:
  int *c_;
};

// The rows command names found, by a hash of the name. A row never moves and is never freed,
// and no two rows that a lookup can find share a name, so a remembered row that still carries
// the name, is enabled and is not deleted is the row the table search would find: enable,
// enable -n, -d and -f need not tell this memo anything.
std::array<shell_builtin *, 64> remembered_rows{};

std::size_t remembered_row_slot(std::string_view name) {
  return (name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 +
          static_cast<unsigned char>(name.back())) &
         (remembered_rows.size() - 1);
}

// builtin_address_internal(name, 0) for the names of commands being run.
shell_builtin *enabled_builtin_row(std::string_view name) {
  if (name.empty())
    return builtin_address_internal(name, 0);
  shell_builtin *&slot = remembered_rows[remembered_row_slot(name)];
  if (shell_builtin *row = slot;
      row && row->function && (row->flags & (BI_ENABLED | BI_DELETED)) == BI_ENABLED) {
    // Names are short: compared here, byte by byte, up to the row name's end.
    std::size_t i = 0;
    while (i < name.size() && row->name[i] != '\0' && row->name[i] == name[i])
      i++;
    if (i == name.size() && row->name[i] == '\0')
      return row;
  }
  shell_builtin *row = builtin_address_internal(name, 0);
  if (row)
    slot = row;
  return row;
}

// Whether an option word holds one of the letters that change how declaration builtins take
// their assignment arguments.
bool names_declaration_option(std::string_view text) {
  for (char ch : text.substr(1))
    if (ch == 'A' || ch == 'a' || ch == 'g' || ch == 'i')
      return true;
  return false;
}

// Everything after the early fork: in the shell itself, or in the child forked for a piped or
// background command (already_forked), which never returns from here. Part of both callers.
[[gnu::always_inline]] inline int simple_command_body(simple_record *simple, int pipe_in,
                                                      int pipe_out, int async,
                                                      fd_bitmap *fds_to_close,
                                                      bool already_forked) {
  std::unique_ptr<word_list> words;
  if (simple->flags & CF_NO_EXPANSION) [[unlikely]] {
    words = copy_word_list(simple->words.get());
  } else {
    current_fds_to_close = fds_to_close;
    fix_assignment_words(simple->words.get());
    {
      counter_raised held(comsub_ignore_return, ignores_errexit(simple->flags));
      words = expand_words(simple->words.get());
    }
    current_fds_to_close = nullptr;
  }

  if (!words) {
    this_command_name = nullptr;
    int result = execute_null_command(simple->redirects.get(), pipe_in, pipe_out,
                                      already_forked ? 0 : async);
    if (already_forked)
      sh_exit(result);
    bind_lastarg(std::string_view());
    set_pipestatus_from_exit(result);
    return result;
  }

  if (echo_command_at_execute) [[unlikely]]
    xtrace_print_word_list(words.get(), 1);

  sh_builtin_func_t builtin = nullptr;
  shell_variable *func = nullptr;
  bool builtin_is_special = false;
  const std::string &name = words->word->text;
  // The row of the name, looked up once: in POSIX mode before the functions, since a special
  // builtin comes first there, else only when no function has the name.
  shell_builtin *row = nullptr;
  bool row_known = false;
  if (!(simple->flags & CF_NO_FUNCTIONS)) {
    if (posixly_correct) [[unlikely]] {
      row = current_builtin = enabled_builtin_row(name);
      row_known = true;
      if (row && (row->flags & BI_SPECIAL)) {
        builtin = row->function;
        builtin_is_special = true;
      }
    }
    if (!builtin)
      func = find_function(name);
  }

  if (posixly_correct && tempenv_assign_error && builtin_is_special && !interactive_shell)
      [[unlikely]] {
    last_command_exit_value = 1;
    jump_to_top_level(TL_ERROR_EXIT);
  }
  tempenv_assign_error = 0;

  quit_check();
  const word_list *last = words.get();
  while (last->next)
    last = last->next.get();
  std::string lastarg = last->word->text;

  int result = 0;
  // A job named by '%' resumes in the foreground, or in the background with '&'.
  if (name[0] == '%' && !already_forked) [[unlikely]] {
    const char *jobop = async ? "bg" : "fg";
    if (sh_builtin_func_t resume = builtin_address(jobop)) {
      this_command_name = jobop;
      last_shell_builtin = this_shell_builtin;
      this_shell_builtin = resume;
      result = resume(words.get());
      bind_lastarg(lastarg);
      this_command_name = nullptr;
      return result;
    }
  }
  // Hook: auto_resume looks for a stopped job of this name once job control exists.

  // The lookup starts again here when autocd has put `cd` in front of a directory's name.
  for (;;) {
    this_command_name = words->word->text.c_str();
    if (!func && !builtin) {
      if (!row_known) {
        row = enabled_builtin_row(words->word->text);
        row_known = true;
      }
      current_builtin = row;
      builtin = row ? row->function : nullptr;
    }
    last_shell_builtin = this_shell_builtin;
    this_shell_builtin = builtin;
    if (builtin || func || !autocd || !interactive || !is_dirname(words->word->text))
      break;
    words = make_word_list(make_word("cd"), std::move(words));
    row_known = false;
    if (echo_command_at_execute)
      xtrace_print_word_list(words.get(), 0);
    quit_check();
  }

  if (builtin || func) {
    if (already_forked) [[unlikely]] {
      reset_signal_handlers();
      subshell_environment |= SUBENV_TRAPS_RESET;
      if (async) {
        if ((simple->flags & CF_STDIN_NULL) && stdin_redirects(simple->redirects.get()) == 0)
          async_redirect_stdin();
        setup_async_signals();
      }
      subshell_level++;
      execute_subshell_builtin_or_function(words.get(), simple->redirects.get(), builtin, func,
                                           pipe_in, pipe_out, async, fds_to_close, simple->flags);
    }
    // A builtin puts both counters back when it is done. A jump out of it leaves that to its
    // catcher, with an entry placed where it would have been pushed now, so that nearly every
    // builtin runs without touching the unwind-protect stack.
    auto restore = [running = executing_builtin, by_command = executing_command_builtin] {
      executing_builtin = running;
      executing_command_builtin = by_command;
    };
    const unwind_position at = unwind_protect_position();
    try {
      result = run_builtin_or_function(words.get(), builtin, func, simple->redirects.get(),
                                       fds_to_close, simple->flags);
      if (builtin) {
        if (result > 256) [[unlikely]] {
          switch (result) {
          case STATUS_REDIR_FAIL:
          case STATUS_BAD_ASSIGN:
          case STATUS_EXPANSION_FAIL:
            if (builtin_is_special && posixly_correct && !interactive_shell) {
              last_command_exit_value = 1;
              jump_to_top_level(TL_ERROR_EXIT);
            }
            break;
          default:
            break;
          }
          result = builtin_status(result);
          if (builtin_is_special)
            special_builtin_failed = 1;
        }
        if (posixly_correct && builtin_is_special && temporary_env) [[unlikely]]
          merge_temporary_env();
      } else {
        if (result > 256) [[unlikely]]
          result = result == STATUS_USAGE ? 2 : 1;
      }
      set_pipestatus_from_exit(result);
      bind_lastarg(lastarg);
    } catch (...) {
      if (builtin)
        add_unwind_protect_at(at, restore);
      throw;
    }
    if (builtin)
      restore();
    this_command_name = nullptr;
    return result;
  }

  std::string command_line = the_printed_command_except_trap.value_or(std::string());
  // Hook: in a command-substitution child, pending process-substitution pipes keep the fork.
  result = execute_disk_command(words.get(), simple->redirects.get(), std::move(command_line),
                                pipe_in, pipe_out, async, fds_to_close, simple->flags);
  bind_lastarg(lastarg);
  this_command_name = nullptr;
  return result;
}

// fix_assignment_words from the command word w on, which has arguments.
[[gnu::noinline]] void mark_declaration_arguments(word_list *w) {
  word_desc *command_word = nullptr;
  int assoc = 0, array = 0, global = 0, integer = 0;
  for (word_list *l = w; l; l = l->next.get()) {
    word_desc *wd = l->word.get();
    bool is_assignment = (wd->flags & WF_ASSIGNMENT) != 0;
    bool is_option = !is_assignment && wd->text.size() > 1 && wd->text[0] == '-' &&
                     names_declaration_option(wd->text);
    if (!is_assignment && !is_option)
      continue;
    if (!command_word) {
      word_list *cw = w;
      // `command declare x=*` marks its arguments like `declare x=*`.
      if (posixly_correct)
        while (cw && cw->word->text == "command")
          cw = cw->next.get();
      if (!cw)
        return;
      shell_builtin *b = enabled_builtin_row(cw->word->text);
      if (!b || !(b->flags & BI_ASSIGNMENT))
        return;
      command_word = cw->word.get();
      command_word->flags |= WF_ASSIGN_BUILTIN;
    }
    if (is_assignment) {
      wd->flags |= WF_ASSIGN_ARG | WF_NO_SPLIT | WF_NO_GLOB | WF_TILDE_IN_ASSIGN;
      if (assoc)
        wd->flags |= WF_ASSIGN_ASSOC;
      if (array)
        wd->flags |= WF_ASSIGN_ARRAY;
      if (global)
        wd->flags |= WF_ASSIGN_GLOBAL;
      if (integer)
        wd->flags |= WF_ASSIGN_INTEGER;
    } else if (wd != command_word) {
      std::string_view opts = std::string_view(wd->text).substr(1);
      if (opts.find('A') != std::string_view::npos)
        assoc = 1;
      else if (opts.find('a') != std::string_view::npos)
        array = 1;
      if (opts.find('g') != std::string_view::npos)
        global = 1;
      if (opts.find('i') != std::string_view::npos)
        integer = 1;
    }
  }
}

} // namespace

int execute_simple_command(simple_record *simple_command, int pipe_in, int pipe_out, int async,
                           fd_bitmap *fds_to_close) {
  // The dispatcher has just run the signal check.
  special_builtin_failed = 0;

  // An interactive shell numbers the lines of a function from the function's start.
  if (variable_context && interactive_shell && sourcelevel == 0)
    line_number -= function_line_number;

  remember_command_text(simple_command, print_simple_command, simple_command->redirects != nullptr);

  int result = run_debug_trap();
  if (debugging_mode && result != 0)
    return 0;

  last_command_subst_pid = -1;
  pid_t old_last_async_pid = last_asynchronous_pid;

  const word_list *words = simple_command->words.get();
  bool piped = pipe_in != -1 || pipe_out != -1;
  bool dofork = piped || async;
  if (dofork && !piped && words && words->word && !words->word->text.empty() &&
      words->word->text[0] == '%')
    dofork = false;

  if (!dofork)
    return simple_command_body(simple_command, pipe_in, pipe_out, async, fds_to_close, false);

  maybe_make_export_env();
  pid_t pid = spawn_simple_command(simple_command, pipe_in, pipe_out, async, fds_to_close);
  if (pid < 0)
    pid = fork_child(the_printed_command_except_trap.value_or(std::string()), async);
  if (pid == 0) {
    run_in_child([&] {
      simple_command->flags |= CF_NO_FORK;
      subshell_environment = SUBENV_FORKED;
      if (piped)
        subshell_environment |= SUBENV_PIPE;
      if (async)
        subshell_environment |= SUBENV_ASYNC;
      close_fd_bitmap(fds_to_close);
      do_piping(pipe_in, pipe_out);
      coproc_closeall();
      last_asynchronous_pid = old_last_async_pid;
      check_termsig();
      return simple_command_body(simple_command, -1, -1, async, fds_to_close, true);
    });
  }
  if (pipe_out != -1)
    result = last_command_exit_value;
  close_pipes(pipe_in, pipe_out);
  if (pipe_out == -1 && variable_context == 0)
    unlink_fifo_list();
  bind_lastarg(std::string_view());
  return result;
}

int execute_null_command(redirect *redirects, int pipe_in, int pipe_out, int async) {
  int forcefork = 0;
  for (const redirect *r = redirects; r; r = r->next.get())
    if (r->redir_flags & RF_VARNAME)
      forcefork++;

  if (forcefork || pipe_in != -1 || pipe_out != -1 || async) {
    pid_t pid = fork_child(std::string(), async);
    if (pid == 0) {
      run_in_child([&] {
        restore_original_signals();
        do_piping(pipe_in, pipe_out);
        coproc_closeall();
        subshell_environment = 0;
        if (async)
          subshell_environment |= SUBENV_ASYNC;
        if (pipe_in != -1 || pipe_out != -1)
          subshell_environment |= SUBENV_PIPE;
        return do_redirections(redirects, RDF_ACTIVE) == 0 ? 0 : 1;
      });
    }
    close_pipes(pipe_in, pipe_out);
    if (pipe_out == -1)
      unlink_fifo_list();
    return 0;
  }

  if (redirects) {
    int r = do_redirections(redirects, RDF_ACTIVE | RDF_UNDOABLE);
    cleanup_redirects(std::move(redirection_undo_list));
    if (r != 0)
      return 1;
  } else {
    // What performing no redirections would leave.
    redirection_undo_list.reset();
    exec_redirection_undo_list.reset();
  }
  if (last_command_subst_pid != -1)
    return last_command_exit_value;
  return 0;
}

void fix_assignment_words(word_list *words) {
  word_list *w = words;
  while (w && (w->word->flags & WF_ASSIGNMENT))
    w = w->next.get();
  // Only an assignment or an option among the arguments can lead to a mark; most commands have
  // neither, and a command word without arguments has nothing to mark.
  if (!w)
    return;
  for (const word_list *l = w->next.get(); l; l = l->next.get())
    if ((l->word->flags & WF_ASSIGNMENT) || l->word->text.starts_with('-')) {
      mark_declaration_arguments(w);
      return;
    }
}

int is_dirname(std::string_view name) {
  std::optional<std::string> temp = search_for_command(name, 0);
  return file_isdir(temp ? *temp : std::string(name));
}
