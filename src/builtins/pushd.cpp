// The directory stack of pushd, popd and dirs, which DIRSTACK and the ~N tilde forms also read.
// The current directory is always position 0 without being stored; the stored entries follow.
#include <cstdio>
#include <libintl.h>
#include <string>
#include <vector>

#include "builtins/cd.h"
#include "builtins/common.h"
#include "command.h"
#include "general.h"
#include "make_cmd.h"
#include "shell.h"
#include "variables.h"

#define _(s) gettext(s)

namespace {

// The stored directories, the oldest first and the top (position 1) last.
std::vector<std::string> pushd_directory_list;

// pushd and popd: change the stack only, never the directory.
constexpr int NOCD = 0x01;
// dirs: the options.
constexpr int LONGFORM = 0x01;
constexpr int CLEARSTAK = 0x02;
constexpr int VERBOSE = 0x04;
constexpr int PRINT_ONE_PER_LINE = 0x08;

// Whether a position is the current directory or a stored entry.
constexpr int DS_CURRENT = 1;
constexpr int DS_STORED = 2;

int directory_list_offset() { return static_cast<int>(pushd_directory_list.size()); }

// The stored index of position n counted from the left (sign > 0, 0 being the current
// directory) or from the right (sign < 0, 0 being the oldest entry); -1 outside the stack.
// *kind tells whether index 0 is the current directory or the oldest stored entry.
int get_dirstack_index(std::intmax_t n, int sign, int *kind) {
  int offset = directory_list_offset();
  *kind = sign > 0 ? DS_CURRENT : DS_STORED;
  if (n < 0 || n > offset)
    return -1;
  if (sign > 0) {
    if (n == 0)
      return 0;
    if (n == offset) {
      *kind = DS_STORED;
      return 0;
    }
    return offset - static_cast<int>(n);
  }
  if (n == offset) {
    *kind = DS_CURRENT;
    return 0;
  }
  return static_cast<int>(n);
}

void pushd_error(int offset, const std::string &word) {
  if (offset)
    sh_erange(word.c_str(), _("directory stack index"));
  else
    builtin_error("%s", _("directory stack empty"));
}

// Runs cd on the words given, as the running builtin.
int run_cd(const std::vector<std::string> &words) {
  std::unique_ptr<word_list> list;
  for (auto w = words.rbegin(); w != words.rend(); ++w)
    list = make_word_list(make_bare_word(*w), std::move(list));
  return cd_builtin(list.get());
}

// "--" first, so that a name beginning with '-' is no option.
int cd_to_string(const std::string &name) { return run_cd({"--", name}); }

// Changes to a stored directory and shows the stack.
int change_to_temp(const std::string &name) {
  int status = cd_to_string(name);
  return status == EXIT_SUCCESS ? dirs_builtin(nullptr) : status;
}

// The text of one directory as dirs shows it.
std::string dirs_form(const std::string &dir, int flags) {
  return (flags & LONGFORM) ? dir : polite_directory_format(dir);
}

// The count of a "+N" or "-N" word in *n; 0 after the invalid-number message and the usage.
int dirstack_number(const std::string &word, std::intmax_t *n) {
  if (legal_number(std::string_view(word).substr(1), n))
    return 1;
  sh_invalidnum(word.c_str());
  builtin_usage();
  return 0;
}

bool signed_word(const std::string &w) { return w.size() > 1 && (w[0] == '+' || w[0] == '-'); }

} // namespace

