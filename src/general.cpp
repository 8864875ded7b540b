// Small services used throughout the shell: validation of numbers and names, assignment words,
// descriptors, file and path predicates, PATH lists, the group list and POSIX-mode switches.
#include "general.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

#include "alias.h"
#include "builtins/common.h"
#include "command.h"
#include "error.h"
#include "flags.h"
#include "lib/sh/eaccess.h"
#include "lib/sh/makepath.h"
#include "lib/sh/mbutil.h"
#include "lib/sh/oslib.h"
#include "lib/skarvel/tilde.h"
#include "parse/parse.h"
#include "quit.h"
#include "shell.h"
#include "subst.h"
#include "syntax.h"
#include "trap.h"
#include "variables.h"

// Gathers independent helpers that parse numbers, names and assignment words, handle descriptors,
// test and rewrite paths, expand tildes and cache the group list. Most keep no state. The
// exceptions are the group cache, filled on first use and kept afterwards, and the tilde library's
// global prefix and suffix lists, which yosk_tilde_expand sets for each mode before expanding.
// extract_colon_unit keeps its place in an index owned by the caller, and the PATH walk is built
// on it.
#define _(s) gettext(s)

int legal_number(std::string_view string, std::intmax_t *result) {
  // Clearing the result first means that every rejected text leaves 0 in it.
  if (result)
    *result = 0;
  // What strtoimax in base 10 accepts: white space, a sign, then digits, within the range; after
  // them only blanks, and a NUL inside the text is trailing text.
  std::size_t i = 0;
  const std::size_t n = string.size();
  // ASCII characters are settled without the C library; only bytes from 128 up depend on the
  // locale.
  auto space = [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c < 128 ? c == ' ' || (c >= '\t' && c <= '\r') : std::isspace(c) != 0;
  };
  while (i < n && space(string[i]))
    i++;
  bool negative = false;
  if (i < n && (string[i] == '-' || string[i] == '+'))
    negative = string[i++] == '-';
  if (i == n || string[i] < '0' || string[i] > '9')
    return 0;
  // The negative range reaches one further, since the magnitude of INTMAX_MIN is INTMAX_MAX + 1.
  const std::uintmax_t limit = negative ? static_cast<std::uintmax_t>(INTMAX_MAX) + 1
                                        : static_cast<std::uintmax_t>(INTMAX_MAX);
  std::uintmax_t value = 0;
  for (; i < n && string[i] >= '0' && string[i] <= '9'; i++) {
    auto digit = static_cast<std::uintmax_t>(string[i] - '0');
    // The test comes before the multiplication, so value never passes the limit. With limit
    // 9223372036854775807 and value 922337203685477580, digit 7 gives a bound of
    // 922337203685477580 and is accepted; digit 8 gives 922337203685477579 and is refused.
    if (value > (limit - digit) / 10)
      return 0;
    value = value * 10 + digit;
  }
  while (i < n && (string[i] == ' ' || string[i] == '\t'))
    i++;
  if (i != n)
    return 0;
  // The negation is done unsigned, where the magnitude of INTMAX_MIN can be held and wrapping is
  // defined.
  if (result)
    *result = negative ? static_cast<std::intmax_t>(0 - value) : static_cast<std::intmax_t>(value);
  return 1;
}

// An empty text counts as all digits, which makes check_identifier refuse an empty word.
int all_digits(std::string_view string) {
  return std::all_of(string.begin(), string.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// The ASCII letters and '_' (1) and digits (2): every locale classifies the ASCII range alike,
// so only other bytes, 0 here, need the C library's character classes.
constexpr std::array<unsigned char, 256> ascii_name_class = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 'a'; c <= 'z'; c++)
    t[static_cast<std::size_t>(c)] = t[static_cast<std::size_t>(c - 'a' + 'A')] = 1;
  t['_'] = 1;
  for (int c = '0'; c <= '9'; c++)
    t[static_cast<std::size_t>(c)] = 2;
  return t;
}();

