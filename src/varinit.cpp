// Start-up of the variable store: the environment imported as variables (exported functions
// included) and the variables the shell always defines.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "error.h"
#include "execute_cmd.h"
#include "findcmd.h"
#include "flags.h"
#include "general.h"
#include "lib/sh/pathcanon.h"
#include "shell.h"
#include "subst.h"
#include "variables.h"
#include "version.h"
#include "yoskhist.h"

// Fills the variable store at shell start. initialize_shell_variables creates the tables and binds
// each environment entry as a variable or a function, then adds defaults and the values the shell
// sets itself. The order matters, because later steps read what earlier ones stored: HOME and PWD
// settle the current directory, and PWD and PATH then serve to work out the shell's own path. The
// helpers for home directory and login shell share one password record, fetched on first need.
// Steps that change exported variables set array_needs_making so that the environment for programs
// is built again.
funcdef_import_hook_t import_function_hook = import_function_definition;

namespace {
constexpr std::string_view func_prefix = "YOSK_FUNC_";
constexpr std::string_view func_suffix = "%%";
constexpr const char *default_path = "/usr/local/bin:/usr/local/sbin:/usr/bin:/usr/sbin:/bin:/sbin";

// The password entry of the current user, looked up once.
struct user_entry {
  bool looked_up = false;
  std::optional<std::string> home_dir;
  std::optional<std::string> shell;
};

user_entry &current_user_entry() {
  static user_entry u;
  if (!u.looked_up) {
    // Set before the lookup, so a user without a password entry is not searched for again; both
    // fields then stay empty. The texts are copied because getpwuid returns storage that later
    // calls may overwrite.
    u.looked_up = true;
    if (struct passwd *pw = getpwuid(getuid())) {
      if (pw->pw_dir)
        u.home_dir = pw->pw_dir;
      if (pw->pw_shell)
        u.shell = pw->pw_shell;
    }
    endpwent();
  }
  return u;
}

std::string login_shell_path() {
  const user_entry &u = current_user_entry();
  return u.shell ? *u.shell : std::string();
}

// substr stops at the end of s, so an s shorter than p compares unequal and needs no length check.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool is_imported(std::string_view name) {
  shell_variable *v = find_variable(name);
  return v && imported_p(v);
}

// A shell whose effective id is not its real one, or is root, takes no trace prompt from its
// environment: PS4 is expanded before every traced command.
bool refuse_inherited(std::string_view name) {
  return name == "PS4" && (getuid() != geteuid() || geteuid() == 0);
}

// The caller has checked that name is longer than prefix and suffix together, so the length below
// cannot wrap. For YOSK_FUNC_foo%% it is 15 - 10 - 2 = 3, giving foo, and a value of "() { :; }"
// makes the text "foo () { :; }" for the hook.
void import_function(const char *string, std::string_view name, std::string_view value) {
  std::string fname(
      name.substr(func_prefix.size(), name.size() - func_prefix.size() - func_suffix.size()));
  std::string temp_string = fname + " " + std::string(value);
  int defined = 0;
  // A name with a slash never reaches the hook, and in posix mode neither does one that is no
  // legal identifier. defined then stays 0 and the entry takes the failure path.
  if (fname.find('/') == std::string::npos && (!posixly_correct || legal_identifier(fname)))
    defined = import_function_hook(fname, temp_string);
  shell_variable *temp_var = defined ? find_function(fname) : nullptr;
  if (temp_var) {
    temp_var->attributes |= ATTR_EXPORTED | ATTR_IMPORTED;
    array_needs_making = 1;
    return;
  }
  // A failed import keeps the entry as an invisible variable named without the suffix, such as
  // YOSK_FUNC_foo. Its export string is the whole original entry, %% included, since one built
  // from the shortened name would differ from what the shell was given.
  std::string tname(name.substr(0, name.size() - func_suffix.size()));
  temp_var = bind_variable(tname, value, 0);
  if (temp_var) {
    temp_var->attributes |= ATTR_EXPORTED | ATTR_IMPORTED | ATTR_INVISIBLE;
    temp_var->export_string = std::make_unique<std::string>(string);
  }
  array_needs_making = 1;
  last_command_exit_value = 1;
  report_error("error importing function definition for `%s'", fname.c_str());
}
} // namespace

