// The ulimit builtin: the shell's resource limits shown and set through the system's limits,
// each addressed by one option letter with its description and unit.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "general.h"
#include "lib/sh/oslib.h"
#include "shell.h"

#define _(s) gettext(s)
// Marks a text for the catalogue; it is translated where it is printed.
#define N_(s) s

namespace {

// The limits that are computed rather than kept by the system.
constexpr int RLIMIT_PIPESIZE = 257;
constexpr int RLIMIT_MAXUPROC = 260;
// A block factor of 512 in POSIX mode, else 1024.
constexpr int POSIXBLK = -2;
// The pipe buffer, in bytes.
constexpr rlim_t PIPESIZE = 5120;

constexpr int LIMIT_HARD = 0x1;
constexpr int LIMIT_SOFT = 0x2;

// One limit: its option letter, the system's resource or a computed one, the unit's size in
// bytes, and the texts of its line in the listing.
struct resource_limit {
  int option;
  int parameter;
  int block_factor;
  const char *description;
  const char *units;
};

// Every limit ulimit knows, in the order -a lists them.
const resource_limit limits[] = {
    {'c', RLIMIT_CORE, POSIXBLK, N_("core file size"), N_("blocks")},
    {'d', RLIMIT_DATA, 1024, N_("data seg size"), N_("kbytes")},
    {'f', RLIMIT_FSIZE, POSIXBLK, N_("file size"), N_("blocks")},
    {'n', RLIMIT_NOFILE, 1, N_("open files"), nullptr},
    {'p', RLIMIT_PIPESIZE, 512, N_("pipe size"), N_("512 bytes")},
    {'s', RLIMIT_STACK, 1024, N_("stack size"), N_("kbytes")},
    {'t', RLIMIT_CPU, 1, N_("cpu time"), N_("seconds")},
    {'u', RLIMIT_MAXUPROC, 1, N_("max user processes"), nullptr},
    {'v', RLIMIT_AS, 1024, N_("virtual memory"), N_("kbytes")},
};

// The option string: a, S and H, then every limit letter with an optional argument.
const std::string &ulimit_options() {
  static const std::string options = [] {
    std::string s = "aSH";
    for (const resource_limit &l : limits) {
      s += static_cast<char>(l.option);
      s += ';';
    }
    return s;
  }();
  return options;
}

const resource_limit *find_limit(int option) {
  for (const resource_limit &l : limits)
    if (l.option == option)
      return &l;
  return nullptr;
}

rlim_t block_factor(const resource_limit &l) {
  if (l.block_factor == POSIXBLK)
    return posixly_correct ? 512 : 1024;
  return static_cast<rlim_t>(l.block_factor);
}

// 0 with both values, or -1 with errno set.
int get_limit(const resource_limit &l, rlim_t *soft, rlim_t *hard) {
  if (l.parameter == RLIMIT_PIPESIZE) {
    *soft = *hard = PIPESIZE;
    return 0;
  }
  if (l.parameter == RLIMIT_MAXUPROC) {
    long max = getmaxchild();
    if (max < 0) {
      errno = EINVAL;
      return -1;
    }
    *soft = *hard = static_cast<rlim_t>(max);
    return 0;
  }
  struct rlimit limit {};
  if (getrlimit(l.parameter, &limit) < 0)
    return -1;
  *soft = limit.rlim_cur;
  *hard = limit.rlim_max;
  return 0;
}

int set_limit(const resource_limit &l, rlim_t value, int mode) {
  if (l.parameter == RLIMIT_PIPESIZE || l.parameter == RLIMIT_MAXUPROC) {
    errno = EINVAL;
    return -1;
  }
  struct rlimit limit {};
  if (getrlimit(l.parameter, &limit) < 0)
    return -1;
  // An ordinary user cannot raise a soft limit past the hard one: "unlimited" for the soft
  // limit alone means as far as allowed.
  if (geteuid() != 0 && value == RLIM_INFINITY && !(mode & LIMIT_HARD) &&
      limit.rlim_cur <= limit.rlim_max)
    value = limit.rlim_max;
  if (mode & LIMIT_SOFT)
    limit.rlim_cur = value;
  if (mode & LIMIT_HARD)
    limit.rlim_max = value;
  return setrlimit(l.parameter, &limit);
}

void printone(const resource_limit &l, rlim_t value, bool with_description) {
  if (with_description) {
    char unitstr[64];
    if (l.units)
      std::snprintf(unitstr, sizeof unitstr, "(%s, -%c) ", _(l.units), l.option);
    else
      std::snprintf(unitstr, sizeof unitstr, "(-%c) ", l.option);
    std::printf("%-20s %16s", _(l.description), unitstr);
  }
  if (value == RLIM_INFINITY)
    std::puts("unlimited");
  else if (value == RLIM_SAVED_MAX)
    std::puts("hard");
  else if (value == RLIM_SAVED_CUR)
    std::puts("soft");
  else
    print_rlimtype(value / block_factor(l), 1);
}

void print_all_limits(int mode) {
  for (const resource_limit &l : limits) {
    rlim_t soft, hard;
    if (get_limit(l, &soft, &hard) < 0) {
      if (errno != EINVAL)
        builtin_error("%s: cannot get limit: %s", l.description, std::strerror(errno));
      continue;
    }
    printone(l, (mode & LIMIT_SOFT) ? soft : hard, true);
  }
}

// The value of a string of decimal digits in *value (0 for an empty one); false when it does
// not fit, rather than a limit quite unlike the one asked for.
bool digits_value(const std::string &digits, rlim_t *value) {
  constexpr rlim_t max = static_cast<rlim_t>(-1);
  rlim_t v = 0;
  for (char c : digits) {
    rlim_t d = static_cast<rlim_t>(c - '0');
    if (v > (max - d) / 10)
      return false;
    v = v * 10 + d;
  }
  *value = v;
  return true;
}

int ulimit_internal(const resource_limit &l, const std::optional<std::string> &arg, int mode,
                    bool multiple) {
  if (mode == 0)
    mode = arg ? (LIMIT_SOFT | LIMIT_HARD) : LIMIT_SOFT;
  rlim_t soft, hard;
  if (get_limit(l, &soft, &hard) < 0) {
    builtin_error(_("%s: cannot get limit: %s"), _(l.description), std::strerror(errno));
    return EXIT_FAILURE;
  }
  if (!arg) {
    printone(l, (mode & LIMIT_SOFT) ? soft : hard, multiple);
    return EXIT_SUCCESS;
  }

  rlim_t value;
  if (*arg == "hard")
    value = hard;
  else if (*arg == "soft")
    value = soft;
  else if (*arg == "unlimited")
    value = RLIM_INFINITY;
  else if (!all_digits(*arg)) {
    sh_invalidnum(arg->c_str());
    return EXIT_FAILURE;
  } else {
    rlim_t number = 0, factor = block_factor(l);
    if (!digits_value(*arg, &number) || (number != 0 && (number * factor) / factor != number)) {
      sh_erange(arg->c_str(), _("limit"));
      return EXIT_FAILURE;
    }
    value = number * factor;
  }

  if (set_limit(l, value, mode) < 0) {
    builtin_error(_("%s: cannot modify limit: %s"), _(l.description), std::strerror(errno));
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

} // namespace

int ulimit_builtin(word_list *list) {
  int mode = 0;
  bool all = false;
  std::vector<std::pair<int, std::optional<std::string>>> cmdlist;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, ulimit_options().c_str())) != -1) {
    switch (opt) {
    case 'a':
      all = true;
      break;
    case 'H':
      mode |= LIMIT_HARD;
      break;
    case 'S':
      mode |= LIMIT_SOFT;
      break;
    case '?':
      builtin_usage();
      return STATUS_USAGE;
    default:
      cmdlist.emplace_back(opt,
                           list_optarg ? std::optional<std::string>(list_optarg) : std::nullopt);
    }
  }
  list = loptend;

  if (all) {
    print_all_limits(mode == 0 ? LIMIT_SOFT : mode);
    return sh_chkwrite(EXIT_SUCCESS);
  }

  if (cmdlist.empty())
    cmdlist.emplace_back('f', list ? std::optional<std::string>(list->word->text) : std::nullopt);

  for (const auto &[option, arg] : cmdlist)
    if (find_limit(option) == nullptr) {
      builtin_error(_("`%c': bad command"), option);
      return STATUS_USAGE;
    }

  for (const auto &[option, arg] : cmdlist)
    if (ulimit_internal(*find_limit(option), arg, mode, cmdlist.size() > 1) != EXIT_SUCCESS)
      return EXIT_FAILURE;
  return sh_chkwrite(EXIT_SUCCESS);
}
