// The select command: a numbered menu on standard error, the PS3 prompt, and the answer read
// into REPLY.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <unistd.h>
#include <vector>

#include "builtins/common.h"
#include "execute_cmd.h"
#include "execute_internal.h"
#include "flags.h"
#include "general.h"
#include "parse/shell_input.h"
#include "print_cmd.h"
#include "quit.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "variables.h"

namespace {

// The screen width the menu is laid out for, and the tab stops used to pad it.
int COLS = 80;
int tabsize = 8;

// Screen columns taken by s. The first conversion only counts the wide characters, the second
// stores them, with one element more for the terminator. An unprintable character such as a
// newline makes wcswidth return -1, and the byte count is used instead.
int displen(const std::string &s) {
  std::mbstate_t state{};
  const char *src = s.c_str();
  std::size_t n = std::mbsrtowcs(nullptr, &src, 0, &state);
  if (n == static_cast<std::size_t>(-1))
    n = 0;
  std::vector<wchar_t> wide(n + 1);
  src = s.c_str();
  state = std::mbstate_t{};
  if (n)
    std::mbsrtowcs(wide.data(), &src, n + 1, &state);
  int width = wcswidth(wide.data(), n);
  return width < 0 ? static_cast<int>(s.size()) : width;
}

// Digits needed to print n, capped at 6: 9 gives 1, 10 gives 2, 120 gives 3.
int index_width_of(int n) {
  int w = 1;
  while (n >= 10 && w < 6) {
    n /= 10;
    w++;
  }
  return w;
}

// Pads with tabs while a tab stop lies at or before the target, then with spaces: 5 to 18 takes
// tabs to 8 and 16, then two spaces.
void indent(int from, int to) {
  while (from < to) {
    if (from / tabsize < to / tabsize) {
      std::putc('\t', stderr);
      from += tabsize - from % tabsize;
    } else {
      std::putc(' ', stderr);
      from++;
    }
  }
}

// ind counts from 1; outside the list nothing is printed. The result is the width of the word
// alone, so the caller adds the number and the two characters after it.
int print_index_and_element(int len, int ind, const std::vector<const std::string *> &list) {
  if (ind < 1 || ind > static_cast<int>(list.size()))
    return 0;
  const std::string &s = *list[static_cast<std::size_t>(ind - 1)];
  std::fprintf(stderr, "%*d%s%s", len, ind, ") ", s.c_str());
  return displen(s);
}

void print_select_list(const std::vector<const std::string *> &list, int max_elem_len,
                       int indices_len) {
  int list_len = static_cast<int>(list.size());
  if (list_len == 0) {
    std::putc('\n', stderr);
    return;
  }
  int cols = max_elem_len ? COLS / max_elem_len : 1;
  if (cols == 0)
    cols = 1;
  // Rows are rounded up and the columns recomputed from them: 10 words of width 20 on 80 columns
  // give 4 columns, then 3 rows, then 4 columns with one word in the last. A single row is turned
  // into one word per line.
  int rows = list_len ? list_len / cols + (list_len % cols != 0) : 1;
  cols = list_len / rows + (list_len % rows != 0);
  if (rows == 1) {
    rows = cols;
    cols = 1;
  }
  // Numbers run down the columns, so the first column ends at the number rows and may need fewer
  // digits than the others.
  int first_column_indices_len = index_width_of(rows);
  int other_indices_len = indices_len;
  for (int row = 0; row < rows; row++) {
    int ind = row;
    int pos = 0;
    while (true) {
      int ilen = pos == 0 ? first_column_indices_len : other_indices_len;
      int elem_len = print_index_and_element(ilen, ind + 1, list);
      elem_len += ilen + 2;
      // The next word of this row is one column's height further on: with 3 rows, row 0 shows 1,
      // 4, 7 and 10.
      ind += rows;
      if (ind >= list_len)
        break;
      indent(pos + elem_len, pos + max_elem_len);
      pos += max_elem_len;
    }
    std::putc('\n', stderr);
  }
}

// The chosen word, "" for an answer that chooses none, or null at end of input.
const std::string *select_query(const std::vector<const std::string *> &list,
                                const std::string &prompt, bool print_menu) {
  static const std::string empty;
  const std::string *cols = get_string_value("COLUMNS");
  COLS = cols && !cols->empty() ? std::atoi(cols->c_str()) : 80;
  if (COLS <= 0)
    COLS = 80;
  tabsize = 8;

  int max_elem_len = 0;
  for (const std::string *s : list)
    max_elem_len = std::max(max_elem_len, displen(*s));
  int indices_len = index_width_of(static_cast<int>(list.size()));
  // Two of the 4 are the parenthesis and blank after the number; the other two keep a gap between
  // columns.
  max_elem_len += indices_len + 4;

  while (true) {
    if (print_menu)
      print_select_list(list, max_elem_len, indices_len);
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    quit_check();
    if (read_builtin(nullptr) != EXIT_SUCCESS) {
      std::putchar('\n');
      std::fflush(stdout);
      return nullptr;
    }
    const std::string *replyp = get_string_value("REPLY");
    const std::string reply = replyp ? *replyp : std::string();
    if (reply.empty()) {
      print_menu = true;
      continue;
    }
    std::intmax_t reply_num;
    if (!legal_number(reply, &reply_num) || reply_num < 1 ||
        reply_num > static_cast<std::intmax_t>(list.size()))
      return &empty;
    return list[static_cast<std::size_t>(reply_num - 1)];
  }
}

} // namespace

