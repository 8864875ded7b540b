// The getopts builtin and the POSIX option scanner behind it, which keeps its place between
// calls so that a script's loop resumes inside a word of grouped options.
#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "general.h"
#include "shell.h"
#include "variables.h"

#define _(s) gettext(s)

int sh_optind = 0;
int sh_opterr = 1;

namespace {
// The argument of the option just returned (points into the vector); empty after a missing one.
const char *sh_optarg = nullptr;
// The option character just examined.
int sh_optopt = '?';
// The next character to examine inside the current word; null between words.
const char *nextchar = nullptr;
// The index of the word nextchar is in, and nextchar's offset inside it.
int sh_curopt = 0;
int sh_charindex = 0;

// 0, 1 for a name that is no identifier or could not be bound, 2 for a readonly or no-assign
// variable.
int getopts_bind_variable(const char *name, const std::string &value) {
  if (!legal_identifier(name)) {
    sh_invalidid(name);
    return 1;
  }
  shell_variable *v = bind_variable(name, value, 0);
  if (v && (readonly_p(v) || noassign_p(v)))
    return 2;
  return v ? 0 : 1;
}

// The positional parameters beyond $9 as the last scan saw them, copied once per scan
// instead of once per call. Every change of the parameters replaces the list that
// rest_of_args holds (the new one is built while the old still exists), so the same head
// together with the same $0 to $9 means the same parameters.
struct param_snapshot {
  const word_list *rest = nullptr;
  std::size_t prefix = 0;
  std::vector<std::string> words;
  std::vector<char *> argv;
};
param_snapshot snapshot;

char **positional_vector(int *count) {
  std::size_t prefix = 0;
  while (prefix < 10 && dollar_vars[prefix])
    prefix++;
  bool valid = snapshot.rest == rest_of_args.get() && snapshot.prefix == prefix;
  for (std::size_t i = 0; valid && i < prefix; i++)
    valid = *dollar_vars[i] == snapshot.words[i];
  if (!valid) {
    snapshot = param_snapshot();
    snapshot.rest = rest_of_args.get();
    snapshot.prefix = prefix;
    for (std::size_t i = 0; i < prefix; i++)
      snapshot.words.push_back(*dollar_vars[i]);
    if (prefix == 10)
      for (const word_list *w = rest_of_args.get(); w; w = w->next.get())
        snapshot.words.push_back(w->word->text);
    for (std::string &w : snapshot.words)
      snapshot.argv.push_back(w.data());
    snapshot.argv.push_back(nullptr);
  }
  *count = static_cast<int>(snapshot.words.size());
  return snapshot.argv.data();
}

int dogetopts(int argc, char **argv) {
  std::string optstr = argv[0];
  const char *name = argv[1];
  argc -= 2;
  argv += 2;

  int old_opterr = sh_opterr;
  bool special_error = !optstr.empty() && optstr[0] == ':';
  if (special_error)
    sh_opterr = 0;

  // The scanner sees a vector whose element 0 names the script in its messages.
  std::vector<char *> vec;
  char *saved_slot = nullptr;
  char **scan;
  int count;
  std::string dollar0;
  if (argc > 0) {
    dollar0 = dollar_vars[0].value_or("");
    saved_slot = argv[-1];
    argv[-1] = dollar0.data();
    scan = argv - 1;
    count = argc + 1;
  } else if (rest_of_args) {
    scan = positional_vector(&count);
  } else {
    for (int i = 0; i < 10 && dollar_vars[i]; i++)
      vec.push_back(dollar_vars[i]->data());
    count = static_cast<int>(vec.size());
    vec.push_back(nullptr);
    scan = vec.data();
  }

  sh_getopt_restore_state(count, scan);
  int ret = sh_getopt(count, scan, special_error ? optstr.c_str() + 1 : optstr.c_str());
  if (saved_slot)
    argv[-1] = saved_slot;
  sh_opterr = old_opterr;

  bind_variable("OPTIND", std::to_string(sh_optind), 0);

  if (ret == -1) {
    snapshot = param_snapshot();
    unbind_variable("OPTARG");
    getopts_bind_variable(name, "?");
    return 1;
  }

  std::string optchar(1, static_cast<char>(sh_optopt));
  if (ret == '?' && sh_optarg == nullptr) {
    if (special_error)
      bind_variable("OPTARG", optchar, 0);
    else
      unbind_variable("OPTARG");
    return getopts_bind_variable(name, "?");
  }
  if ((ret == '?' || ret == ':') && sh_optarg && *sh_optarg == '\0') {
    if (special_error) {
      bind_variable("OPTARG", optchar, 0);
      return getopts_bind_variable(name, ":");
    }
    unbind_variable("OPTARG");
    return getopts_bind_variable(name, "?");
  }

  if (sh_optarg)
    bind_variable("OPTARG", std::string(sh_optarg), 0);
  else
    unbind_variable("OPTARG");
  return getopts_bind_variable(name, std::string(1, static_cast<char>(ret)));
}
} // namespace