// A letter or '_': a character a name may start with.
bool name_start_char(char ch) {
  auto c = static_cast<unsigned char>(ch);
  return ascii_name_class[c] == 1 || (c >= 128 && std::isalpha(c) != 0);
}

// A letter, a digit or '_'.
bool name_char(char ch) {
  auto c = static_cast<unsigned char>(ch);
  return ascii_name_class[c] != 0 || (c >= 128 && std::isalnum(c) != 0);
}

} // namespace

int legal_identifier(std::string_view name) {
  if (name.empty() || !name_start_char(name[0]))
    return 0;
  for (std::size_t i = 1; i < name.size(); i++)
    if (!name_char(name[i]))
      return 0;
  return 1;
}

// A quoted word, one with a dollar, or one of digits only is refused even when check_word is 0;
// check_word adds the full name test.
int check_identifier(const word_desc *word, int check_word) {
  if ((word->flags & (WF_HAS_DOLLAR | WF_QUOTED)) || all_digits(word->text) ||
      (check_word && !legal_identifier(word->text))) {
    internal_error(_("`%s': not a valid identifier"), word->text.c_str());
    return 0;
  }
  return 1;
}

// An empty name passes, so callers that need a non-empty one must test for it themselves.
int legal_alias_name(std::string_view name) {
  for (char c : name)
    if (sh_syntax_has(c, SYN_BREAK | SYN_QUOTING) || c == '$' || c == '/' || c == '<' || c == '>')
      return 0;
  return 1;
}

