// The cd and pwd builtins: changing the working directory and keeping PWD, OLDPWD and the
// cached directory in step, logically (links kept, ".." removed textually) or physically.
#include "builtins/cd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "builtins/shopt.h"
#include "command.h"
#include "flags.h"
#include "general.h"
#include "lib/sh/makepath.h"
#include "lib/sh/pathcanon.h"
#include "lib/sh/pathphys.h"
#include "lib/sh/spell.h"
#include "shell.h"
#include "variables.h"

#define _(s) gettext(s)

// cd -e: a directory whose name cannot be computed afterwards makes cd fail.
int eflag = 0;
// cd -@: enter the operand's extended-attribute directory.
int xattrflag = 0;
// The descriptor of the extended-attribute directory the shell is in, or -1.
int xattrfd = -1;
// pwd prints the physical directory.
int verbatim_pwd = 0;

namespace {

// The fallbacks of one cd request.
constexpr int LCD_DOVARS = 0x1;
constexpr int LCD_DOSPELL = 0x2;
constexpr int LCD_PRINTPATH = 0x4;

// chdir for a path of any length: a path the system refuses as too long is entered through a
// descriptor of the directory.
int sh_chdir(const std::string &path) {
  if (path.size() < PATH_MAX)
    return chdir(path.c_str());
  const int dirfd = open_directory_any_length(path);
  if (dirfd < 0)
    return -1;
  const int r = fchdir(dirfd);
  const int e = errno;
  close(dirfd);
  errno = e;
  return r;
}

// Binds one of PWD and OLDPWD; patches its exported entry in place when this assignment alone
// made the environment stale. 1 when the variable is readonly.
int bind_dir_variable(const char *name, opt_value value) {
  int old_anm = array_needs_making;
  shell_variable *var = bind_variable(name, value, 0);
  if (var == nullptr || readonly_p(var))
    return 1;
  if (old_anm == 0 && array_needs_making && exported_p(var)) {
    std::string prefix = std::string(name) + "=";
    update_export_env_inplace(prefix, static_cast<int>(prefix.size()), value);
    array_needs_making = 0;
  }
  return 0;
}

// The directory cd reached, printed when it was found through CDPATH, a variable or spelling.
void print_new_directory(const std::string &dir) { std::printf("%s\n", dir.c_str()); }

// The directory cd last reached, also under set -P, which makes get_working_directory ask the
// system instead: cd -L and pwd -L keep the logical name there.
std::optional<std::string> cached_directory(const char *for_whom) {
  int saved = no_symbolic_links;
  no_symbolic_links = 0;
  std::optional<std::string> dir = get_working_directory(for_whom);
  no_symbolic_links = saved;
  return dir;
}

// The physical form of the cached directory, which is the directory the shell is in: when the
// links cannot be resolved by name (a path too long to read them), the system says where it is.
std::optional<std::string> physical_directory(const std::string &dir) {
  std::optional<std::string> phys = sh_physpath(dir, 0);
  if (phys)
    return phys;
  if (char *cwd = getcwd(nullptr, 0)) {
    phys = std::string(cwd);
    std::free(cwd);
  }
  return phys;
}

} // namespace

std::optional<std::string> resetpwd(const char *caller) {
  set_working_directory("");
  return get_working_directory(caller);
}

void resetxattr() {
  if (xattrfd >= 0) {
    close(xattrfd);
    xattrfd = -1;
  }
}

// This system has no extended-attribute directories to enter.
int cdxattr(const std::string &, std::string *) {
  errno = ENOTSUP;
  return -1;
}

int setpwd(const std::string &dirname) { return bind_dir_variable("PWD", dirname); }

int bindpwd(int no_symlinks) {
  int r = sh_chkwrite(EXIT_SUCCESS);
  std::optional<std::string> dirname = cached_directory("cd");
  if (dirname && no_symlinks)
    dirname = physical_directory(*dirname);

  const std::string *pwdvar = get_string_value("PWD");
  std::optional<std::string> old = pwdvar ? std::optional<std::string>(*pwdvar) : std::nullopt;
  if (bind_dir_variable("OLDPWD", old))
    r = EXIT_FAILURE;
  if (setpwd(dirname ? *dirname : std::string()))
    r = EXIT_FAILURE;
  if (!dirname && eflag)
    r = EXIT_FAILURE;
  return r;
}

