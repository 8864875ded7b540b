// The shell's process-wide state from start-up: its name and mode, the initialisation of every
// subsystem, the user and host, restricted and privileged mode, and the ways the process ends.
#include "shell.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <iterator>
#include <pwd.h>
#include <sys/auxv.h>
#include <unistd.h>
#include <vector>

#include "alias.h"
#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/set.h"
#include "builtins/shopt.h"
#include "error.h"
#include "eval.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "input.h"
#include "jobs.h"
#include "lib/sh/setlinebuf.h"
#include "parse/shell_input.h"
#include "prompt.h"
#include "sig.h"
#include "subst.h"
#include "trap.h"
#include "variables.h"
#include "version.h"
#include "yoskhist.h"
#include "yoskline.h"

// Points at the caller's argv[0] rather than a copy, so that string has to outlive every use of
// the name. It is null until set_shell_name runs, which is why show_shell_usage has a fallback.
const char *shell_name = nullptr;
int interactive_shell = 0;
int interactive = 0;
int running_under_zelto = 0;
int login_shell = 0;
// Set by --login and -l, while a leading dash in argv[0] sets login_shell directly; the two stay
// separate here.
int make_login_shell = 0;
int act_like_sh = 0;
int su_shell = 0;
int startup_state = STARTUP_NONINTERACTIVE;
int shell_initialized = 0;
int shell_reinitialized = 0;
int running_setuid = 0;
const char *command_execution_string = nullptr;
int want_pending_command = 0;
int read_from_stdin = 0;
std::FILE *default_input = stdin;
int no_line_editing = 0;
int debugging_mode = 0;
int debugging = 0;
int no_rc = 0;
int no_profile = 0;
std::string yoskrc_file = "~/.yoskrc";
int sourced_env = 0;
int hup_on_exit = 0;
int dump_translatable_strings = 0;
int dump_po_strings = 0;
int posixly_correct = 0;
std::intmax_t dollar_dollar_pid = 0;
std::time_t shell_start_time = 0;
int shell_level = 0;
// Borrows the buffer of host_name_storage once shell_initialize has run, so that string must not
// be modified afterwards.
const char *current_host_name = nullptr;
char **shell_environment = nullptr;
user_info current_user;
int restricted_shell = 0;
const char *const debugger_start_file = "/usr/local/share/yoskdb/yoskdb-main.inc";

namespace {

// The host name, kept for the life of the process.
std::string host_name_storage;

// Reduces "-ryosk" to "ryosk", so a login shell is recognised under the same name as a plain one.
// A null name gives an empty view, and at most one dash is dropped. The result points into the
// argument.
std::string_view name_without_login_dash(const char *name) {
  std::string_view base = base_pathname(name ? name : "");
  if (!base.empty() && base[0] == '-')
    base.remove_prefix(1);
  return base;
}

} // namespace

// The STATUS_* codes must be picked out before the mask, because a process can only report eight
// bits and the mask alone would lose their meaning. Other values keep their low byte: 127 stays
// 127, and 1280 becomes 0.
int exit_status_of(int status) {
  switch (status) {
  case STATUS_USAGE:
    return 2;
  case STATUS_BAD_SYNTAX:
  case STATUS_REDIR_FAIL:
  case STATUS_BAD_ASSIGN:
  case STATUS_EXPANSION_FAIL:
    return 1;
  default:
    return status & 0xff;
  }
}

// Derives the mode from how the program was called: "-sh" sets both login_shell and act_like_sh.
// The dash is tested on argv0 itself but removed from the base name, as a directory part may
// already have separated the two.
void set_shell_name(const char *argv0) {
  std::string_view base = argv0 ? base_pathname(argv0) : std::string_view("yosk");
  if (argv0 && argv0[0] == '-') {
    if (!base.empty() && base[0] == '-')
      base.remove_prefix(1);
    login_shell = 1;
  }
  if (base == "sh")
    act_like_sh = 1;
  if (base == "su")
    su_shell = 1;
  shell_name = argv0 ? argv0 : "yosk";
  // Copied before the fallback below, so an argv[0] of "" or "-" is kept as given here while
  // shell_name becomes "yosk".
  dollar_vars[0] = std::string(shell_name);
  if (shell_name[0] == '\0' || std::string_view(shell_name) == "-")
    shell_name = "yosk";
}

void init_interactive() {
  startup_state = STARTUP_INTERACTIVE;
  interactive_shell = 1;
  expand_aliases = 1;
  interactive = 1;
}

