// Running command trees: the dispatcher, simple commands, builtins and functions, programs,
// pipelines and lists, subshells and compound commands, and the executor's state that the rest of
// the shell reads.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "builtins/builtins.h"
#include "command.h"

struct shell_variable;

// $?: the status of the last command.
extern int last_command_exit_value;

// The line to name in messages about the command being run.
int executing_line_number();

// What the variable store reads of the executor.
// A builtin is running: lookups see the temporary environment first.
extern int executing_builtin;
// The words of a redirection are being expanded: lookups never see the temporary environment.
extern int expanding_redir;
// SUBENV_* bits: which kind of child this process is; 0 in the shell itself.
extern int subshell_environment;
// Subshell nesting depth.
extern int subshell_level;
// The text of the running command, not overwritten while traps run. Few commands are ever
// asked for their text, so a simple command without redirections, a for loop's head, a case
// command's head, a (( )) command, an arithmetic for loop's expression and a [[ ]] command are
// only remembered, and turned into text when someone reads it. A remembered simple command that is
// released hands its words over; any other remembered record is turned into text before it goes.
class running_command_text {
public:
  explicit operator bool() const { return from_ != source::nothing || text_.has_value(); }
  const std::string &operator*() const {
    settle();
    return *text_;
  }
  std::string value_or(std::string fallback) const {
    settle();
    return text_ ? *text_ : std::move(fallback);
  }
  running_command_text &operator=(const std::string &text) {
    forget();
    text_ = text;
    return *this;
  }
  running_command_text &operator=(std::string &&text) {
    forget();
    text_ = std::move(text);
    return *this;
  }
  void reset() {
    forget();
    text_.reset();
  }
  // The words of s, which has no redirections, are the text from now on.
  void remember(const simple_record *s) { remember_record(source::simple, s); }
  void remember(const for_record *f) { remember_record(source::for_head, f); }
  void remember(const case_record *c) { remember_record(source::case_head, c); }
  void remember(const arith_record *a) { remember_arith(a->expression.get()); }
  // The words of a (( )) command or of an arithmetic for loop's expression, as they stand.
  void remember_arith(const word_list *expression) { remember_record(source::arith, expression); }
  void remember(const cond_node *c) { remember_record(source::cond, c); }
  // The record is about to be released.
  void releasing(simple_record *s) {
    if (s && from_ == source::simple && record_ == s) {
      held_ = std::move(s->words);
      from_ = source::held_words;
      record_ = nullptr;
    }
  }
  void releasing(const for_record *f) { release_record(f); }
  void releasing(const case_record *c) { release_record(c); }
  void releasing(const arith_record *a) {
    if (a)
      release_record(a->expression.get());
  }
  void releasing(const arith_for_record *f) {
    if (f) {
      release_record(f->init.get());
      release_record(f->test.get());
      release_record(f->step.get());
    }
  }
  void releasing(const cond_node *c) { release_record(c); }

private:
  // Where the text comes from while it has not been made.
  enum class source { nothing, simple, held_words, for_head, case_head, arith, cond };
  void remember_record(source from, const void *record) {
    forget();
    from_ = from;
    record_ = record;
  }
  void release_record(const void *record) {
    if (record && record_ == record)
      settle_remembered();
  }
  void forget() {
    from_ = source::nothing;
    record_ = nullptr;
    held_.reset();
  }
  void settle() const {
    if (from_ != source::nothing)
      settle_remembered();
  }
  void settle_remembered() const;
  mutable source from_ = source::nothing;
  mutable const void *record_ = nullptr;
  mutable std::unique_ptr<word_list> held_;
  mutable std::optional<std::string> text_;
};
extern running_command_text the_printed_command_except_trap;
// Maximum function-call depth, 0 for no limit.
extern int funcnest_max;
// A builtin runs with `set -e` suspended.
extern int builtin_ignoring_errexit;
// shopt nocasematch: case patterns, [[ ]] pattern and regular-expression matches ignore case.
extern int match_ignore_case;

// Kinds of child process, or-ed into subshell_environment.
inline constexpr int SUBENV_ASYNC = 0x01;
inline constexpr int SUBENV_PAREN = 0x02;
inline constexpr int SUBENV_COMSUB = 0x04;
inline constexpr int SUBENV_FORKED = 0x08;
inline constexpr int SUBENV_PIPE = 0x10;
inline constexpr int SUBENV_PROCSUB = 0x20;
inline constexpr int SUBENV_COPROC = 0x40;
inline constexpr int SUBENV_TRAPS_RESET = 0x80;

