// The type builtin and the description of a command name it shares with command -v and -V.
#include "builtins/type.h"

#include <libintl.h>

#include <cstdio>
#include <cstring>

#include "alias.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "findcmd.h"
#include "general.h"
#include "hashcmd.h"
#include "lib/sh/makepath.h"
#include "lib/sh/shquote.h"
#include "parse/parse.h"
#include "print_cmd.h"
#include "shell.h"
#include "variables.h"

// Resolves a command name in a fixed order (alias, reserved word, function, builtin, file) and
// prints each match in the form the flags choose. type_builtin turns its options into those flags,
// then calls describe_command once per operand and builds the exit status from the results. The
// two small helpers do the printing for matches that need no special text, and the flags alone
// decide which stages run and which form appears.
#define _(s) gettext(s)

namespace {

// Prints one match of a kind that is not a file.
void describe_other(const std::string &name, int flags, const char *kind, const char *sentence,
                    const std::string &reusable) {
  // The kind word wins if several forms are set. With only DESCRIBE_PATH_ONLY nothing is printed,
  // yet the caller still counts a match, so `type -p` on a builtin is silent and succeeds.
  if (flags & DESCRIBE_KIND)
    std::printf("%s\n", kind);
  else if (flags & DESCRIBE_SHORT)
    std::printf(sentence, name.c_str());
  else if (flags & DESCRIBE_REUSABLE)
    std::printf("%s\n", reusable.c_str());
}

// Prints one file match: the path, or the sentence with the path in it.
void describe_file(const std::string &name, int flags, const std::string &path,
                   const char *sentence) {
  // The sentence is a printf format that takes the name and then the path, so translations must
  // keep two string arguments; the one in describe_other takes only the name.
  if (flags & DESCRIBE_KIND)
    std::printf("file\n");
  else if (flags & DESCRIBE_SHORT)
    std::printf(sentence, name.c_str(), path.c_str());
  else if (flags & (DESCRIBE_REUSABLE | DESCRIBE_PATH_ONLY))
    std::printf("%s\n", path.c_str());
}

} // namespace

// Without DESCRIBE_ALL the first match returns at once, so the order of the stages is the
// precedence. With it, found remembers a match while later stages go on printing.
int describe_command(const std::string &name, int flags) {
  const bool all = flags & DESCRIBE_ALL;
  const bool force_path = flags & DESCRIBE_FORCE_PATH;
  int found = 0;

  if (!force_path && expand_aliases) {
    if (const alias *a = find_alias(name)) {
      if (flags & DESCRIBE_KIND)
        std::printf("alias\n");
      else if (flags & DESCRIBE_SHORT)
        std::printf(_("%s is aliased to `%s'\n"), name.c_str(), a->value.c_str());
      else if (flags & DESCRIBE_REUSABLE)
        std::printf("alias %s=%s\n", name.c_str(), sh_single_quote(a->value).c_str());
      found = 1;
      if (!all)
        return 1;
    }
  }

  // Zero is a valid result here; only a negative one means the name is not reserved.
  if (!force_path && find_reserved_word(name) >= 0) {
    describe_other(name, flags, "keyword", _("%s is a shell keyword\n"), name);
    found = 1;
    if (!all)
      return 1;
  }

  if (!force_path && !(flags & DESCRIBE_NO_FUNCTIONS)) {
    if (shell_variable *func = find_function(name)) {
      if (flags & DESCRIBE_KIND) {
        std::printf("function\n");
      } else if (flags & DESCRIBE_SHORT) {
        std::printf(_("%s is a function\n"), name.c_str());
        const std::string &text =
            named_function_string(name, function_cell(func), FNS_MULTILINE | FNS_EXTERNAL);
        std::printf("%s\n", text.c_str());
      } else if (flags & DESCRIBE_REUSABLE) {
        std::printf("%s\n", name.c_str());
      }
      found = 1;
      if (!all)
        return 1;
    }
  }

  if (!force_path && find_shell_builtin(name)) {
    describe_other(name, flags, "builtin", _("%s is a shell builtin\n"), name);
    found = 1;
    if (!all)
      return 1;
  }

  // A name with a slash is the file itself.
  if (absolute_program(name) && executable_file(name.c_str())) {
    // This ends the search even under DESCRIBE_ALL, so PATH is not walked for such a name.
    describe_file(name, flags, name, _("%s is %s\n"));
    return 1;
  }

  // Plain `type -a` skips the remembered location and relies on the PATH walk below.
  if (!all || force_path) {
    if (std::optional<std::string> hashed = phash_search(name)) {
      describe_file(name, flags, *hashed, _("%s is hashed (%s)\n"));
      found = 1;
      if (!all)
        return 1;
    }
  }

  // state starts at 0 and rises by one for each further match of the -a walk. Without all, every
  // way through the body leaves on the first pass.
  for (int state = 0;; state++) {
    std::optional<std::string> path =
        all ? user_command_matches(name, FS_EXEC_ONLY, state) : find_user_command(name);
    if (!path)
      break;
    // A result equal to the name, or any result in POSIX mode, must prove executable: a failure
    // moves -a to the next match and otherwise ends the search with nothing found.
    if (*path == name || posixly_correct) {
      if (!executable_file(path->c_str())) {
        if (!all)
          break;
        continue;
      }
      if ((*path)[0] != '/')
        *path = sh_makepath(std::nullopt, *path,
                            MKPATH_CWD | ((flags & DESCRIBE_ABSOLUTE) ? MKPATH_DROP_DOT_SLASH : 0));
    } else if ((flags & DESCRIBE_ABSOLUTE) && (*path)[0] != '/') {
      *path = sh_makepath(std::nullopt, *path, MKPATH_CWD | MKPATH_DROP_DOT_SLASH);
    }
    describe_file(name, flags, *path, _("%s is %s\n"));
    found = 1;
    if (!all)
      break;
  }
  return found;
}