void init_noninteractive() {
  yosk_history_reinit(0);
  interactive = 0;
  startup_state = STARTUP_NONINTERACTIVE;
  interactive_shell = 0;
  // Aliases stay off in a non-interactive shell unless posix mode is on, so posixly_correct must
  // be settled before this call.
  expand_aliases = posixly_correct;
  no_line_editing = 1;
  set_job_control(forced_interactive || jobs_m_flag);
}

// Runs the non-interactive set-up first and then overrides part of it, so the order matters. What
// remains from it is interactive at 0, line editing off and the job control choice.
void init_interactive_script() {
  init_noninteractive();
  startup_state = STARTUP_INTERACTIVE;
  interactive_shell = 1;
  expand_aliases = 1;
}

void shell_initialize() {
  // Buffering is set only before first initialisation, since setvbuf-style changes belong ahead of
  // any output on a stream.
  if (shell_initialized == 0) {
    sh_setlinebuf(stderr);
    sh_setlinebuf(stdout);
  }
  initialize_shell_builtins();
  initialize_traps();
  initialize_signals(0);

  if (current_host_name == nullptr) {
    char hostname[256];
    if (gethostname(hostname, sizeof hostname) < 0) {
      host_name_storage = "??host??";
    } else {
      // gethostname may leave a truncated name without a terminator, so the last byte is forced to
      // zero before the buffer is read as a string.
      hostname[sizeof hostname - 1] = '\0';
      host_name_storage = hostname;
    }
    current_host_name = host_name_storage.c_str();
  }

  // Looks the user up by current_user.uid, so uidget has to have run before shell_initialize in an
  // interactive shell.
  if (interactive_shell)
    get_current_user_info();

  tilde_initialize();
  // Computed once so that variables, shell options and yoskopts follow the same decision. The
  // privileged, restricted and setuid settings must therefore be final by this point.
  int no_import = privileged_mode || restricted || running_setuid;
  initialize_shell_variables(shell_environment, no_import);
  initialize_job_control(jobs_m_flag);
  initialize_yosk_input();
  initialize_flags();
  initialize_shell_options(no_import);
  initialize_yoskopts(no_import);
}

namespace {
// The real and effective ids the process started with, from the values the kernel hands every
// program it runs: reading them costs no system call. False when one of them is missing.
bool ids_at_exec(uid_t &u, uid_t &eu, gid_t &g, gid_t &eg) {
  const unsigned long types[] = {AT_UID, AT_EUID, AT_GID, AT_EGID};
  unsigned long ids[std::size(types)];
  for (std::size_t i = 0; i < std::size(types); i++) {
    // getauxval returns 0 both for a missing entry and for root's id, so only errno tells them
    // apart. It has to be cleared on each pass, or an old ENOENT would make a real 0 look missing.
    errno = 0;
    ids[i] = getauxval(types[i]);
    if (ids[i] == 0 && errno == ENOENT)
      return false;
  }
  u = static_cast<uid_t>(ids[0]);
  eu = static_cast<uid_t>(ids[1]);
  g = static_cast<gid_t>(ids[2]);
  eg = static_cast<gid_t>(ids[3]);
  return true;
}
} // namespace

// Refreshes the ids in current_user and returns 1 when real and effective ids differ, for example
// uid 1000 with euid 0. A non-negative stored uid marks that an earlier call has filled them in.
int uidget() {
  uid_t u, eu, su;
  gid_t g, eg, sg;
  // Nothing has changed the ids before the first call, at start-up; later calls ask the system,
  // which gives the real, the effective and the saved id at once.
  if (current_user.uid >= 0 || !ids_at_exec(u, eu, g, eg)) {
    getresuid(&u, &eu, &su);
    getresgid(&g, &eg, &sg);
  }
  // The cached name, shell and home belong to the old uid. Dropping them makes the next
  // get_current_user_info look them up again instead of returning early.
  if (current_user.uid != static_cast<std::int32_t>(u)) {
    current_user.user_name.reset();
    current_user.shell.reset();
    current_user.home_dir.reset();
  }
  current_user.uid = static_cast<std::int32_t>(u);
  current_user.gid = static_cast<std::int32_t>(g);
  current_user.euid = static_cast<std::int32_t>(eu);
  current_user.egid = static_cast<std::int32_t>(eg);
  return current_user.uid != current_user.euid || current_user.gid != current_user.egid;
}