// Returns the index of the '=', or 0 when the word is no assignment. 0 is free for that because
// the first character must be a name character or '['. "a=1" gives 1, "a+=1" gives 2, "a[0]=x"
// gives 4 and "a[0]+=x" gives 5.
int assignment(std::string_view string, int flags) {
  if (string.empty())
    return 0;
  if (!name_start_char(string[0]) && !(flags && string[0] == '['))
    return 0;
  std::size_t n = string.size();
  for (std::size_t i = 0; i < n; i++) {
    char c = string[i];
    if (c == '=')
      return static_cast<int>(i);
    if (c == '[') {
      // The whole subscript is skipped, so an '=' inside it is not taken for the assignment:
      // "a[b=1]=2" is split at the second one.
      std::size_t close = skipsubscript(string, i, 0);
      if (close >= n || string[close] != ']')
        return 0;
      if (close + 2 < n && string[close + 1] == '+' && string[close + 2] == '=')
        return static_cast<int>(close + 2);
      return close + 1 < n && string[close + 1] == '=' ? static_cast<int>(close + 1) : 0;
    }
    if (c == '+' && i + 1 < n && string[i + 1] == '=')
      return static_cast<int>(i + 1);
    if (!name_char(c))
      return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Descriptors.

int move_to_high_fd(int fd, int check_new, int maxfd) {
  int nfds;
  // A maxfd below 20 means no preference: the descriptor table size is used, capped at 256 to keep
  // the scan short.
  if (maxfd < 20) {
    nfds = getdtablesize();
    if (nfds <= 0)
      nfds = 20;
    if (nfds > 256)
      nfds = 256;
  } else {
    nfds = maxfd;
  }
  // With check_new the scan goes down from the top to the first closed descriptor, so 64 starts it
  // at 63. Without it the top number is taken at once, and dup2 closes whatever was open there.
  for (nfds--; check_new && nfds > 3; nfds--)
    if (fcntl(nfds, F_GETFD) == -1)
      break;
  if (nfds > 3 && fd != nfds) {
    int script_fd = dup2(fd, nfds);
    // On failure the old descriptor is still open and is returned, so the caller has a usable one
    // either way.
    if (script_fd == -1)
      return fd;
    // With check_new, standard error stays open after being copied.
    if (check_new == 0 || fd != fileno(stderr))
      close(fd);
    return script_fd;
  }
  return fd;
}

int sh_openpipe(int fds[2]) {
  int r = pipe(fds);
  if (r < 0)
    return r;
  // Both ends move to high numbers to keep the low ones free for redirections; move_to_high_fd
  // returns the original if it cannot move it.
  fds[0] = move_to_high_fd(fds[0], 1, 64);
  fds[1] = move_to_high_fd(fds[1], 1, 64);
  return 0;
}

int sh_closepipe(int fds[2]) {
  if (fds[0] >= 0)
    close(fds[0]);
  if (fds[1] >= 0)
    close(fds[1]);
  // The -1 marks make a second call close nothing, instead of closing numbers that may have been
  // reused.
  fds[0] = fds[1] = -1;
  return 0;
}

int sh_unset_nodelay_mode(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0)
    return -1;
  int bits = O_NONBLOCK | O_NDELAY;
  if (flags & bits)
    return fcntl(fd, F_SETFL, flags & ~bits);
  return 0;
}

int sh_validfd(int fd) { return fcntl(fd, F_GETFD, 0) >= 0; }

int fd_ispipe(int fd) {
  errno = 0;
  // The test is for ESPIPE, so sockets and FIFOs count as pipes too.
  return lseek(fd, 0L, SEEK_CUR) < 0 && errno == ESPIPE;
}

void check_dev_tty() {
  // Opening a terminal can only matter when it makes one the controlling terminal, which needs
  // standard input to be one: opening /dev/tty or a terminal while there is a controlling
  // terminal changes nothing, and without one /dev/tty cannot be opened.
  if (!isatty(fileno(stdin)))
    return;
  // O_NONBLOCK keeps the open from waiting on a terminal line that is not ready.
  int tty_fd = open("/dev/tty", O_RDWR | O_NONBLOCK);
  if (tty_fd < 0) {
    const char *tty = ttyname(fileno(stdin));
    if (tty == nullptr)
      return;
    tty_fd = open(tty, O_RDWR | O_NONBLOCK);
  }
  if (tty_fd >= 0)
    close(tty_fd);
}

// Only the first line of the sample is judged: a NUL before the first newline means binary, while
// one after it is not seen.
int check_binary_file(const char *sample, int length) {
  for (int i = 0; i < length; i++) {
    if (sample[i] == '\n')
      return 0;
    if (sample[i] == '\0')
      return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Files and paths.

int same_file(const std::string &path1, const std::string &path2, struct stat *stp1,
              struct stat *stp2) {
  struct stat st1, st2;
  // When the caller passes a stat buffer it is used as it is and the matching path is not looked
  // at, so it must already be filled.
  if (stp1 == nullptr) {
    if (stat(path1.c_str(), &st1) != 0)
      return 0;
    stp1 = &st1;
  }
  if (stp2 == nullptr) {
    if (stat(path2.c_str(), &st2) != 0)
      return 0;
    stp2 = &st2;
  }
  return stp1->st_dev == stp2->st_dev && stp1->st_ino == stp2->st_ino;
}

int file_exists(const std::string &path) {
  struct stat sb;
  return stat(path.c_str(), &sb) == 0;
}

int file_isdir(const std::string &path) {
  struct stat sb;
  return stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

int file_iswdir(const std::string &path) { return file_isdir(path) && sh_eaccess(path, W_OK) == 0; }

namespace {
// The dots must be a whole component: ".", "./x", ".." and "../x" match, ".x" and "..x" do not.
bool dot_or_dotdot_prefix(std::string_view path) {
  if (path.empty() || path[0] != '.')
    return false;
  if (path.size() == 1 || path[1] == '/')
    return true;
  return path[1] == '.' && (path.size() == 2 || path[2] == '/');
}
} // namespace

int path_dot_or_dotdot(std::string_view path) { return dot_or_dotdot_prefix(path); }

int absolute_pathname(std::string_view path) {
  if (path.empty())
    return 0;
  return path[0] == '/' || dot_or_dotdot_prefix(path);
}

// A slash anywhere is enough, so "a/b" counts here although absolute_pathname rejects it.
int absolute_program(std::string_view name) { return mbschr(name, '/') != nullptr; }

// A path ending in a slash gives an empty name; only "/" itself is returned whole.
std::string_view base_pathname(std::string_view path) {
  if (path == "/")
    return path;
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string make_absolute(std::string_view name, std::optional<std::string_view> directory) {
  // With no directory given, a relative name comes back still relative.
  if (!directory || (!name.empty() && name[0] == '/'))
    return std::string(name);
  return sh_makepath(*directory, name, 0);
}

std::string full_pathname(std::string_view name) {
  std::string file =
      !name.empty() && name[0] == '~' ? yosk_tilde_expand(name, TM_PLAIN) : std::string(name);
  if (!file.empty() && file[0] == '/')
    return file;
  return sh_makepath(std::nullopt, file, MKPATH_CWD | MKPATH_DROP_DOT_SLASH);
}

std::string polite_directory_format(std::string_view path) {
  const std::string *home = get_string_value("HOME");
  // A HOME of one character, such as "/", is left out, or each absolute path would gain a tilde.
  // The match must end at a component boundary: HOME=/home/u does not shorten /home/user.
  if (home && home->size() > 1 && path.substr(0, home->size()) == *home &&
      (path.size() == home->size() || path[home->size()] == '/')) {
    // The text is limited as the fixed prompt buffer it stands for.
    constexpr std::size_t rest_max = 1022;
    std::string result = "~";
    result.append(path.substr(home->size(), rest_max));
    return result;
  }
  return std::string(path);
}

std::string &trim_pathname(std::string &path, int) {
  if (path.empty())
    return path;
  const std::string *trim = get_string_value("PROMPT_DIRTRIM");
  std::intmax_t nskip;
  if (trim == nullptr || trim->empty() || !legal_number(*trim, &nskip) || nskip <= 0)
    return path;

  // A leading "~/" or "~name/" is kept, and only the text after it may be shortened.
  std::size_t start = 0;
  if (path[0] == '~') {
    std::size_t slash = path.find('/');
    if (slash == std::string::npos)
      return path;
    start = slash + 1;
    if (start >= path.size())
      return path;
  }
  std::intmax_t slashes =
      std::count(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(), '/');
  if (slashes < nskip)
    return path;

  // The walk goes back from the end to the nskip-th slash. For "~/a/bb/ccc/d" and 2, start is 2
  // and the walk stops at index 6; "a/bb" is replaced, giving "~/.../ccc/d".
  std::size_t pos = path.size() - 1;
  for (std::intmax_t found = 0; pos > start; pos--) {
    if (path[pos] == '/' && ++found == nskip)
      break;
  }
  // Replacing fewer than four characters with "..." would not make the path shorter.
  if (pos <= start || pos - start < 4)
    return path;
  path.replace(start, pos - start, "...");
  return path;
}

std::optional<std::string> extract_colon_unit(std::string_view list, int *index) {
  auto i = static_cast<std::size_t>(*index);
  if (i >= list.size())
    return std::nullopt;
  // After a non-empty unit the index rests on the colon that ended it, so that colon is passed
  // over first.
  if (i > 0 && list[i] == ':')
    i++;
  std::size_t start = i;
  while (i < list.size() && list[i] != ':')
    i++;
  *index = static_cast<int>(i);
  // At index 0 the colon is not skipped above, so without this step a leading colon would give the
  // same empty unit for ever. A trailing colon gives one last empty unit: "a:" yields "a", then
  // "".
  if (i == start) {
    if (i < list.size())
      (*index)++;
    return std::string();
  }
  return std::string(list.substr(start, i - start));
}

// ---------------------------------------------------------------------------------------
// Tilde expansion through the line-editing library.

namespace {

const std::vector<std::string> yosk_tilde_prefixes = {"=~", ":~"};
const std::vector<std::string> yosk_tilde_prefixes2 = {":~"};
const std::vector<std::string> yosk_tilde_suffixes = {":", "=~"};
const std::vector<std::string> yosk_tilde_suffixes2 = {":"};
bool tilde_lists_installed = false;

bool tilde_quote_char(char c) { return c == '"' || c == '\'' || c == '\\'; }

} // namespace

void tilde_initialize() {
  // The hook is set on each call, but the lists only on the first, so a later call does not undo
  // the choice yosk_tilde_expand made. The library holds pointers to them, so they must live as
  // long as the program.
  tilde_expansion_preexpansion_hook = yosk_special_tilde_expansions;
  if (!tilde_lists_installed) {
    tilde_additional_prefixes = &yosk_tilde_prefixes;
    tilde_additional_suffixes = &yosk_tilde_suffixes;
    tilde_lists_installed = true;
  }
}

// The text comes without its tilde: "+" means PWD, "-" means OLDPWD, and "2", "+2" or "-2" name a
// directory stack entry. None is returned when the lookup gives null.
std::optional<std::string> yosk_special_tilde_expansions(std::string_view text) {
  const std::string *result = nullptr;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text == "+")
    result = get_string_value("PWD");
  else if (text == "-")
    result = get_string_value("OLDPWD");
  else if (!text.empty() && (digit(text[0]) || ((text[0] == '+' || text[0] == '-') &&
                                                text.size() > 1 && digit(text[1]))))
    result = get_dirstack_from_string(text);
  if (result == nullptr)
    return std::nullopt;
  return *result;
}

std::string yosk_tilde_expand(std::string_view word, int tilde_mode) {
  auto saved_interrupt_immediately = interrupt_immediately;
  // A user lookup that blocks can be interrupted, unless a trap wants the signal.
  if (any_signals_trapped() < 0)
    interrupt_immediately = 1;

  if (tilde_mode == TM_PLAIN)
    tilde_additional_prefixes = nullptr;
  else if (tilde_mode == TM_ASSIGNMENT)
    tilde_additional_prefixes = &yosk_tilde_prefixes;
  else {
    tilde_additional_prefixes = &yosk_tilde_prefixes2;
    tilde_additional_suffixes = &yosk_tilde_suffixes2;
  }

  std::string ret;
  // A quote or backslash between the tilde and the first '/' or ':' keeps the word from being
  // expanded at all, as in ~"u"/x; quotes further on do not matter.
  bool quoted_prefix = false;
  if (!word.empty() && word[0] == '~') {
    for (char c : word) {
      if (c == '/' || c == ':')
        break;
      if (tilde_quote_char(c)) {
        quoted_prefix = true;
        break;
      }
    }
  }
  ret = quoted_prefix ? std::string(word) : tilde_expand(word);

  // The old value is restored before quit_check, so it is back in place even if that call does not
  // return here.
  interrupt_immediately = saved_interrupt_immediately;
  quit_check();
  return ret;
}

// The prefix ends at a slash, or also at a colon when flags is set: "~u/x" gives "~u" and length
// 2. A quote character inside it gives the whole word and length 0.
std::string yosk_tilde_find_word(std::string_view word, int flags, int *length) {
  std::size_t i = 0;
  for (; i < word.size() && word[i] != '/' && !(flags && word[i] == ':'); i++) {
    if (tilde_quote_char(word[i])) {
      if (length)
        *length = 0;
      return std::string(word);
    }
  }
  if (length)
    *length = static_cast<int>(i);
  return std::string(word.substr(0, i));
}

// ---------------------------------------------------------------------------------------
// The group list.

namespace {

int maxgroups = 0;
int ngroups = 0;
std::vector<gid_t> group_array;
std::vector<std::string> group_vector;
bool group_vector_built = false;
std::vector<gid_t> group_iarray;
bool group_iarray_built = false;

void initialize_group_array() {
  if (maxgroups == 0)
    maxgroups = getmaxgroups();
  group_array.assign(static_cast<std::size_t>(maxgroups), 0);
  ngroups = getgroups(maxgroups, group_array.data());
  if (ngroups < 0)
    ngroups = 0;
  gid_t rgid = getgid();
  // A failed or empty getgroups still yields one entry, the real group, so ngroups is not 0
  // afterwards. The functions below take 0 to mean that the list has not been loaded.
  if (ngroups == 0) {
    group_array[0] = rgid;
    ngroups = 1;
  }
  auto first = group_array.begin();
  auto last = first + ngroups;
  // The real group is put first. If it is missing, the others shift up by one, provided there is
  // room; if it is present, it swaps places with the first entry.
  auto at = std::find(first, last, rgid);
  if (at == last) {
    if (ngroups < maxgroups) {
      std::copy_backward(first, last, last + 1);
      group_array[0] = rgid;
      ngroups++;
    }
  } else if (at != first) {
    std::iter_swap(first, at);
  }
}

} // namespace

int group_member(gid_t gid) noexcept {
  // The real and effective groups are tested directly, because the loaded list need not contain
  // them, and this often saves loading it.
  if (gid == getgid() || gid == getegid())
    return 1;
  if (ngroups == 0)
    initialize_group_array();
  for (int i = 0; i < ngroups; i++)
    if (gid == group_array[static_cast<std::size_t>(i)])
      return 1;
  return 0;
}

// The strings are built once and stay owned here; callers must not free them, and later changes to
// the process's groups do not show.
const std::vector<std::string> *get_group_list(int *count) {
  if (ngroups == 0)
    initialize_group_array();
  if (!group_vector_built) {
    for (int i = 0; i < ngroups; i++)
      group_vector.push_back(std::to_string(group_array[static_cast<std::size_t>(i)]));
    group_vector_built = true;
  }
  if (count)
    *count = ngroups;
  return ngroups ? &group_vector : nullptr;
}

const gid_t *get_group_array(int *count) {
  if (ngroups == 0)
    initialize_group_array();
  if (!group_iarray_built) {
    // Only the first ngroups entries are copied, as group_array is sized for maxgroups and the
    // rest is filler.
    group_iarray.assign(group_array.begin(), group_array.begin() + ngroups);
    group_iarray_built = true;
  }
  if (count)
    *count = ngroups;
  return ngroups ? group_iarray.data() : nullptr;
}

// ---------------------------------------------------------------------------------------
// POSIX mode and resource limits.

void posix_initialize(int on) {
  if (on) {
    expand_aliases = 1;
    source_uses_path = 1;
    interactive_comments = 1;
    source_searches_cwd = 0;
  } else {
    // Leaving POSIX mode does not restore everything: source_uses_path and interactive_comments
    // keep their values, and aliases are expanded only if the shell is interactive.
    source_searches_cwd = 1;
    expand_aliases = interactive_shell;
  }
}

// Nothing is validated: reading stops at the first character that is not a digit, a text without
// digits gives 0, and large values wrap. rlim_t is unsigned, so "-1" gives its largest value.
rlim_t string_to_rlimtype(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
    i++;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+'))
    neg = s[i++] == '-';
  rlim_t ret = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
    ret = ret * 10 + static_cast<rlim_t>(s[i] - '0');
  return neg ? -ret : ret;
}

void print_rlimtype(rlim_t value, int newline) {
  // The width of rlim_t depends on the platform, so the value is widened and turned into text
  // instead of relying on a matching printf format.
  std::printf("%s%s", std::to_string(static_cast<unsigned long long>(value)).c_str(),
              newline ? "\n" : "");
}