void getopts_reset(int newind) {
  sh_optind = newind;
  nextchar = nullptr;
}

void sh_getopt_restore_state(int argc, char **argv) {
  if (nextchar == nullptr)
    return;
  // The vector may be shorter than the one the scan started in: then there is no word to
  // resume inside, and the scan goes on at sh_optind.
  if (sh_curopt >= argc || static_cast<std::size_t>(sh_charindex) > std::strlen(argv[sh_curopt]))
    nextchar = nullptr;
  else
    nextchar = argv[sh_curopt] + sh_charindex;
}

int sh_getopt(int argc, char *const *argv, const char *optstring) {
  sh_optarg = nullptr;
  if (sh_optind >= argc || sh_optind < 0) {
    sh_optind = argc;
    return -1;
  }
  if (sh_optind == 0) {
    sh_optind = 1;
    nextchar = nullptr;
  }

  if (nextchar == nullptr || *nextchar == '\0') {
    if (sh_optind >= argc)
      return -1;
    const char *word = argv[sh_optind];
    if (std::strcmp(word, "--") == 0) {
      sh_optind++;
      return -1;
    }
    if (word[0] != '-' || word[1] == '\0')
      return -1;
    sh_curopt = sh_optind;
    sh_charindex = 1;
    nextchar = word + 1;
  }

  int c = static_cast<unsigned char>(*nextchar++);
  sh_charindex++;
  sh_optopt = c;
  const char *temp = std::strchr(optstring, c);
  if (*nextchar == '\0') {
    sh_optind++;
    nextchar = nullptr;
  }

  if (c == ':' || temp == nullptr) {
    if (sh_opterr)
      std::fprintf(stderr, _("%s: illegal option -- %c\n"), argv[0], c);
    return '?';
  }
  if (temp[1] != ':')
    return c;

  if (nextchar && *nextchar) {
    sh_optarg = nextchar;
    sh_optind++;
  } else if (sh_optind == argc) {
    if (sh_opterr)
      std::fprintf(stderr, _("%s: option requires an argument -- %c\n"), argv[0], c);
    sh_optopt = c;
    sh_optarg = "";
    c = optstring[0] == ':' ? ':' : '?';
  } else {
    sh_optarg = argv[sh_optind++];
  }
  nextchar = nullptr;
  return c;
}

int getopts_builtin(word_list *list) {
  if (list == nullptr) {
    builtin_usage();
    return STATUS_USAGE;
  }
  reset_internal_getopt();
  if (internal_getopt(list, "") != -1) {
    builtin_usage();
    return STATUS_USAGE;
  }
  list = loptend;
  int argc = 0;
  std::vector<char *> av = make_builtin_argv(list, &argc);
  if (argc < 3) {
    builtin_usage();
    return STATUS_USAGE;
  }
  return dogetopts(argc - 1, av.data() + 1);
}
