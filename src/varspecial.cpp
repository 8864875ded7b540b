// Special variables: the table of names whose changes steer other parts of the shell, the
// dispatcher the store calls after every assignment and unset, and each variable's handler.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "builtins/common.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "hashcmd.h"
#include "jobs.h"
#include "lib/skarvel/history.h"
#include "mailcheck.h"
#include "print_cmd.h"
#include "shell.h"
#include "shlocale.h"
#include "subst.h"
#include "variables.h"
#include "yoskhist.h"
#include "yoskline.h"

namespace {
// In name order (byte by byte), which the lookup below relies on.
constexpr special_var special_vars[] = {
    {"CHILD_MAX", sv_childmax},
    {"COMP_WORDBREAKS", sv_comp_wordbreaks},
    {"FUNCNEST", sv_funcnest},
    {"GLOBIGNORE", sv_globignore},
    {"HISTCONTROL", sv_history_control},
    {"HISTFILESIZE", sv_histsize},
    {"HISTIGNORE", sv_histignore},
    {"HISTSIZE", sv_histsize},
    {"HISTTIMEFORMAT", sv_histtimefmt},
    {"HOSTFILE", sv_hostfile},
    {"IFS", sv_ifs},
    {"IGNOREEOF", sv_ignoreeof},
    {"LANG", sv_locale},
    {"LC_ALL", sv_locale},
    {"LC_COLLATE", sv_locale},
    {"LC_CTYPE", sv_locale},
    {"LC_MESSAGES", sv_locale},
    {"LC_NUMERIC", sv_locale},
    {"LC_TIME", sv_locale},
    {"MAIL", sv_mail},
    {"MAILCHECK", sv_mail},
    {"MAILPATH", sv_mail},
    {"OPTERR", sv_opterr},
    {"OPTIND", sv_optind},
    {"PATH", sv_path},
    {"POSIXLY_CORRECT", sv_strict_posix},
    {"TERM", sv_terminal},
    {"TERMCAP", sv_terminal},
    {"TERMINFO", sv_terminal},
    {"TEXTDOMAIN", sv_locale},
    {"TEXTDOMAINDIR", sv_locale},
    {"TZ", sv_tz},
    {"YOSK_COMPAT", sv_shcompat},
    {"YOSK_XTRACEFD", sv_xtracefd},
    {"histchars", sv_histchars},
    {"ignoreeof", sv_ignoreeof},
    {nullptr, nullptr},
};
// The null entry that ends the table is not counted.
constexpr int num_special_vars = sizeof(special_vars) / sizeof(special_vars[0]) - 1;
static_assert(num_special_vars <= 127,
              "the first-byte index holds table positions in a signed char");

// Returns a negative number, zero or a positive number. Bytes count as unsigned, so the result
// agrees with the order that names_in_order checks.
int compare_names(std::string_view a, std::string_view b) {
  // First bytes first, as the table's order is defined; then the whole names.
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) - static_cast<unsigned char>(b[0]);
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0);
}

// The strict comparison also refuses a name listed twice, so a mistake in the table stops the
// build.
constexpr bool names_in_order() {
  for (int i = 1; i < num_special_vars; i++)
    if (!(std::string_view(special_vars[i - 1].name) < std::string_view(special_vars[i].name)))
      return false;
  return true;
}
static_assert(names_in_order(), "the special variables must be listed in name order");

// What the table's names look like: the bytes they start with and their lengths. Every
// assignment asks about its name, and nearly every name is ruled out by these two tests.
struct special_name_index {
  // For each first byte, the position of the first name that starts with it, or -1.
  signed char first[256];
  // Bit n is set when some name is n bytes long (all are shorter than 64).
  std::uint64_t lengths = 0;
};

// Fills both tests at compile time from special_vars, so a new table entry needs no change here.
constexpr special_name_index make_special_name_index() {
  special_name_index x{};
  for (auto &f : x.first)
    f = -1;
  // Going backwards lets the lowest position be written last. For 'H' the entry ends as 4, the
  // place of HISTCONTROL, after HOSTFILE first put 9 there.
  for (int i = num_special_vars - 1; i >= 0; i--) {
    std::string_view n = special_vars[i].name;
    x.first[static_cast<unsigned char>(n[0])] = static_cast<signed char>(i);
    // A name of three bytes such as IFS sets bit 3; names of equal length share a bit.
    x.lengths |= std::uint64_t{1} << n.size();
  }
  return x;
}
constexpr special_name_index special_names = make_special_name_index();