// Gives up raised ids for good by setting real, effective and saved ids alike; a saved id left
// behind could be switched back to. The order is groups, gid, uid, because the first two need the
// privilege that the last one removes. The first failure is kept in failed and skips the remaining
// steps.
void disable_priv_mode() {
  uid_t uid = getuid();
  gid_t gid = getgid();
  int failed = 0;
  // Supplementary groups can only be changed, and only matter, while the effective id is root.
  if (geteuid() == 0 && uid != 0 && setgroups(1, &gid) < 0)
    failed = errno;
  if (!failed && setresgid(gid, gid, gid) < 0)
    failed = errno;
  if (!failed && setresuid(uid, uid, uid) < 0)
    failed = errno;
  // The ids are read back and all six compared, so success rests on what the kernel reports and
  // not only on the return values. A mismatch sets no errno, hence EPERM.
  uid_t ru, eu, su;
  gid_t rg, eg, sg;
  if (!failed && (getresuid(&ru, &eu, &su) < 0 || getresgid(&rg, &eg, &sg) < 0))
    failed = errno ? errno : EPERM;
  if (!failed && (ru != uid || eu != uid || su != uid || rg != gid || eg != gid || sg != gid))
    failed = EPERM;
  if (failed) {
    errno = failed;
    sys_error("cannot drop privileges");
    // Going on with raised ids is what this is here to prevent.
    sh_exit(1);
  }
  // Copies the stored real ids, so it relies on an earlier uidget; the ids just read are not
  // stored.
  current_user.euid = current_user.uid;
  current_user.egid = current_user.gid;
}

// A set user_name means the lookup is already done. Strings are copied because getpwuid returns
// storage that later calls may overwrite. A uid with no entry still gets usable values, and an
// empty shell field becomes /bin/sh.
void get_current_user_info() {
  if (current_user.user_name)
    return;
  struct passwd *entry = getpwuid(static_cast<uid_t>(current_user.uid));
  if (entry) {
    current_user.user_name = std::string(entry->pw_name ? entry->pw_name : "");
    current_user.shell =
        std::string(entry->pw_shell && *entry->pw_shell ? entry->pw_shell : "/bin/sh");
    current_user.home_dir = std::string(entry->pw_dir ? entry->pw_dir : "");
  } else {
    current_user.user_name = std::string("I have no name!");
    current_user.shell = std::string("/bin/sh");
    current_user.home_dir = std::string("/");
  }
  endpwent();
}

// Only answers the question; maybe_make_restricted applies the same test and also switches the
// mode on.
int shell_is_restricted(const char *name) {
  if (restricted)
    return 1;
  return name_without_login_dash(name) == "ryosk" ? 1 : 0;
}

int maybe_make_restricted(const char *name) {
  if (restricted || name_without_login_dash(name) == "ryosk") {
    // These variables can no longer be changed by ordinary assignment afterwards, so they should
    // hold their final values before this call.
    for (const char *var : {"PATH", "SHELL", "ENV", "YOSK_ENV"})
      set_var_read_only(var);
    restricted = 1;
  }
  return restricted;
}

// Full exit of a shell. The EXIT trap runs ahead of the clean-up, so its commands still find the
// fifos, the coprocess and the jobs in place, and the history is saved after it.
void exit_shell(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (signal_is_trapped(0)) {
    // Lets the trap see the status the shell is leaving with; the value run_exit_trap returns then
    // replaces it.
    last_command_exit_value = status;
    status = run_exit_trap();
  }
  unlink_fifo_list();
  if (remember_on_history)
    maybe_save_shell_history();
  // Without a coprocess there is nothing to forget, nor a reason to block SIGCHLD for it.
  if (sh_coproc.name || sh_coproc.read_fd >= 0 || sh_coproc.write_fd >= 0)
    coproc_flush();
  if (interactive_shell && login_shell && hup_on_exit)
    hangup_all_jobs();
  // Job control is ended only by the top-level shell, not by a subshell that reaches this
  // function.
  if (subshell_environment == 0)
    end_job_control();
  sh_exit(status);
}

// The shorter exit: output is flushed and the EXIT trap runs, but fifos, history, coprocess and
// jobs are left alone.
void subshell_exit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (signal_is_trapped(0)) {
    last_command_exit_value = status;
    status = run_exit_trap();
  }
  sh_exit(status);
}

void sh_exit(int status) { std::exit(exit_status_of(status)); }

// Puts state back to start-up values so a script can be run in the same process. Start-up files
// are suppressed through no_profile and no_rc, and shell_reinitialized is raised last, once
// variables and functions have been cleared.
void shell_reinitialize() {
  bind_variable("PS1", primary_prompt, 0);
  bind_variable("PS2", secondary_prompt, 0);
  current_command_number = 1;
  no_profile = no_rc = 1;
  executing = interactive = make_login_shell = login_shell = 0;
  last_command_exit_value = 0;
  line_number = 0;
  debugging = 0;
  subshell_environment = interactive_shell = forced_interactive = 0;
  expand_aliases = 0;
  yosk_history_reinit(0);
  restricted = 0;
  yoskrc_file = "~/.yoskrc";
  delete_all_contexts(shell_variables);
  delete_all_variables(shell_functions.get());
  reinit_special_variables();
  yoskline_reinitialize();
  shell_reinitialized = 1;
}