int pushd_builtin(word_list *list) {
  int flags = 0;
  bool leading_dashdash = false;
  if (list && list->word->text == "--") {
    leading_dashdash = true;
    list = list->next.get();
  }

  if (list == nullptr) {
    if (pushd_directory_list.empty()) {
      builtin_error("%s", _("no other directory"));
      return EXIT_FAILURE;
    }
    std::optional<std::string> current = get_working_directory("pushd");
    if (!current)
      return EXIT_FAILURE;
    // The old top is put back when the change fails, so that no entry is lost.
    std::string top = std::move(pushd_directory_list.back());
    pushd_directory_list.back() = *current;
    int status = change_to_temp(top);
    if (status != EXIT_SUCCESS)
      pushd_directory_list.back() = std::move(top);
    return status;
  }

  int offset = directory_list_offset();
  bool rotate = false;
  std::intmax_t count = 0;
  if (!leading_dashdash) {
    for (; list; list = list->next.get()) {
      const std::string &w = list->word->text;
      if (w == "-n")
        flags |= NOCD;
      else if (w == "--") {
        list = list->next.get();
        break;
      } else if (signed_word(w)) {
        if (!dirstack_number(w, &count))
          return STATUS_USAGE;
        if (w[0] == '-')
          count = offset - count;
        if (count < 0 || count > offset) {
          pushd_error(offset, w);
          return EXIT_FAILURE;
        }
        rotate = true;
      } else
        break;
    }
  }

  if (rotate) {
    // Without a change of directory there is nowhere to put the entry that would come to the
    // top, so the stack stays as it is rather than lose it.
    if (flags & NOCD)
      return EXIT_SUCCESS;
    std::optional<std::string> current = get_working_directory("pushd");
    if (count == 0)
      return current ? change_to_temp(*current) : EXIT_FAILURE;
    if (!current)
      return EXIT_FAILURE;
    // Each step takes the top entry off and puts the directory that left before it at the
    // bottom; the stack changes only when the change of directory succeeds.
    std::vector<std::string> saved = pushd_directory_list;
    std::string previous = *current;
    for (std::intmax_t j = 0; j < count; j++) {
      std::string top = std::move(pushd_directory_list.back());
      pushd_directory_list.pop_back();
      pushd_directory_list.insert(pushd_directory_list.begin(), std::move(previous));
      previous = std::move(top);
    }
    int status = change_to_temp(previous);
    if (status != EXIT_SUCCESS)
      pushd_directory_list = std::move(saved);
    return status;
  }

  if (list == nullptr)
    return EXIT_SUCCESS;

  std::optional<std::string> current = get_working_directory("pushd");
  if (!current)
    return EXIT_FAILURE;
  if (!(flags & NOCD)) {
    std::vector<std::string> words;
    if (leading_dashdash)
      words.emplace_back("--");
    for (word_list *l = list; l; l = l->next.get())
      words.push_back(l->word->text);
    if (run_cd(words) != EXIT_SUCCESS)
      return EXIT_FAILURE;
  }
  pushd_directory_list.push_back((flags & NOCD) ? list->word->text : *current);
  return dirs_builtin(nullptr);
}

int popd_builtin(word_list *list) {
  int flags = 0;
  std::intmax_t which = 0;
  char direction = '+';
  std::string which_word;
  for (; list; list = list->next.get()) {
    const std::string &w = list->word->text;
    if (w == "-n")
      flags |= NOCD;
    else if (w == "--")
      break;
    else if (signed_word(w)) {
      if (!dirstack_number(w, &which))
        return STATUS_USAGE;
      which_word = w;
      direction = w[0];
    } else if (w[0] == '-' || w[0] == '+') {
      sh_invalidopt(w.c_str());
      builtin_usage();
      return STATUS_USAGE;
    } else if (!w.empty()) {
      builtin_error(_("%s: invalid argument"), w.c_str());
      builtin_usage();
      return STATUS_USAGE;
    } else
      break;
  }

  int offset = directory_list_offset();
  if (which < 0 || which > offset || (offset == 0 && which == 0)) {
    pushd_error(offset, which_word);
    return EXIT_FAILURE;
  }

  if ((direction == '+' && which == 0) || (direction == '-' && which == offset)) {
    if (!(flags & NOCD)) {
      int status = cd_to_string(pushd_directory_list.back());
      if (status != EXIT_SUCCESS)
        return status;
    }
    pushd_directory_list.pop_back();
  } else {
    int i = direction == '+' ? offset - static_cast<int>(which) : static_cast<int>(which);
    pushd_directory_list.erase(pushd_directory_list.begin() + i);
  }
  return dirs_builtin(nullptr);
}