// Keeps an unset variable (no value) apart from an empty one, a difference that handlers such as
// sv_histchars depend on.
opt_value value_of(std::string_view name) {
  const std::string *s = get_string_value(name);
  return s ? opt_value(*s) : std::nullopt;
}

// The default covers missing and empty values only. Text that does not start with a number gives
// 0, as atoi does.
int atoi_value(opt_value v, int dflt) {
  if (!v || v->empty())
    return dflt;
  return std::atoi(std::string(*v).c_str());
}

// The run of names that share the first byte of `name`, from position `i`.
[[gnu::noinline]] int find_special_var_from(int i, std::string_view name) {
  const char first = name[0];
  for (; i < num_special_vars && special_vars[i].name[0] == first; i++) {
    int r = compare_names(special_vars[i].name, name);
    if (r == 0)
      return i;
    // The order of the table allows an early end. HISTFOO passes HISTCONTROL and HISTFILESIZE,
    // then meets the greater HISTIGNORE, and no later name can match.
    if (r > 0)
      break;
  }
  return -1;
}
} // namespace

int sv_compare(const special_var *sv1, const special_var *sv2) {
  return compare_names(sv1->name, sv2->name);
}

// Returns the table position or -1. HOME passes the length test because LANG also has four bytes,
// and passes the first-byte test through the H names, so only the walk rules it out.
int find_special_var(std::string_view name) {
  // The size limit must come before the shift, since shifting a 64-bit number by 64 or more is
  // undefined. The empty test protects name[0] below.
  if (name.empty() || name.size() >= 64 || !(special_names.lengths >> name.size() & 1))
    return -1;
  int i = special_names.first[static_cast<unsigned char>(name[0])];
  return i < 0 ? -1 : find_special_var_from(i, name);
}

// The handler gets the table's own copy of the name, which stays valid whatever happens to the
// caller's text. The argument is returned unchanged, whether or not a handler ran.
std::string_view stupidly_hack_special_variables(std::string_view name) {
  int i = find_special_var(name);
  if (i != -1)
    special_vars[i].function(special_vars[i].name);
  return name;
}

// Runs three handlers directly, so their state follows the present variables without an assignment
// or unset.
void reinit_special_variables() {
  sv_comp_wordbreaks("COMP_WORDBREAKS");
  sv_globignore("GLOBIGNORE");
  sv_opterr("OPTERR");
}

namespace {
constexpr hashed_name ifs_name("IFS");
// Every function return runs the IFS handler.
remembered_lookup ifs_lookup{ifs_name};
} // namespace

// An unset IFS reaches setifs as null, which brings back the default separators.
void sv_ifs(std::string_view) { setifs(find_variable(ifs_lookup)); }

void sv_path(std::string_view) { phash_flush(); }

// The fifth character tells the names apart: MAILCHECK has a 'C' there and restarts the timer,
// while MAILPATH has 'P' and MAIL has none, and both rebuild the list of files.
void sv_mail(std::string_view name) {
  if (name.size() > 4 && name[4] == 'C')
    reset_mail_timer();
  else {
    free_mail_files();
    remember_mail_dates();
  }
}

void sv_funcnest(std::string_view name) {
  std::intmax_t num;
  opt_value v = value_of(name);
  // A missing or malformed number counts as 0.
  if (!v || !legal_number(*v, &num))
    num = 0;
  // A depth beyond what an int holds is no limit in practice; keep it from wrapping around.
  funcnest_max = static_cast<int>(std::clamp<std::intmax_t>(num, INT_MIN, INT_MAX));
}

// In privileged mode the variable has no effect on globbing.
void sv_globignore(std::string_view name) {
  if (!privileged_mode)
    setup_glob_ignore(name);
}

// Acts only when the variable is gone; while it exists, its handler changes nothing.
void sv_comp_wordbreaks(std::string_view name) {
  if (!find_variable(name))
    reset_completer_word_break_chars();
}

