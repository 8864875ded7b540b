// The help builtin: the summary of every builtin's synopsis, and the long help, the one-line
// description, the synopsis or a manual-page layout of the topics a pattern names.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libintl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "lib/glob/glob.h"
#include "lib/glob/strmatch.h"
#include "lib/glob/xmbsrtowcs.h"
#include "lib/sh/mbutil.h"
#include "lib/sh/zcatfd.h"
#include "lib/sh/zmapfd.h"
#include "print_cmd.h"
#include "quit.h"
#include "shell.h"
#include "shlocale.h"
#include "subst.h"
#include "variables.h"
#include "version.h"

// Prints help from the rows of shell_builtins, whose long text is either an array of lines in
// memory or the path of a file holding it. Without topics the rows go out as two columns, measured
// in bytes or in wide characters according to the locale. With topics each word is matched against
// all names, first whole and then as a prefix, and every hit goes to the output form the options
// chose. The helpers that open files report their own errors, so their callers just give up
// quietly.
#define _(s) gettext(s)

namespace {

// The indentation of the help texts' first lines and of the manual-page sections.
constexpr int BASE_INDENT = 4;

// The summary's header, before the two columns.
const char *const help_header =
    "These shell commands are defined internally.  Type `help' to see this list.\n"
    "Type `help name' to find out more about the function `name'.\n"
    "Use `info yosk' to find out more about the shell in general.\n"
    "Use `man -k' or `info' to find out more about commands not in this list.\n"
    "\n"
    "A star (*) next to a name means that the command is disabled.\n"
    "\n";

// A row without a synopsis gives "", since the callers pass the result to %s and to string
// constructors.
const char *synopsis_of(const shell_builtin *b) { return b->short_doc ? _(b->short_doc) : ""; }

// The long help of a row is a help file when it is one line beginning with '/'.
const char *help_file_of(const shell_builtin *b) {
  const char *const *doc = b->long_doc;
  // The checks go from the array to its first line to that line's first character, so an absent or
  // empty text is never read through. A text of several lines is shown as it stands, even when it
  // begins with '/'.
  if (doc && doc[0] && doc[0][0] == '/' && doc[1] == nullptr)
    return doc[0];
  return nullptr;
}

// The message is given here and the caller sees only -1. A descriptor that is returned is the
// caller's to close.
int open_helpfile(const char *name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    builtin_error(_("%s: cannot open: %s"), name, std::strerror(errno));
    return -1;
  }
  return fd;
}

// The whole text of a help file, or none after a message.
std::optional<std::string> read_helpfile(const char *name) {
  int fd = open_helpfile(name);
  if (fd < 0)
    return std::nullopt;
  std::string text;
  ssize_t n = zmapfd(fd, &text, name);
  // Closed before the result is examined, so that a failed read releases the descriptor too.
  close(fd);
  if (n < 0)
    return std::nullopt;
  return text;
}

// The text whose first line is the row's one-line description, or none.
std::optional<std::string> description_text(const shell_builtin *b) {
  // No value means that the file could not be read and a message is out. An empty string means
  // that the row has no long text, and the callers still print its name.
  if (const char *file = help_file_of(b))
    return read_helpfile(file);
  if (b->long_doc && b->long_doc[0])
    return std::string(_(b->long_doc[0]));
  return std::string();
}

// Without a newline find returns npos and the whole text is the line. The result points into the
// caller's text, which must outlive it.
std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

void show_longdoc(const shell_builtin *b) {
  if (const char *file = help_file_of(b)) {
    int fd = open_helpfile(file);
    if (fd < 0)
      return;
    // zcatfd writes to descriptor 1 directly, so what stdio still holds, such as the synopsis
    // line, has to go out first or it would appear after the file.
    std::fflush(stdout);
    zcatfd(fd, 1, file);
    close(fd);
    return;
  }
  // Each array element is translated and indented as a unit, so lines after a newline inside an
  // element get no indentation from here.
  if (b->long_doc)
    for (const char *const *line = b->long_doc; *line; line++)
      std::printf("%*s%s\n", BASE_INDENT, " ", _(*line));
}