int want_initial_help = 0;
int do_version = 0;

namespace {

// type decides which pointer is valid: LONG_FLAG stores 1 through int_value, LONG_STRING assigns
// the next argument through char_value, and the unused one is null.
struct long_arg {
  const char *name;
  int type;
  int *int_value;
  std::string *char_value;
};
inline constexpr int LONG_FLAG = 1;
inline constexpr int LONG_STRING = 2;

// The long options, in the order --help lists them.
const long_arg long_args[] = {
    {"debug", LONG_FLAG, &debugging, nullptr},
    {"debugger", LONG_FLAG, &debugging_mode, nullptr},
    {"dump-po-strings", LONG_FLAG, &dump_po_strings, nullptr},
    {"dump-strings", LONG_FLAG, &dump_translatable_strings, nullptr},
    {"help", LONG_FLAG, &want_initial_help, nullptr},
    {"init-file", LONG_STRING, nullptr, &yoskrc_file},
    {"login", LONG_FLAG, &make_login_shell, nullptr},
    {"noediting", LONG_FLAG, &no_line_editing, nullptr},
    {"noprofile", LONG_FLAG, &no_profile, nullptr},
    {"norc", LONG_FLAG, &no_rc, nullptr},
    {"posix", LONG_FLAG, &posixly_correct, nullptr},
    {"rcfile", LONG_STRING, nullptr, &yoskrc_file},
    {"restricted", LONG_FLAG, &restricted, nullptr},
    {"verbose", LONG_FLAG, &echo_input_at_read, nullptr},
    {"version", LONG_FLAG, &do_version, nullptr},
};

// The -O/+O options in the order given.
struct shopt_request {
  char *name;
  int on_or_off;
};
std::vector<shopt_request> shopt_alist;

// Leaves through std::exit directly, without the trap, history and job steps of exit_shell.
[[noreturn]] void usage_error() {
  show_shell_usage(stderr, 0);
  std::exit(2);
}

} // namespace

// Returns the index of the first argument it did not consume. With "--rcfile F --norc -c cmd"
// starting at 1, the index goes to 3, then 4, and stops at "-c". Names must match in full, so
// "--rcfile=F" is rejected.
int parse_long_options(char **argv, int arg_index, int arg_end) {
  while (arg_index < arg_end && argv[arg_index] && argv[arg_index][0] == '-') {
    const char *arg = argv[arg_index];
    // A single dash works too, so "-norc" equals "--norc". A bare "--" does not count as two
    // dashes here; it matches nothing and is left for parse_shell_options.
    bool two_dashes = arg[1] == '-' && arg[2] != '\0';
    const char *name = two_dashes ? arg + 2 : arg + 1;
    const long_arg *match = nullptr;
    for (const long_arg &la : long_args)
      if (std::string_view(name) == la.name)
        match = &la;
    // An unknown "--name" is fatal, but an unknown "-name" may be a cluster of single letters, so
    // the loop stops and leaves it unconsumed.
    if (!match) {
      if (two_dashes) {
        report_error("%s: invalid option", arg);
        usage_error();
      }
      break;
    }
    if (match->type == LONG_FLAG) {
      *match->int_value = 1;
    } else {
      if (arg_index + 1 >= arg_end || argv[arg_index + 1] == nullptr) {
        report_error("%s: option requires an argument", match->name);
        std::exit(2);
      }
      *match->char_value = argv[++arg_index];
    }
    arg_index++;
  }
  return arg_index;
}