// Serves TERM, TERMCAP and TERMINFO alike, and passes on the value of TERM whichever of them
// changed. A null pointer tells the line editor that TERM has no value.
void sv_terminal(std::string_view) {
  if (interactive_shell && !no_line_editing) {
    const std::string *term = get_string_value("TERM");
    sk_reset_terminal(term ? term->c_str() : nullptr);
  }
}

void sv_hostfile(std::string_view name) {
  if (find_variable(name))
    hostname_list_initialized = 0;
  else
    clear_hostname_list();
}

// Handles HISTSIZE, which limits the list in memory, and HISTFILESIZE, which limits the file. The
// fifth character, 'S' or 'F', tells them apart.
void sv_histsize(std::string_view name) {
  opt_value temp = value_of(name);
  bool is_histsize = name.size() > 4 && name[4] == 'S';
  if (temp && !temp->empty()) {
    std::intmax_t num;
    // Text that is not a number leaves the present limits as they were.
    if (!legal_number(*temp, &num))
      return;
    int hmax = static_cast<int>(num);
    if (is_histsize) {
      // A negative HISTSIZE removes the limit, while a negative HISTFILESIZE leaves the file
      // alone.
      if (hmax < 0) {
        unstifle_history();
      } else {
        stifle_history(hmax);
        // Stifling can drop old entries, so the count of this session's lines is brought down to
        // the position that is left.
        hmax = where_history();
        if (history_lines_this_session > hmax)
          history_lines_this_session = hmax;
      }
    } else if (hmax >= 0) {
      // Without a history file there is nothing to cut down.
      const std::string *file = get_string_value("HISTFILE");
      if (file && !file->empty()) {
        history_truncate_file(file->c_str(), hmax);
        // The count is lowered to the new limit but never raised, because truncating adds no
        // lines.
        if (hmax <= history_lines_in_file)
          history_lines_in_file = hmax;
      }
    }
  } else if (is_histsize) {
    unstifle_history();
  }
}

void sv_histignore(std::string_view name) { setup_history_ignore(name); }

void sv_history_control(std::string_view name) {
  // Starting from zero makes the result depend on the new value alone, and an unset or empty
  // variable leaves every option off.
  history_control = 0;
  opt_value temp = value_of(name);
  if (!temp || temp->empty())
    return;
  int tptr = 0;
  // Each call moves tptr past one word, and the bits add up: "ignorespace:erasedups" gives 1 | 4 =
  // 5. Unknown words are skipped.
  while (std::optional<std::string> val = extract_colon_unit(*temp, &tptr)) {
    if (*val == "ignorespace")
      history_control |= 1;
    else if (*val == "ignoredups")
      history_control |= 2;
    else if (*val == "ignoreboth")
      history_control |= 3;
    else if (*val == "erasedups")
      history_control |= 4;
  }
}

// Up to three characters set the expansion, substitution and comment characters in that order.
// Unsetting restores all three defaults, but a short value leaves the others as they were: "%"
// changes only the first.
void sv_histchars(std::string_view name) {
  opt_value temp = value_of(name);
  if (!temp) {
    history_expansion_char = '!';
    history_subst_char = '^';
    history_comment_char = '#';
    return;
  }
  // An empty value stores a zero byte as the expansion character and leaves the other two alone.
  history_expansion_char = temp->empty() ? '\0' : (*temp)[0];
  if (history_expansion_char && temp->size() > 1) {
    history_subst_char = (*temp)[1];
    if (temp->size() > 2)
      history_comment_char = (*temp)[2];
  }
}

// Timestamp lines in the history file start with the comment character, so a zero one is replaced
// by '#'. The variable's existence turns timestamps on, even when it is empty.
void sv_histtimefmt(std::string_view name) {
  shell_variable *v = find_variable(name);
  if (v && history_comment_char == 0)
    history_comment_char = '#';
  history_write_timestamps = v != nullptr;
}

// The C library's tzset reads TZ from the process environment, so it runs only if chkexport
// succeeds.
void sv_tz(std::string_view name) {
  if (chkexport(name))
    tzset();
}