// The set of descriptors a forked child closes before it runs: one mark per descriptor.
struct fd_bitmap {
  int size = 0;
  std::vector<char> marks;
};

// The descriptors that children forked while words are expanded must close.
extern fd_bitmap *current_fds_to_close;
// The node being run; null between commands.
extern command *currently_executing_command;
// The line the ERR trap reports.
extern int line_number_for_err_trap;
// A POSIX special builtin returned an internal failure status.
extern int special_builtin_failed;
// Depth of `;`, `&&` and `||` lists being run.
extern int executing_list;
// shopt lastpipe: the last element of a pipeline runs in the shell.
extern int lastpipe_opt;
// shopt autocd: an interactive shell runs `cd` on a command name that is a directory.
extern int autocd;
// shopt checkhash: remembered locations are checked before use.
extern int check_hashed_filenames;

// Loops: the nesting depth, and the enclosing loops still to leave or to skip to their next
// iteration (set by break and continue).
extern int loop_level;
extern int breaking;
extern int continuing;
// Command substitutions of the command being expanded ignore `set -e`.
extern int comsub_ignore_return;

// Function calls.
// Current function nesting depth.
extern int funcnest;
// The running function's variable; null outside functions.
extern shell_variable *this_shell_function;
// Above 0 while a function, sourced file, eval string or trap can be returned from.
extern int return_catch_flag;
// The status `return` carries.
extern int return_catch_value;
// A `return` is on its way out to the nearest return target: loops, lists and evaluators stop
// as they do for breaking, and the target clears it and takes return_catch_value.
extern int returning;
// The function header is being shown: executing_line_number reports line_number.
extern int showing_function_line;
// The line the running function's body starts on.
extern int function_line_number;
// A builtin is run by the `command` builtin.
extern int executing_command_builtin;
// Processes the executor has forked (for tests that show which commands fork).
extern unsigned long executor_fork_count;

// The dispatcher.
int execute_command(command *c);
int execute_command_internal(command *c, int asynchronous, int pipe_in, int pipe_out,
                             fd_bitmap *fds_to_close);
int shell_control_structure(int kind);
std::unique_ptr<fd_bitmap> new_fd_bitmap(int size);
void dispose_fd_bitmap(std::unique_ptr<fd_bitmap> fdbp);
void close_fd_bitmap(fd_bitmap *fdbp);
// Performs an undo list and disposes it.
void cleanup_redirects(std::unique_ptr<redirect> list);
void dispose_exec_redirects();
void async_redirect_stdin();

// Simple commands.
int execute_simple_command(simple_record *simple_command, int pipe_in, int pipe_out, int async,
                           fd_bitmap *fds_to_close);
int execute_null_command(redirect *redirects, int pipe_in, int pipe_out, int async);
void fix_assignment_words(word_list *words);
int is_dirname(std::string_view name);
void bind_lastarg(std::string_view value);

// Builtins and functions.
int builtin_status(int result);
int execute_builtin(sh_builtin_func_t builtin, word_list *words, int flags, int subshell);
int execute_function(shell_variable *var, word_list *words, int flags, fd_bitmap *fds_to_close,
                     int async, int subshell);
int execute_shell_function(shell_variable *var, word_list *words);
int execute_builtin_or_function(word_list *words, sh_builtin_func_t builtin, shell_variable *var,
                                redirect *redirects, fd_bitmap *fds_to_close, int flags);
[[noreturn]] void execute_subshell_builtin_or_function(word_list *words, redirect *redirects,
                                                       sh_builtin_func_t builtin,
                                                       shell_variable *var, int pipe_in,
                                                       int pipe_out, int async,
                                                       fd_bitmap *fds_to_close, int flags);
int execute_intern_function(const word_desc *name, function_def *funcdef);

// Programs.
int execute_disk_command(word_list *words, redirect *redirects, std::string command_line,
                         int pipe_in, int pipe_out, int async, fd_bitmap *fds_to_close,
                         int cmdflags);