void initialize_shell_variables(char **env, int privileged) {
  create_variable_tables();

  for (int i = 0; env && env[i]; i++) {
    const char *string = env[i];
    const char *eq = std::strchr(string, '=');
    // Entries without '=' or with an empty name are dropped. The first '=' splits the rest, so
    // A=b=c gives the name A and the value b=c.
    if (!eq || eq == string)
      continue;
    std::string_view name(string, static_cast<std::size_t>(eq - string));
    std::string_view value(eq + 1);

    // The length first: it rules out most names without comparing their text.
    if (name.size() > func_prefix.size() + func_suffix.size() && name.starts_with(func_prefix) &&
        name.ends_with(func_suffix) && value.starts_with("() {") && !privileged &&
        !read_but_dont_execute && import_function_hook) {
      // The entry is finished here whether or not the import worked. When privileged is set it
      // does not get this far: it is bound below as plain text under its full name, which %% keeps
      // from being a legal identifier, so it becomes invisible.
      import_function(string, name, value);
      continue;
    }
    if (refuse_inherited(name))
      continue;

    shell_variable *ro_shellopts = nullptr;
    // bind_variable returns a readonly variable unchanged, so the attribute is lifted for this one
    // assignment and put back right after it.
    if (posixly_correct && name == "SHELLOPTS") {
      shell_variable *v = find_variable("SHELLOPTS");
      if (v && readonly_p(v)) {
        ro_shellopts = v;
        v->attributes &= ~ATTR_READONLY;
      }
    }
    shell_variable *temp_var = bind_variable(name, value, 0);
    if (ro_shellopts)
      ro_shellopts->attributes |= ATTR_READONLY;
    if (temp_var) {
      temp_var->attributes |= ATTR_EXPORTED | ATTR_IMPORTED;
      // A name such as a.b is still exported to programs but is hidden within the shell.
      if (!legal_identifier(name))
        temp_var->attributes |= ATTR_INVISIBLE;
      // The entry for the environment of programs is made from the name and the value when it
      // is first needed; a shell that starts none never needs it.
      array_needs_making = 1;
    }
  }

  set_pwd();
  if (dollar_vars[0])
    set_if_not("_", *dollar_vars[0]);
  else
    set_if_not("_", "");
  dollar_dollar_pid = getpid();
  set_if_not("PATH", default_path);
  set_if_not("TERM", "dumb");
  if (interactive_shell) {
    set_if_not("PS1", "\\s-\\v\\$ ");
    set_if_not("PS2", "> ");
  }
  set_if_not("PS4", "+ ");
  // Bound whether or not the environment had an IFS, so an inherited value does not survive.
  setifs(bind_variable("IFS", " \t\n", 0));
  set_machine_vars();
  if (interactive_shell) {
    shell_variable *v = set_if_not("MAILCHECK", posixly_correct ? "600" : "60");
    v->attributes |= ATTR_INTEGER;
  }
  initialize_shell_level();
  set_ppid();
  shell_variable *optind = bind_variable("OPTIND", "1", 0);
  if (optind)
    optind->attributes |= ATTR_INTEGER;
  getopts_reset(0);
  bind_variable("OPTERR", "1", 0);
  sh_opterr = 1;
  // Only the value 1 counts as a login shell here. Other shells may go on without HOME, which the
  // HISTFILE step below allows for.
  if (login_shell == 1 && !posixly_correct)
    set_home_var();
  // Must follow set_pwd and the PATH default, because get_yosk_name reads both variables.
  bind_variable("YOSK", get_yosk_name(), 0);
  set_shell_var();
  bind_variable("YOSK_VERSION", shell_version_string(), 0);
  make_vers_array();
  if (command_execution_string)
    bind_variable("YOSK_EXECUTION_STRING", command_execution_string, 0);

  // POSIX_PEDANTIC counts only when POSIXLY_CORRECT is not set at all; one that is set but not
  // imported blocks both branches.
  if (is_imported("POSIXLY_CORRECT"))
    sv_strict_posix("POSIXLY_CORRECT");
  else if (!find_variable("POSIXLY_CORRECT") && is_imported("POSIX_PEDANTIC"))
    sv_strict_posix("POSIX_PEDANTIC");

  if (remember_on_history) {
    const std::string *home = get_string_value("HOME");
    // Without HOME the password entry supplies the directory, and HOME itself stays unset. A home
    // of /home/u gives /home/u/.yosk_history, or /home/u/.sh_history in posix mode.
    const char *dir = home ? home->c_str() : sh_get_home_dir();
    set_if_not("HISTFILE",
               std::string(dir ? dir : "") + (posixly_correct ? "/.sh_history" : "/.yosk_history"));
  }

  seedrand();

  if (interactive_shell) {
    if (is_imported("IGNOREEOF"))
      sv_ignoreeof("IGNOREEOF");
    else if (!find_variable("IGNOREEOF") && is_imported("ignoreeof"))
      sv_ignoreeof("ignoreeof");
  }
  if (interactive_shell && remember_on_history) {
    sv_history_control("HISTCONTROL");
    sv_histignore("HISTIGNORE");
    sv_histtimefmt("HISTTIMEFORMAT");
  }
  uidset();
  if (is_imported("YOSK_XTRACEFD"))
    sv_xtracefd("YOSK_XTRACEFD");
  initialize_dynamic_variables();
}