int dirs_builtin(word_list *list) {
  int flags = 0;
  bool selected = false;
  int desired_index = -1, kind = 0;
  std::string desired_word;
  for (; list; list = list->next.get()) {
    const std::string &w = list->word->text;
    if (w == "-l")
      flags |= LONGFORM;
    else if (w == "-c")
      flags |= CLEARSTAK;
    else if (w == "-v")
      flags |= VERBOSE;
    else if (w == "-p")
      flags |= PRINT_ONE_PER_LINE;
    else if (w == "--")
      break;
    else if (w[0] == '+' || w[0] == '-') {
      std::intmax_t n;
      if (!dirstack_number(w, &n))
        return STATUS_USAGE;
      desired_index = get_dirstack_index(n, w[0] == '-' ? -1 : 1, &kind);
      desired_word = w;
      selected = true;
    } else {
      sh_invalidopt(w.c_str());
      builtin_usage();
      return STATUS_USAGE;
    }
  }

  if (flags & CLEARSTAK) {
    pushd_directory_list.clear();
    return EXIT_SUCCESS;
  }

  int offset = directory_list_offset();
  if (selected && desired_index < 0) {
    pushd_error(offset, desired_word);
    return EXIT_FAILURE;
  }

  auto show = [&](const std::string &text, int position, const char *separator) {
    if (flags & VERBOSE)
      std::printf("%s%2d  %s", separator, position, text.c_str());
    else
      std::printf("%s%s", separator, text.c_str());
  };

  if (!selected || (kind == DS_CURRENT && desired_index == 0)) {
    std::optional<std::string> current = get_working_directory("dirs");
    show(current ? dirs_form(*current, flags) : std::string(_("<no current directory>")), 0, "");
    if (selected) {
      std::putchar('\n');
      return sh_chkwrite(EXIT_SUCCESS);
    }
  }

  if (selected) {
    show(dirs_form(pushd_directory_list[desired_index], flags), offset - desired_index, "");
  } else {
    const char *separator = (flags & VERBOSE) || (flags & PRINT_ONE_PER_LINE) ? "\n" : " ";
    for (int i = offset - 1; i >= 0; i--)
      show(dirs_form(pushd_directory_list[i], flags), offset - i, separator);
  }
  std::putchar('\n');
  return sh_chkwrite(EXIT_SUCCESS);
}

std::unique_ptr<word_list> get_directory_stack(int flags) {
  std::unique_ptr<word_list> head;
  for (const std::string &d : pushd_directory_list)
    head = make_word_list(make_bare_word((flags & 1) ? polite_directory_format(d) : d),
                          std::move(head));
  std::optional<std::string> current = get_working_directory("dirstack");
  std::string text = !current      ? std::string(".")
                     : (flags & 1) ? polite_directory_format(*current)
                                   : *current;
  return make_word_list(make_bare_word(text), std::move(head));
}

void set_dirstack_element(std::int64_t ind, int sign, std::string_view value) {
  int kind;
  int i = get_dirstack_index(ind, sign, &kind);
  if (i < 0 || (kind == DS_CURRENT && i == 0))
    return;
  pushd_directory_list[i] = value;
}

const std::string *get_dirstack_from_string(std::string_view text) {
  int sign = 1;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    sign = text[0] == '-' ? -1 : 1;
    text.remove_prefix(1);
  }
  std::intmax_t n;
  if (!legal_number(text, &n))
    return nullptr;
  int kind;
  int i = get_dirstack_index(n, sign, &kind);
  if (i < 0)
    return nullptr;
  if (kind == DS_CURRENT && i == 0)
    return get_string_value("PWD");
  return &pushd_directory_list[i];
}