// Existence alone turns the option on. A value of digits becomes the limit, so "3" gives 3, while
// an empty or other value gives 10. Each change restarts the count of end-of-file marks.
void sv_ignoreeof(std::string_view name) {
  eof_encountered = 0;
  shell_variable *tmp_var = find_variable(name);
  ignoreeof = tmp_var != nullptr;
  if (tmp_var) {
    const std::string *temp = get_variable_value(tmp_var);
    if (temp)
      eof_encountered_limit = (!temp->empty() && all_digits(*temp)) ? std::atoi(temp->c_str()) : 10;
  }
  set_shellopts();
}

// Unset, empty, negative and 1 all become 0, so each of them asks getopts_reset for a start from
// the beginning; 2 and above pass through.
void sv_optind(std::string_view name) {
  int s = atoi_value(value_of(name), 0);
  if (s < 0 || s == 1)
    s = 0;
  getopts_reset(s);
}

// Errors are reported by default: unset or empty gives 1, and "0" turns them off.
void sv_opterr(std::string_view name) { sh_opterr = atoi_value(value_of(name), 1); }

// Only existence counts, so an empty POSIXLY_CORRECT turns posix mode on and unsetting it turns it
// off.
void sv_strict_posix(std::string_view name) {
  shell_variable *var = find_variable(name);
  posixly_correct = var != nullptr;
  posix_initialize(posixly_correct);
  if (interactive_shell)
    posix_skarvel_initialize(posixly_correct);
  set_shellopts();
}

void sv_locale(std::string_view name) {
  opt_value v = value_of(name);
  // Among the table's names only LANG begins with "LA"; the LC_ and TEXTDOMAIN names go to
  // set_locale_var.
  int r = (name.size() > 1 && name[0] == 'L' && name[1] == 'A') ? set_lang(name, v)
                                                                : set_locale_var(name, v);
  // A result of 0 affects the exit status only in posix mode.
  if (r == 0 && posixly_correct)
    last_command_exit_value = 1;
}

// Unset or empty drops the current trace stream. A bad descriptor or a failed fdopen is reported
// and leaves the present stream in place, because xtrace_set is reached only at the end.
void sv_xtracefd(std::string_view name) {
  shell_variable *v = find_variable(name);
  const std::string *t = v ? get_variable_value(v) : nullptr;
  if (!t || t->empty()) {
    xtrace_reset();
    return;
  }
  // Strtol does not clear errno on success, so an old ERANGE would make a good number look too
  // large.
  errno = 0;
  char *e;
  long fd = std::strtol(t->c_str(), &e, 10);
  // The whole text must be a number, so "3x" fails. The range is tested before sh_validfd, so the
  // cast to int cannot change the value.
  if (e == t->c_str() || *e != '\0' || errno == ERANGE || fd < 0 || fd > 0x7fffffff ||
      !sh_validfd(static_cast<int>(fd))) {
    internal_error("%s: %s: invalid value for trace file descriptor", v->name.c_str(), t->c_str());
    return;
  }
  std::FILE *fp = fdopen(static_cast<int>(fd), "w");
  if (!fp) {
    internal_error("%s: %s: cannot open as FILE", v->name.c_str(), t->c_str());
    return;
  }
  xtrace_set(static_cast<int>(fd), fp);
}

// Accepts a level with or without the dot: "4.2" and "42" both give 4 * 10 + 2 = 42. Unset or
// empty selects 43.
void sv_shcompat(std::string_view name) {
  opt_value val = value_of(name);
  if (!val || val->empty()) {
    shell_compatibility_level = 43;
    set_compatibility_opts();
    return;
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::string_view s = *val;
  // Text of another shape keeps -1, so the range test below reports it together with levels
  // outside 31 to 43, and 43 is used.
  int compatval = -1;
  if (s.size() == 3 && digit(s[0]) && s[1] == '.' && digit(s[2]))
    compatval = (s[0] - '0') * 10 + (s[2] - '0');
  else if (s.size() == 2 && digit(s[0]) && digit(s[1]))
    compatval = (s[0] - '0') * 10 + (s[1] - '0');
  if (compatval < 31 || compatval > 43) {
    std::string text(s);
    internal_error("%s: %s: compatibility value out of range", std::string(name).c_str(),
                   text.c_str());
    compatval = 43;
  }
  shell_compatibility_level = compatval;
  set_compatibility_opts();
}

// Unset or empty passes 0.
void sv_childmax(std::string_view name) { set_maxchild(atoi_value(value_of(name), 0)); }