// A missing, empty or non-numeric SHLVL counts as 0. With a change of 1, an old level of 3 gives
// 4, -5 gives -4 and so 0, and 1000 gives 1001, which is reset to 1 with a warning.
void adjust_shell_level(int change) {
  std::intmax_t old_level = 0;
  const std::string *old_shlvl = get_string_value("SHLVL");
  if (!old_shlvl || old_shlvl->empty() || !legal_number(*old_shlvl, &old_level))
    old_level = 0;
  std::intmax_t level;
  // A sum that does not fit becomes INTMAX_MAX, which the upper limit below then turns into 1.
  if (__builtin_add_overflow(old_level, change, &level))
    level = INTMAX_MAX;
  if (level < 0)
    level = 0;
  else if (level > 1000) {
    internal_warning("shell level (%jd) too high, resetting to 1", level);
    level = 1;
  }
  // The limits above leave 0 to 1000, so the narrowing loses nothing.
  shell_level = static_cast<int>(level);
  shell_variable *v = bind_variable("SHLVL", std::to_string(level), 0);
  if (v)
    v->attributes |= ATTR_EXPORTED;
  array_needs_making = 1;
}

void initialize_shell_level() { adjust_shell_level(1); }

namespace {

// Whether an imported PWD names the current directory. The system's own name for the directory
// settles the usual case in one call instead of looking both names up; when it differs, the
// name the system gave becomes the shell's idea of the directory, which the shell would
// otherwise ask for again when PWD is replaced.
bool names_current_directory(const std::string &pwd) {
  // With a null buffer getcwd allocates the result, hence free as the deleter. A failure leaves
  // here null, and only the file comparison below can then succeed.
  std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
  if (here && pwd == here.get())
    return true;
  // The texts may differ although the directory is the same: if /home/u is a link to /data/u,
  // getcwd gives /data/u, yet an imported /home/u is accepted and keeps its spelling.
  if (same_file(pwd, ".", nullptr, nullptr))
    return true;
  if (here)
    set_working_directory(here.get());
  return false;
}

} // namespace

// Tries three sources in turn: an imported PWD that names the current directory, HOME for an
// interactive login shell started there, and last the system's answer. The first leaves the
// variable as imported; the others bind and export PWD. If all fail, PWD is left as it was.
void set_pwd() {
  shell_variable *home_var = find_variable("HOME");
  const std::string *home_string = home_var ? value_cell(home_var) : nullptr;
  shell_variable *temp_var = find_variable("PWD");
  const std::string *pwd = temp_var ? value_cell(temp_var) : nullptr;

  if (temp_var && imported_p(temp_var) && pwd && names_current_directory(*pwd)) {
    set_working_directory(*pwd);
  } else if (home_string && interactive_shell && login_shell &&
             same_file(*home_string, ".", nullptr, nullptr)) {
    std::string home = *home_string;
    set_working_directory(home);
    temp_var = bind_variable("PWD", home, 0);
    if (temp_var)
      temp_var->attributes |= ATTR_EXPORTED;
    array_needs_making = 1;
  } else if (std::optional<std::string> dir = get_working_directory("shell-init")) {
    temp_var = bind_variable("PWD", *dir, 0);
    if (temp_var)
      temp_var->attributes |= ATTR_EXPORTED;
    array_needs_making = 1;
  }

  // Bound with no value, which differs from an empty one, so a directory inherited from the parent
  // is not taken as this shell's previous one.
  temp_var = bind_variable("OLDPWD", std::nullopt, 0);
  if (temp_var)
    temp_var->attributes |= ATTR_EXPORTED | ATTR_INVISIBLE;
}

void set_ppid() {
  // Readonly has to go first, or the bind below would leave the old value in place; it is set
  // again once the new value is stored.
  if (shell_variable *temp_var = find_variable("PPID"))
    temp_var->attributes &= ~(ATTR_READONLY | ATTR_EXPORTED);
  shell_variable *temp_var = bind_variable("PPID", std::to_string(getppid()), 0);
  if (temp_var)
    temp_var->attributes |= ATTR_READONLY | ATTR_INTEGER;
}