// Handles clusters such as "-eo posix script": from index 1, e goes to change_flag, o takes
// "posix", and 3 is returned, the index of "script". Long options have to come earlier, as they
// are not looked up here.
int parse_shell_options(char **argv, int arg_index, int arg_end) {
  while (arg_index < arg_end && argv[arg_index] &&
         (argv[arg_index][0] == '-' || argv[arg_index][0] == '+')) {
    const char *arg = argv[arg_index];
    // A lone "-", "+" or "--" ends the options and is itself skipped, so later words are not
    // parsed even if they start with a dash.
    if (arg[1] == '\0' || (arg[1] == '-' && arg[2] == '\0')) {
      arg_index++;
      break;
    }
    int on_or_off = arg[0];
    // Advanced before the letters are read, so that o and O find their argument in the next word;
    // several in one cluster take successive words.
    arg_index++;
    for (int i = 1; arg[i]; i++) {
      char opt = arg[i];
      switch (opt) {
      case 'c':
        // Only notes the request. The command string is not consumed, so after "-c cmd" the
        // returned index is that of cmd.
        want_pending_command = 1;
        break;
      case 'l':
        make_login_shell = 1;
        break;
      case 's':
        read_from_stdin = 1;
        break;
      case 'D':
        dump_translatable_strings = 1;
        break;
      case 'o':
        // With no word left, the options are listed instead, and the remaining letters of the
        // cluster are still processed.
        if (arg_index >= arg_end || argv[arg_index] == nullptr) {
          list_minus_o_opts(-1, on_or_off == '+');
          break;
        }
        if (set_minus_o_option(on_or_off, argv[arg_index]) != 0)
          std::exit(2);
        arg_index++;
        break;
      case 'O':
        if (arg_index >= arg_end || argv[arg_index] == nullptr) {
          shopt_listopt(nullptr, on_or_off == '+');
          break;
        }
        add_shopt_to_alist(argv[arg_index], on_or_off);
        arg_index++;
        break;
      default:
        if (change_flag(opt, on_or_off) == FLAG_ERROR) {
          report_error("%c%c: invalid option", on_or_off, opt);
          usage_error();
        }
      }
    }
  }
  return arg_index;
}

// Queues the request without checking the name; run_shopt_alist does that. Only the pointer is
// stored, so the argument must stay alive until then.
void add_shopt_to_alist(char *opt, int on_or_off) { shopt_alist.push_back({opt, on_or_off}); }

// Applies requests in command-line order, so the last one for a name wins. "-O" switches on and
// "+O" off, the reverse of what the signs suggest. A failure ends the process with 2; emptying the
// list makes a second call do nothing.
void run_shopt_alist() {
  for (const shopt_request &r : shopt_alist)
    if (shopt_setopt(r.name, r.on_or_off == '-') != 0)
      std::exit(2);
  shopt_alist.clear();
  shopt_alist.shrink_to_fit();
}

void show_shell_usage(std::FILE *stream, int extra) {
  const char *name = shell_name ? shell_name : "yosk";
  if (extra)
    std::fprintf(stream, "ZUV yosk, version %s-(%s)\n", shell_version_string(), MACHTYPE);
  std::fprintf(stream,
               "Usage:\t%s [ZUV long option] [option] ...\n\t%s [ZUV long option] [option] "
               "script-file ...\n",
               name, name);
  std::fputs("ZUV long options:\n", stream);
  for (const long_arg &la : long_args)
    std::fprintf(stream, "\t--%s\n", la.name);
  std::fputs("Shell options:\n", stream);
  std::fputs("\t-ilrsD or -c command or -O shopt_option\t\t(invocation only)\n", stream);
  // The flag letters come from the set builtin's own usage text, so the two cannot drift apart.
  // From a text like "set [-abc] [-o x]", the part after the first bracket is taken, leading
  // dashes are dropped and the rest is cut at "]", leaving "abc".
  if (const shell_builtin *set = builtin_address_internal("set", 1); set && set->short_doc) {
    std::string doc = set->short_doc;
    std::size_t open = doc.find('[');
    std::string letters = open == std::string::npos ? doc.substr(1) : doc.substr(open + 1);
    std::size_t dash = letters.find_first_not_of('-');
    letters = dash == std::string::npos ? std::string() : letters.substr(dash);
    letters = letters.substr(0, letters.find(']'));
    std::fprintf(stream, "\t-%s or -o option\n", letters.c_str());
  }
  if (extra) {
    std::fprintf(stream, "Type `%s -c \"help set\"' for more information about shell options.\n",
                 name);
    std::fprintf(stream, "Type `%s -c help' for more information about shell builtin commands.\n",
                 name);
    std::fputs("Use the `yoskbug' command to report bugs.\n", stream);
  }
}

void show_shell_version(int extended) {
  std::printf("ZUV yosk, version %s (%s)\n", shell_version_string(), MACHTYPE);
  if (extended) {
    std::puts("Copyright (C) the yosk developers.");
    std::puts("License: free software; you are free to change and redistribute it.");
    std::puts("");
    std::puts("There is NO WARRANTY, to the extent permitted by law.");
  }
}

// Argument count of a script re-run in place.
int subshell_argc = 0;
// Arguments of a script re-run in place.
std::vector<std::string> subshell_argv;
// Environment of a script re-run in place.
std::vector<std::string> subshell_envp;