// Starts a piped or background simple command in a child that does not copy the shell, when its
// words are literal text naming a program and nothing else a forked child would do first can
// differ; the child's pid, or -1 when the caller must fork.
pid_t spawn_simple_command(simple_record *simple, int pipe_in, int pipe_out, int async,
                           fd_bitmap *fds_to_close);
// Starts the text of a command substitution the same way when it is one simple command of literal
// words naming a program, with its output on the pipe's write end; -1 when the caller must fork.
pid_t spawn_substitution_command(std::string_view text, int read_end, int write_end);
int shell_execve(const char *command, char **args, char **env);
std::string getinterp(const char *sample, int sample_len, int *endp);
void initialize_subshell();
void setup_async_signals();

// Pipelines and lists.
int execute_connection(command *c, int asynchronous, int pipe_in, int pipe_out,
                       fd_bitmap *fds_to_close);
int execute_pipeline(command *c, int asynchronous, int pipe_in, int pipe_out,
                     fd_bitmap *fds_to_close);
void do_piping(int pipe_in, int pipe_out);
void dup_error(int oldd, int newd);
void close_pipes(int in, int out);
void restore_stdin(int s);

// Subshells.
int execute_in_subshell(command *c, int asynchronous, int pipe_in, int pipe_out,
                        fd_bitmap *fds_to_close);

// Compound commands.
int execute_for_command(for_record *f);
int execute_arith_for_command(arith_for_record *f);
int execute_select_command(for_record *f);
int execute_case_command(case_record *c);
int execute_while_command(while_record *w);
int execute_until_command(while_record *w);
int execute_while_or_until(while_record *w, int type);
int execute_if_command(if_record *i);
std::intmax_t eval_arith_for_expr(const word_list *l, int *okp);

// (( )) and [[ ]].
int execute_arith_command(arith_record *arith_command);
int execute_cond_command(cond_node *cond_command);
int execute_cond_node(cond_node *cond);

// Timing: runs a node under `time` and reports how long it took on standard error.
int time_command(command *c, int asynchronous, int pipe_in, int pipe_out, fd_bitmap *fds_to_close);
// Writes the report in format (a TIMEFORMAT text) followed by a newline, and flushes the stream;
// an invalid conversion is reported and nothing is written. cpu is in hundredths of a percent.
void print_formatted_time(std::FILE *fp, std::string_view format, std::time_t rs, int rms,
                          std::time_t us, int ums, std::time_t ss, int sms, int cpu);

// Coprocesses.
// The coprocess has been reaped.
inline constexpr int COPROC_DEAD = 0x2;

// The shell's coprocess: its name, pid and the shell's ends of its two pipes.
struct coproc {
  std::optional<std::string> name; // the array's name; none when there is no coprocess
  pid_t pid = -1;                  // -1 when there is no coprocess
  int read_fd = -1;                // the shell reads the coprocess's output here; -1 when closed
  int write_fd = -1;               // the shell writes the coprocess's input here; -1 when closed
  int flags = 0;                   // COPROC_DEAD
  int status = 0;                  // the wait status once dead
};

// The shell's one coprocess.
extern coproc sh_coproc;

int execute_coproc(command *c, int pipe_in, int pipe_out, fd_bitmap *fds_to_close);
void coproc_init(coproc *cp);
coproc *coproc_alloc(std::string_view name, pid_t pid);
// Unsets the variables and closes the descriptors (SIGCHLD blocked); a null record is ignored.
void coproc_dispose(coproc *cp);
// At exit: the coprocess's pipes closed and its variables unset.
void coproc_flush();
void coproc_close(coproc *cp);
// Every child that runs shell code closes the coprocess's descriptors.
void coproc_closeall();
// Disposes of the coprocess once it has been reaped.
void coproc_reap();
// A reaped child that is the coprocess marks it dead with its status.
void coproc_pidchk(pid_t pid, int status);
coproc *getcoprocbypid(pid_t pid);
// A redirection has closed or moved fd: a coprocess end with that number is forgotten (not
// closed here) and the array updated.
void coproc_fdchk(int fd);
void coproc_checkfd(coproc *cp, int fd);
// NAME[0], NAME[1] and NAME_PID; nothing for a record without a name.
void coproc_setvars(coproc *cp);
void coproc_unsetvars(coproc *cp);

// The stack is close to its limit: deeper recursion would crash the shell.
bool stack_nearly_exhausted();