namespace {

// UID and EUID always tell the truth: an inherited value is replaced by the system's.
void set_id_var(std::string_view name, uid_t id) {
  if (shell_variable *v = find_variable(name)) {
    // Dropping readonly lets uidset run again after the ids change. The other two bits go because
    // the value is no longer the inherited one.
    v->attributes &= ~(ATTR_READONLY | ATTR_EXPORTED | ATTR_IMPORTED);
    array_needs_making = 1;
  }
  shell_variable *v = bind_variable(name, std::to_string(id), 0);
  if (v)
    v->attributes |= ATTR_READONLY | ATTR_INTEGER;
}

} // namespace

void uidset() {
  // The ids start-up recorded, which dropping privileges keeps up to date.
  if (current_user.uid < 0)
    uidget();
  set_id_var("UID", static_cast<uid_t>(current_user.uid));
  set_id_var("EUID", static_cast<uid_t>(current_user.euid));
}

void make_vers_array() {
  unbind_variable("YOSK_VERSINFO");
  shell_variable *vv = make_new_array_variable("YOSK_VERSINFO");
  array *av = array_cell(vv);
  std::string_view d = dist_version;
  // Only the first dot splits: 1.4 gives elements "1" and "4", and a version without a dot goes
  // whole into element 0 and leaves element 1 empty.
  std::size_t dot = d.find('.');
  array_insert(av, 0, d.substr(0, dot));
  array_insert(av, 1, dot == std::string_view::npos ? std::string_view() : d.substr(dot + 1));
  array_insert(av, 2, std::to_string(patch_level));
  array_insert(av, 3, std::to_string(build_version));
  array_insert(av, 4, release_status ? release_status : "");
  array_insert(av, 5, MACHTYPE);
  // Set last, after the elements are in place.
  vv->attributes |= ATTR_READONLY;
}

void set_machine_vars() {
  set_if_not("HOSTTYPE", HOSTTYPE);
  set_if_not("OSTYPE", OSTYPE);
  set_if_not("MACHTYPE", MACHTYPE);
  set_if_not("HOSTNAME", current_host_name ? current_host_name : "");
}

void set_home_var() {
  shell_variable *temp_var = find_variable("HOME");
  // An existing HOME is kept even when its value is empty. If the password entry has no directory
  // either, HOME is bound to an empty string.
  if (!temp_var) {
    const char *home = sh_get_home_dir();
    bind_variable("HOME", home ? home : "", 0);
  }
}

void set_shell_var() {
  if (!find_variable("SHELL"))
    bind_variable("SHELL", login_shell_path(), 0);
}

// The pointer refers to the static record, which is filled once, so callers may keep it but must
// not free it. Null means no directory is known.
const char *sh_get_home_dir() {
  const user_entry &u = current_user_entry();
  return u.home_dir ? u.home_dir->c_str() : nullptr;
}

std::string get_yosk_name() {
  std::string_view name = shell_name ? shell_name : "";
  // A login shell's name need not be a path (it is often written with a leading dash), so the
  // password entry's shell is used unless the name is absolute.
  if (login_shell == 1 && !starts_with(name, "/"))
    return login_shell_path();
  if (starts_with(name, "/"))
    return std::string(name);
  if (starts_with(name, "./")) {
    const std::string *cdir = get_string_value("PWD");
    if (!cdir)
      return std::string(name);
    // Dropping only the dot keeps the slash: PWD /src and ./yosk give /src/yosk.
    return *cdir + std::string(name.substr(1));
  }
  // The PATH search gives nothing for a name with a slash (it only asks whether the file
  // exists, which is asked again below), except that without a PATH it gives the name back.
  const std::string *path = get_string_value("PATH");
  if (!absolute_program(name) || !path || path->empty())
    if (std::optional<std::string> tname = find_user_command(name))
      return full_pathname(*tname);
  std::string sname(name);
  if (file_status(sname.c_str()) & FS_EXECABLE) {
    const std::string *cdir = get_string_value("PWD");
    std::string path =
        make_absolute(name, cdir ? std::optional<std::string_view>(*cdir) : std::nullopt);
    // Only names with a leading dot are tidied: ../bin/yosk from /home/u becomes
    // /home/u/../bin/yosk and then /home/bin/yosk. If that fails, the longer path is returned.
    if (starts_with(name, ".")) {
      if (std::optional<std::string> canon =
              sh_canonpath(path, CANON_CHECK_DOTDOT | CANON_CHECK_DIRS))
        path = std::move(*canon);
    }
    return path;
  }
  // The last resort when no file was found; it is empty if the password entry names no shell.
  return login_shell_path();
}

// bind_variable assigns where the name lives, so a LINES or COLUMNS local to a running function
// takes the new size in place of the global one.
void sh_set_lines_and_columns(int lines, int cols) {
  bind_variable("LINES", std::to_string(lines), 0);
  bind_variable("COLUMNS", std::to_string(cols), 0);
}