int execute_select_command(for_record *f) {
  if (!check_identifier(f->name.get(), 1))
    return 1;

  int save_line_number = line_number;
  line_number = f->line;
  the_printed_command.clear();
  print_select_command_head(f);
  if (echo_command_at_execute)
    xtrace_print_select_command_head(f);
  if (!signal_in_progress(TRAP_DEBUG) && running_trap == 0)
    the_printed_command_except_trap = the_printed_command;
  // In debugger mode a non-zero DEBUG status skips the command.
  if (int debug_status = run_debug_trap(); debugging_mode && debug_status != 0) {
    line_number = save_line_number;
    return 0;
  }

  loop_depth depth;
  // The list below borrows the texts of these words, so releaser must outlive the loop. No words
  // means no menu and status 0.
  std::unique_ptr<word_list> releaser = expand_words_no_vars(f->words.get());
  if (!releaser) {
    line_number = save_line_number;
    return 0;
  }
  std::vector<const std::string *> list;
  for (const word_list *l = releaser.get(); l; l = l->next.get())
    list.push_back(&l->word->text);
  if (ignores_errexit(f->flags) && f->action)
    f->action->flags |= CF_IGNORE_ERREXIT;

  int retval = 0;
  bool show_menu = true;
  while (true) {
    // The body may have moved line_number or changed PS3, so both are set up afresh each round.
    line_number = f->line;
    const std::string *ps3 = get_string_value("PS3");
    std::string prompt = ps3 ? *ps3 : std::string("#? ");
    quit_check();
    const std::string *selection = select_query(list, prompt, show_menu);
    quit_check();
    if (!selection) {
      retval = 1;
      break;
    }
    // An answer that chooses no word binds the empty string, and the body still runs.
    shell_variable *v = bind_variable(f->name->text, *selection, 0);
    if (!v || readonly_p(v) || noassign_p(v)) {
      if (v && readonly_p(v) && posixly_correct && !interactive_shell) {
        last_command_exit_value = 1;
        jump_to_top_level(TL_END_INPUT);
      }
      retval = 1;
      break;
    }
    retval = execute_command(f->action.get());
    if (loop_must_end())
      break;
    // The menu returns only if the body left REPLY set but empty; otherwise the next round shows
    // just the prompt.
    const std::string *reply = get_string_value("REPLY");
    show_menu = reply && reply->empty();
  }
  line_number = save_line_number;
  return retval;
}
