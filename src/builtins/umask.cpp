// The umask builtin: the file-creation mask shown or set in octal or in chmod's symbolic form.
#include <cctype>
#include <cstdio>
#include <libintl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "shell.h"

#define _(s) gettext(s)

namespace {

// The permission bits of each class, and of each permission across the classes.
constexpr int S_USER = 0700;
constexpr int S_GROUP = 0070;
constexpr int S_OTHER = 0007;
constexpr int S_ALL = 0777;
constexpr int S_READ = 0444;
constexpr int S_WRITE = 0222;
constexpr int S_EXEC = 0111;

// The mask, read by setting a value and putting the old one back at once.
mode_t current_umask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// The permissions that mask leaves to one class (shifted to the user bits), as "rwx" letters.
std::string kept_permissions(mode_t mask, int shift) {
  std::string s;
  int kept = ~(static_cast<int>(mask) << shift) & S_USER;
  if (kept & 0400)
    s += 'r';
  if (kept & 0200)
    s += 'w';
  if (kept & 0100)
    s += 'x';
  return s;
}

void print_symbolic_umask(mode_t mask) {
  std::printf("u=%s,g=%s,o=%s\n", kept_permissions(mask, 0).c_str(),
              kept_permissions(mask, 3).c_str(), kept_permissions(mask, 6).c_str());
}

// The offending character for a message: the end of the text shows as nothing.
std::string shown_char(std::string_view text, std::size_t i) {
  return i < text.size() ? std::string(1, text[i]) : std::string();
}

// The letters of a clause's classes and of its permissions, with their bits.
struct mode_letter {
  char letter;
  int bits;
};
constexpr mode_letter who_letters[] = {{'u', S_USER}, {'g', S_GROUP}, {'o', S_OTHER}, {'a', S_ALL}};
constexpr mode_letter permission_letters[] = {{'r', S_READ}, {'w', S_WRITE}, {'x', S_EXEC}};

// The bits of the run of letters at *i, which is left after the run.
template <std::size_t N>
int scan_letters(std::string_view mode, std::size_t *i, const mode_letter (&letters)[N]) {
  int bits = 0;
  for (; *i < mode.size(); ++*i) {
    const mode_letter *l = letters;
    while (l < letters + N && l->letter != mode[*i])
      l++;
    if (l == letters + N)
      break;
    bits |= l->bits;
  }
  return bits;
}

// Applies the comma-separated clauses of a chmod-style mode to the permission bits initial;
// the new bits, or -1 after a message.
int parse_symbolic_mode(std::string_view mode, int initial) {
  int bits = initial;
  std::size_t i = 0;
  for (;;) {
    int who = scan_letters(mode, &i, who_letters);

    char op = i < mode.size() ? mode[i] : '\0';
    if (op != '+' && op != '-' && op != '=') {
      builtin_error(_("`%s': invalid symbolic mode operator"), shown_char(mode, i).c_str());
      return -1;
    }
    i++;

    int perm = scan_letters(mode, &i, permission_letters);
    if (who)
      perm &= who;

    if (i < mode.size() && mode[i] != ',') {
      builtin_error(_("`%s': invalid symbolic mode character"), shown_char(mode, i).c_str());
      return -1;
    }

    if (op == '+')
      bits |= perm;
    else if (op == '-')
      bits &= ~perm;
    else {
      bits &= ~(who ? who : S_ALL);
      bits |= perm;
    }

    if (i >= mode.size())
      return bits;
    i++;
  }
}

// The mask a symbolic mode makes of the current one, or -1.
int symbolic_umask(std::string_view mode) {
  int bits = parse_symbolic_mode(mode, ~static_cast<int>(current_umask()) & S_ALL);
  return bits < 0 ? -1 : (~bits & S_ALL);
}

} // namespace

int umask_builtin(word_list *list) {
  int print_symbolically = 0, pflag = 0;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "Sp")) != -1) {
    switch (opt) {
    case 'S':
      print_symbolically = 1;
      break;
    case 'p':
      pflag = 1;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  if (list) {
    const std::string &arg = list->word->text;
    int mask;
    if (std::isdigit(static_cast<unsigned char>(arg[0]))) {
      mask = read_octal(arg);
      if (mask < 0) {
        sh_erange(arg.c_str(), _("octal number"));
        return EXIT_FAILURE;
      }
    } else {
      mask = symbolic_umask(arg);
      if (mask < 0)
        return EXIT_FAILURE;
    }
    umask(static_cast<mode_t>(mask));
    if (print_symbolically)
      print_symbolic_umask(static_cast<mode_t>(mask));
  } else {
    mode_t mask = current_umask();
    if (pflag)
      std::printf("umask%s ", print_symbolically ? " -S" : "");
    if (print_symbolically)
      print_symbolic_umask(mask);
    else
      std::printf("%04lo\n", static_cast<unsigned long>(mask));
  }
  return sh_chkwrite(EXIT_SUCCESS);
}