int change_to_directory(const std::string &newdir, int nolinks, int xattr) {
  std::optional<std::string> wd = cached_directory("chdir");

  std::string t = make_absolute(newdir, wd ? std::optional<std::string_view>(*wd) : std::nullopt);
  std::optional<std::string> tdir =
      nolinks ? sh_physpath(t, 0) : sh_canonpath(t, CANON_CHECK_DOTDOT | CANON_CHECK_DIRS);
  int ndlen = static_cast<int>(newdir.size());
  bool canon_failed = false;
  if (!tdir || tdir->empty()) {
    canon_failed = true;
    tdir = t;
  }

  if (posixly_correct && nolinks == 0 && canon_failed &&
      (errno != ENAMETOOLONG || ndlen > PATH_MAX)) {
    if (errno != ENOENT && errno != ENAMETOOLONG)
      errno = ENOTDIR;
    return 0;
  }

  int r;
  if (xattr) {
    std::string newname;
    r = cdxattr(nolinks ? newdir : *tdir, &newname);
    if (r >= 0) {
      canon_failed = false;
      tdir = newname;
    }
    if (r < 0)
      return 0;
  } else {
    r = sh_chdir(nolinks ? newdir : *tdir);
    if (r >= 0)
      resetxattr();
  }

  if (r >= 0) {
    if (canon_failed) {
      std::optional<std::string> pwd = resetpwd("cd");
      if (!pwd)
        set_working_directory(*tdir);
    } else {
      set_working_directory(*tdir);
    }
    return 1;
  }

  // A logical path that cannot be followed (a ".." above a removed directory, a path too
  // long for the system) may still work as the user gave it.
  if (nolinks)
    return 0;
  int err = errno;
  if (sh_chdir(newdir) == 0) {
    std::optional<std::string> pwd = resetpwd("cd");
    if (!pwd)
      set_working_directory(*tdir);
    return 1;
  }
  errno = err;
  return 0;
}

int cd_builtin(word_list *list) {
  if (restricted) {
    sh_restricted(nullptr);
    return EXIT_FAILURE;
  }

  eflag = 0;
  xattrflag = 0;
  int no_symlinks = no_symbolic_links;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "eLP@")) != -1) {
    switch (opt) {
    case 'P':
      no_symlinks = 1;
      break;
    case 'L':
      no_symlinks = 0;
      break;
    case 'e':
      eflag = 1;
      break;
    case '@':
      xattrflag = 1;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;
  if (!no_symlinks)
    eflag = 0;

  int lflag = (cdable_vars ? LCD_DOVARS : 0) | (interactive && cdspelling ? LCD_DOSPELL : 0);
  std::string dirname;
  if (list == nullptr) {
    const std::string *home = get_string_value("HOME");
    if (home == nullptr) {
      builtin_error(_("HOME not set"));
      return EXIT_FAILURE;
    }
    dirname = *home;
    lflag = 0;
  } else if (list->word->text == "-") {
    const std::string *old = get_string_value("OLDPWD");
    if (old == nullptr) {
      builtin_error(_("OLDPWD not set"));
      return EXIT_FAILURE;
    }
    dirname = *old;
    lflag = LCD_PRINTPATH;
  } else {
    dirname = list->word->text;
    const std::string *cdpath;
    if (!absolute_pathname(dirname) && !privileged_mode &&
        (cdpath = get_string_value("CDPATH")) != nullptr) {
      std::string cdpath_list = *cdpath;
      int path_index = 0;
      std::optional<std::string> path;
      while ((path = extract_colon_unit(cdpath_list, &path_index))) {
        bool printit = !path->empty();
        std::string temp = sh_makepath(*path, dirname, MKPATH_TILDE);
        if (change_to_directory(temp, no_symlinks, xattrflag)) {
          if (printit) {
            std::optional<std::string> wd = no_symlinks ? std::nullopt : cached_directory("cd");
            print_new_directory(wd ? *wd : temp);
          }
          return bindpwd(no_symlinks);
        }
      }
    }
  }

  if (change_to_directory(dirname, no_symlinks, xattrflag)) {
    if (lflag & LCD_PRINTPATH)
      print_new_directory(dirname);
    return bindpwd(no_symlinks);
  }
  int err = errno;

  if (lflag & LCD_DOVARS) {
    const std::string *value = get_string_value(dirname);
    if (value) {
      std::string temp = *value;
      if (change_to_directory(temp, no_symlinks, xattrflag)) {
        print_new_directory(temp);
        return bindpwd(no_symlinks);
      }
    }
  }

  if (lflag & LCD_DOSPELL) {
    std::optional<std::string> temp = dirspell(dirname);
    if (temp && change_to_directory(*temp, no_symlinks, xattrflag)) {
      print_new_directory(*temp);
      return bindpwd(no_symlinks);
    }
  }

  builtin_error("%s: %s", dirname.c_str(), std::strerror(err));
  return EXIT_FAILURE;
}

int pwd_builtin(word_list *list) {
  verbatim_pwd = no_symbolic_links;
  int pflag = 0;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "LP")) != -1) {
    switch (opt) {
    case 'P':
      verbatim_pwd = pflag = 1;
      break;
    case 'L':
      verbatim_pwd = 0;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }

  std::optional<std::string> directory = cached_directory("pwd");
  bool failed = false;
  if (directory && verbatim_pwd) {
    directory = physical_directory(*directory);
    failed = !directory;
  }
  if (failed || (directory && posixly_correct && !same_file(".", *directory, nullptr, nullptr)))
    directory = resetpwd("pwd");

  if (!directory)
    return EXIT_FAILURE;
  std::printf("%s\n", directory->c_str());
  int r = EXIT_SUCCESS;
  if (posixly_correct && pflag)
    r = setpwd(*directory);
  return sh_chkwrite(r);
}