void show_desc(const char *name, const shell_builtin *b) {
  std::optional<std::string> text = description_text(b);
  if (!text)
    return;
  std::string_view line = first_line(*text);
  // The line is a view with no terminator of its own, so its length is passed as the precision.
  std::printf("%s - %.*s\n", name, static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
}

void show_manpage(const char *name, const shell_builtin *b) {
  const char *file = help_file_of(b);
  // Fetched before the first heading, so an unreadable help file leaves no partial page.
  std::optional<std::string> text = description_text(b);
  if (!text)
    return;
  std::string_view line = first_line(*text);

  std::printf("NAME\n%*s%s - %.*s\n\n", BASE_INDENT, " ", name, static_cast<int>(line.size()),
              line.data());
  std::printf("SYNOPSIS\n%*s%s\n\n", BASE_INDENT, " ", synopsis_of(b));

  std::fputs("DESCRIPTION\n", stdout);
  if (file) {
    std::printf("%*s", BASE_INDENT, " ");
    // Each newline is followed by the indentation of the next line. "a\n" thus ends in four
    // blanks, and the newline written after the section closes that line.
    for (char c : *text) {
      std::putchar(c);
      if (c == '\n')
        std::printf("%*s", BASE_INDENT, " ");
    }
  } else if (b->long_doc) {
    // text holds just the first element here, so the full description is taken from the array
    // again.
    for (const char *const *l = b->long_doc; *l; l++)
      std::printf("%*s%s\n", BASE_INDENT, " ", _(*l));
  }
  std::putchar('\n');

  std::printf("SEE ALSO\n%*syosk(1)\n\n", BASE_INDENT, " ");
  std::printf("IMPLEMENTATION\n%*sZUV yosk, version %s (%s)\n", BASE_INDENT, " ",
              shell_version_string(), MACHTYPE);
  std::printf("%*sCopyright (C) the yosk developers.\n", BASE_INDENT, " ");
  std::printf("%*sLicense: free software; you are free to change and redistribute it.\n",
              BASE_INDENT, " ");
  std::fflush(stdout);
}

// One entry of the summary: the row's flag character and its synopsis in at most room
// positions, the last of them ">" when the synopsis does not fit.
template <class S> S column_entry(const shell_builtin *b, const S &synopsis, std::size_t room) {
  S entry(1, (b->flags & BI_ENABLED) ? ' ' : '*');
  // With room 38 a synopsis of 37 characters stays whole, while one of 38 becomes its first 37 and
  // '>'. The flag character brings the longest entry to 39. Sizes count elements of S, not screen
  // columns.
  if (synopsis.size() >= room) {
    entry += synopsis.substr(0, room - 1);
    entry += '>';
  } else
    entry += synopsis;
  return entry;
}

// The left entry holds w - 1 positions and the right one w - 2, so that a line of two entries
// stays within the screen.
void dispcolumn(int i, int width, int height) {
  const shell_builtin *left = shell_builtins[i];
  std::string entry = column_entry(left, std::string(synopsis_of(left)), width - 2);
  std::fputs(entry.c_str(), stdout);
  // With an odd number of builtins the last line has no right-hand entry.
  if (i + height >= num_shell_builtins) {
    std::putchar('\n');
    return;
  }
  // The left entry is shorter than width, so at least one blank separates the columns.
  for (int j = static_cast<int>(entry.size()); j < width; j++)
    std::putchar(' ');
  const shell_builtin *right = shell_builtins[i + height];
  std::printf("%s\n", column_entry(right, std::string(synopsis_of(right)), width - 3).c_str());
}

// The same in a locale of multibyte characters, where the padding follows display columns.
void wdispcolumn(int i, int width, int height) {
  // Gives false for a synopsis that cannot be converted in this locale. Newlines and tabs become
  // blanks, as they would break the column layout.
  auto widen = [](const shell_builtin *b, std::wstring *out) {
    if (xdupmbstowcs(out, nullptr, synopsis_of(b)) == static_cast<std::size_t>(-1))
      return false;
    for (wchar_t &c : *out)
      if (c == L'\n' || c == L'\t')
        c = L' ';
    return true;
  };
  const shell_builtin *left = shell_builtins[i];
  std::wstring text;
  // Nothing of this line has been printed yet, so the byte version can take over all of it.
  if (!widen(left, &text)) {
    dispcolumn(i, width, height);
    return;
  }
  std::wstring entry = column_entry(left, text, width - 2);
  std::printf("%ls", entry.c_str());
  if (i + height >= num_shell_builtins) {
    std::putchar('\n');
    return;
  }
  // The flag character is left out of the measured text and counted as one position.
  int shown = wcsnwidth(std::wstring_view(entry).substr(1), width - 2, width - 2) + 1;
  for (int j = shown; j < width; j++)
    std::putchar(' ');
  const shell_builtin *right = shell_builtins[i + height];
  // The left half is already on the screen, so only the right entry falls back to bytes, and it is
  // printed without shortening.
  if (!widen(right, &text)) {
    std::printf("%c%s\n", (right->flags & BI_ENABLED) ? ' ' : '*', synopsis_of(right));
    return;
  }
  std::printf("%ls\n", column_entry(right, text, width - 3).c_str());
}

void show_builtin_command_help() {
  std::fputs(_(help_header), stdout);
  long columns = 80;
  // An unset, empty, non-numeric or non-positive COLUMNS counts as 80.
  if (const std::string *c = get_string_value("COLUMNS"); c && !c->empty()) {
    columns = std::strtol(c->c_str(), nullptr, 10);
    if (columns <= 0)
      columns = 80;
  }
  // Half the screen for each column, at most 128: 80 columns give 40, and 300 give 128.
  long width = std::min(columns / 2, 128L);
  // The right entry gets width - 3 positions, and with none left the length room - 1 in
  // column_entry would wrap round. COLUMNS=7 gives 3 and is replaced by 40; 8 gives 4 and is kept.
  if (width <= 3)
    width = 40;
  // Rounded up, and the order runs down the columns: five builtins make three lines, pairing 0
  // with 3 and 1 with 4, with 2 alone.
  int height = (num_shell_builtins + 1) / 2;
  for (int i = 0; i < height; i++) {
    quit_check();
    if (locale_mb_cur_max > 1)
      wdispcolumn(i, static_cast<int>(width), height);
    else
      dispcolumn(i, static_cast<int>(width), height);
  }
}

} // namespace