int type_builtin(word_list *list) {
  if (list == nullptr)
    return EXIT_SUCCESS;

  // The old long spellings of the options.
  for (word_list *w = list; w && w->word->text[0] == '-'; w = w->next.get()) {
    // One or two dashes are dropped, so `-path` and `--path` both become `-p`. This must precede
    // internal_getopt, which reads the rewritten words. flag views the word's own text, so it must
    // not be read after an assignment.
    std::string_view flag = std::string_view(w->word->text).substr(1);
    if (flag.substr(0, 1) == "-")
      flag.remove_prefix(1);
    if (flag == "type")
      w->word->text = "-t";
    else if (flag == "path")
      w->word->text = "-p";
    else if (flag == "all")
      w->word->text = "-a";
  }

  // The output forms replace one another, so the last of -p, -t and -P decides, but
  // DESCRIBE_FORCE_PATH stays: `-P -t` goes from 0x2 to 0x30 to 0x28, giving the kind word for
  // files only.
  int dflags = DESCRIBE_SHORT;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "afptP")) != -1) {
    switch (opt) {
    case 'a':
      dflags |= DESCRIBE_ALL;
      break;
    case 'f':
      dflags |= DESCRIBE_NO_FUNCTIONS;
      break;
    case 'p':
      dflags |= DESCRIBE_PATH_ONLY;
      dflags &= ~(DESCRIBE_SHORT | DESCRIBE_KIND);
      break;
    case 't':
      dflags |= DESCRIBE_KIND;
      dflags &= ~(DESCRIBE_SHORT | DESCRIBE_PATH_ONLY);
      break;
    case 'P':
      dflags |= DESCRIBE_PATH_ONLY | DESCRIBE_FORCE_PATH;
      dflags &= ~(DESCRIBE_SHORT | DESCRIBE_KIND);
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }

  int any_failed = 0;
  for (list = loptend; list; list = list->next.get()) {
    if (!describe_command(list->word->text, dflags)) {
      // Only the sentence form reports a missing name; -t, -p and -P show it through the exit
      // status alone.
      if (!(dflags & (DESCRIBE_PATH_ONLY | DESCRIBE_KIND)))
        sh_notfound(list->word->text.c_str());
      any_failed++;
    }
  }
  // One missing name makes the whole status a failure, though the remaining operands were still
  // described.
  return sh_chkwrite(any_failed ? EXIT_FAILURE : EXIT_SUCCESS);
}
