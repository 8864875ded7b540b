// The getopts builtin and the POSIX option scanner behind it, which keeps its place between
// calls so that a script's loop resumes inside a word of grouped options.
#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "general.h"
#include "list.h"
#include "shell.h"
#include "subst.h"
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
int getopts_bind_variable(const char *name, std::string_view value) {
  if (!legal_identifier(name)) {
    sh_invalidid(name);
    return 1;
  }
  shell_variable *v = bind_variable(name, value, 0);
  if (v && (readonly_p(v) || noassign_p(v)))
    return 2;
  return v ? 0 : 1;
}

// The variables every call assigns.
constexpr hashed_name optarg_name("OPTARG");
constexpr hashed_name optind_name("OPTIND");

void unbind_optarg() { unbind_variable(optarg_name); }

// The vector of the positional parameters the last scan used, built once per scan instead of
// once per call and kept while they stay the same parameters. Beyond $0, which is copied, it
// points into the parameters themselves: every change of them counts a new generation.
struct param_snapshot {
  unsigned long generation = 0;
  std::string dollar0;
  std::vector<char *> argv;
};
param_snapshot snapshot;

char **positional_vector(int *count) {
  bool valid = !snapshot.argv.empty() &&
               snapshot.generation == positional_parameters_generation && dollar_vars[0] &&
               *dollar_vars[0] == snapshot.dollar0;
  if (!valid) {
    snapshot = param_snapshot();
    snapshot.generation = positional_parameters_generation;
    snapshot.argv.reserve(11 + list_length(rest_of_args.get()));
    snapshot.dollar0 = dollar_vars[0].value_or("");
    snapshot.argv.push_back(snapshot.dollar0.data());
    std::size_t i = 1;
    for (; i < 10 && dollar_vars[i]; i++)
      snapshot.argv.push_back(dollar_vars[i]->data());
    if (i == 10)
      for (word_list *w = rest_of_args.get(); w; w = w->next.get())
        snapshot.argv.push_back(w->word->text.data());
    snapshot.argv.push_back(nullptr);
  }
  *count = static_cast<int>(snapshot.argv.size() - 1);
  return snapshot.argv.data();
}

// One call: the next option of args, or of the positional parameters when there are none.
int dogetopts(const std::string &optstr, const char *name, const word_list *args) {
  int old_opterr = sh_opterr;
  bool special_error = !optstr.empty() && optstr[0] == ':';
  if (special_error)
    sh_opterr = 0;

  // The scanner sees a vector whose element 0 names the script in its messages.
  std::vector<char *> vec;
  std::string dollar0;
  char *params[11];
  char **scan = params;
  int count = 0;
  if (args) {
    dollar0 = dollar_vars[0].value_or("");
    vec.reserve(static_cast<std::size_t>(list_length(args)) + 2);
    vec.push_back(dollar0.data());
    for (const word_list *l = args; l; l = l->next.get())
      vec.push_back(const_cast<char *>(l->word->text.c_str()));
    count = static_cast<int>(vec.size());
    vec.push_back(nullptr);
    scan = vec.data();
  } else if (rest_of_args) {
    scan = positional_vector(&count);
  } else {
    for (; count < 10 && dollar_vars[count]; count++)
      params[count] = dollar_vars[count]->data();
    params[count] = nullptr;
  }

  sh_getopt_restore_state(count, scan);
  int ret = sh_getopt(count, scan, special_error ? optstr.c_str() + 1 : optstr.c_str());
  sh_opterr = old_opterr;

  bind_variable(optind_name, std::to_string(sh_optind), 0);

  if (ret == -1) {
    snapshot = param_snapshot();
    unbind_optarg();
    getopts_bind_variable(name, "?");
    return 1;
  }

  const char optopt_char = static_cast<char>(sh_optopt);
  const std::string_view optchar(&optopt_char, 1);
  if (ret == '?' && sh_optarg == nullptr) {
    if (special_error)
      bind_variable(optarg_name, optchar, 0);
    else
      unbind_optarg();
    return getopts_bind_variable(name, "?");
  }
  if ((ret == '?' || ret == ':') && sh_optarg && *sh_optarg == '\0') {
    if (special_error) {
      bind_variable(optarg_name, optchar, 0);
      return getopts_bind_variable(name, ":");
    }
    unbind_optarg();
    return getopts_bind_variable(name, "?");
  }

  if (sh_optarg)
    bind_variable(optarg_name, std::string_view(sh_optarg), 0);
  else
    unbind_optarg();
  const char ret_char = static_cast<char>(ret);
  return getopts_bind_variable(name, std::string_view(&ret_char, 1));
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
  if (list == nullptr || list->next == nullptr) {
    builtin_usage();
    return STATUS_USAGE;
  }
  return dogetopts(list->word->text, list->next->word->text.c_str(), list->next->next.get());
}