int help_builtin(word_list *list) {
  int dflag = 0, mflag = 0, sflag = 0;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "dms")) != -1) {
    switch (opt) {
    case 'd':
      dflag = 1;
      break;
    case 'm':
      mflag = 1;
      break;
    case 's':
      sflag = 1;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  // Without a topic the options have no effect.
  if (list == nullptr) {
    show_shell_version(0);
    show_builtin_command_help();
    return sh_chkwrite(EXIT_SUCCESS);
  }

  // Only the first word decides whether the heading appears, but the heading lists all of them.
  if (glob_pattern_p(list->word->text)) {
    std::fputs(ngettext("Shell commands matching keyword `", "Shell commands matching keywords `",
                        list->next ? 2 : 1),
               stdout);
    print_word_list(list, ", ");
    std::fputs("'\n\n", stdout);
  }

  int match_found = 0;
  const char *pattern = nullptr;
  // When options are combined, -d wins over -m, and -m over -s. The count it keeps covers all
  // words together.
  auto show = [&](const shell_builtin *b) {
    match_found++;
    if (dflag)
      show_desc(b->name, b);
    else if (mflag)
      show_manpage(b->name, b);
    else {
      std::printf("%s: %s\n", b->name, synopsis_of(b));
      if (!sflag)
        show_longdoc(b);
    }
  };
  int flags = extended_glob ? PAT_EXTENDED : 0;
  for (word_list *l = list; l; l = l->next.get()) {
    pattern = l->word->text.c_str();
    bool this_one = false;
    for (const shell_builtin *b : shell_builtins) {
      quit_check();
      // The plain comparison lets a name made of pattern characters, such as "[", match itself.
      // The loop goes on after a hit because a pattern can match several rows.
      if (std::strcmp(pattern, b->name) == 0 || strmatch(pattern, b->name, flags) == 0) {
        show(b);
        this_one = true;
      }
    }
    if (this_one)
      continue;
    // Prefixes are tried only when nothing matched whole: `help exec` shows that one topic, while
    // `help ex` shows exec, exit and any other name starting so. An empty word has length 0 and
    // matches every row.
    std::size_t plen = l->word->text.size();
    for (const shell_builtin *b : shell_builtins) {
      quit_check();
      if (std::strncmp(pattern, b->name, plen) == 0)
        show(b);
    }
  }

  // One hit for any word is enough for success. When there is none, pattern holds the last word,
  // and the message names that one.
  if (match_found == 0) {
    builtin_error(_("no help topics match `%s'.  Try `help help' or `man -k %s' or `info %s'."),
                  pattern, pattern, pattern);
    return EXIT_FAILURE;
  }
  return sh_chkwrite(EXIT_SUCCESS);
}
