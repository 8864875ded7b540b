// Completion: finding the word before point, collecting matches from the application's hook or
// a generator, the common-prefix rule, quoting and inserting, listing in columns, and menu
// completion; and the library's file-name and user-name generators.
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>

#include "lib/skarvel/sk_internal.h"
#include "lib/skarvel/tilde.h"

using namespace skarvel_internal;

// Turns the word before point into a list of matches, then inserts, lists or cycles through them.
// Both sk_complete_internal and sk_menu_complete clear the per-attempt settings, find the word,
// gather matches from the application's function or a generator, and tidy them. A list of two or
// more candidates carries their common prefix in element 0, while a list of one holds just the
// match. The settings are globals, so hooks and generators called along the way can change how the
// result is quoted, listed and followed by a space or slash.
sk_completion_func_t sk_attempted_completion_function = nullptr;
sk_compentry_func_t sk_completion_entry_function = nullptr;
sk_compentry_func_t sk_menu_completion_entry_function = nullptr;
sk_compignore_func_t sk_ignore_some_completions_function = nullptr;
sk_quote_func_t sk_filename_quoting_function = nullptr;
sk_dequote_func_t sk_filename_dequoting_function = nullptr;
sk_linebuf_func_t sk_char_is_quoted_p = nullptr;
sk_icppfunc_t sk_directory_completion_hook = nullptr;
sk_icppfunc_t sk_directory_rewrite_hook = nullptr;
sk_icppfunc_t sk_filename_stat_hook = nullptr;
sk_rewrite_func_t sk_filename_rewrite_hook = nullptr;

const char *const sk_basic_word_break_characters = " \t\n\"\\'`@$><=;|&{(";
std::optional<std::string> sk_completer_word_break_characters;
std::string sk_completer_quote_characters;
std::string sk_filename_quote_characters;
std::string sk_special_prefixes;
// Written after a single match. 0 means nothing is written, and a directory gets '/' instead.
int sk_completion_append_character = ' ';
int sk_completion_suppress_append = 0;
int sk_completion_suppress_quote = 0;
int sk_filename_completion_desired = 0;
int sk_filename_quoting_desired = 1;
int sk_attempted_completion_over = 0;
// The quote still open at point, kept as an unsigned char value, or 0 when none is open.
int sk_completion_quote_character = 0;
// Also set when quotes before point are already closed or a backslash was seen, so it can be 1
// while sk_completion_quote_character is 0. The file-name generator dequotes the word only when
// this is set.
int sk_completion_found_quote = 0;
int sk_completion_mark_symlink_dirs = 0;
int sk_completion_type = 0;
int sk_completion_invoking_key = 0;
// Turning this off also keeps duplicates, because tidy_matches can only drop neighbours in a
// sorted list.
int sk_sort_completion_matches = 1;
// Listings of at least this many names ask first. Zero or a negative value turns the question off.
int sk_completion_query_items = 100;

namespace {

bool ignore_case() { return variable_on("completion-ignore-case"); }

// The sizes are checked first because strncasecmp gets bare pointers and would not stop at the end
// of a view. With n of 0 every pair matches, so an empty word accepts every name.
bool prefix_equal(std::string_view a, std::string_view b, std::size_t n, bool icase) {
  if (a.size() < n || b.size() < n)
    return false;
  return icase ? strncasecmp(a.data(), b.data(), n) == 0 : a.compare(0, n, b.substr(0, n)) == 0;
}

// Menu completion's state: the matches, the one inserted, and where.
std::vector<std::string> menu_matches;
std::size_t menu_index = 0;
int menu_start = 0;
// Point must still be here for the next menu command to go on with the same matches. Moving the
// cursor or typing after the match therefore starts a new completion.
int menu_end = 0;
bool menu_active = false;

// Must run before find_word_start, which sets the two quote fields but does not clear them, and
// before any hook or generator, whose changes to these settings have to last until the match is
// inserted.
void reset_per_attempt() {
  sk_completion_append_character = ' ';
  sk_completion_suppress_append = 0;
  sk_completion_suppress_quote = 0;
  sk_filename_completion_desired = 0;
  sk_filename_quoting_desired = 1;
  sk_attempted_completion_over = 0;
  sk_completion_quote_character = 0;
  sk_completion_found_quote = 0;
}

// An application value that is set but empty counts as set: no character then breaks words. Only
// an unset value falls back to the basic characters.
const std::string &break_chars() {
  static std::string basic = sk_basic_word_break_characters;
  return sk_completer_word_break_characters ? *sk_completer_word_break_characters : basic;
}

// Finds the start of the word before point; sets the quote state.
int find_word_start() {
  const std::string &brk = break_chars();
  int end = sk_point;
  char quote = 0;
  int quote_start = -1;
  bool found_quote = false;
  // Scan the line up to point for open quotes.
  if (!sk_completer_quote_characters.empty()) {
    // The scan has to begin at the start of the line, since whether a quote is open at point
    // depends on every quote before it.
    for (int i = 0; i < end; i++) {
      char c = sk_line_buffer[static_cast<std::size_t>(i)];
      if (quote) {
        if (c == quote) {
          quote = 0;
        } else if (c == '\\' && quote == '"') {
          // Inside double quotes a backslash hides the next character, so \" does not close the
          // quote. Inside other quotes a backslash is ordinary text.
          i++;
          found_quote = true;
        }
        continue;
      }
      if (c == '\\') {
        i++;
        found_quote = true;
        continue;
      }
      if (sk_completer_quote_characters.find(c) != std::string::npos) {
        quote = c;
        quote_start = i;
        found_quote = true;
      }
    }
  }
  // An open quote decides the word start by itself, and break characters inside it do not count.
  // With '"' as a quote character, the line cat "my fi has its quote at offset 4, so the word
  // starts at 5 and is: my fi.
  if (quote) {
    sk_completion_quote_character = static_cast<unsigned char>(quote);
    sk_completion_found_quote = 1;
    return quote_start + 1;
  }
  // No quote is open, so walk back from point to the nearest break character that is not quoted.
  // With '$' among both the break characters and the special prefixes, echo $HO first stops at
  // offset 6, and the step after the loop moves back to 5 so that the word is $HO.
  int start = end;
  while (start > 0) {
    char c = sk_line_buffer[static_cast<std::size_t>(start - 1)];
    if (brk.find(c) != std::string::npos) {
      // The application's test replaces the default one, which only looks for a backslash just
      // before the character. The start >= 2 check keeps that look-behind inside the line.
      bool quoted = sk_char_is_quoted_p ? sk_char_is_quoted_p(sk_line_buffer, start - 1) != 0
                                        : (start >= 2 && sk_line_buffer[static_cast<std::size_t>(start - 2)] == '\\');
      if (!quoted)
        break;
    }
    start--;
  }
  // A special prefix ($ for variables) starts the word though it breaks words.
  if (start > 0 && sk_special_prefixes.find(sk_line_buffer[static_cast<std::size_t>(start - 1)]) != std::string::npos &&
      sk_line_buffer[static_cast<std::size_t>(start - 1)] != '\0')
    start--;
  if (found_quote)
    sk_completion_found_quote = 1;
  return start;
}

// An empty result from the application's function falls through to the generator unless the
// function set sk_attempted_completion_over. File names are the fallback when no generator is set.
std::vector<std::string> gather_matches(std::string_view text, int start, int end) {
  std::vector<std::string> matches;
  if (sk_attempted_completion_function) {
    matches = sk_attempted_completion_function(text, start, end);
    if (!matches.empty() || sk_attempted_completion_over)
      return matches;
  }
  sk_compentry_func_t gen =
      sk_completion_entry_function ? sk_completion_entry_function : sk_filename_completion_function;
  return sk_completion_matches(text, gen);
}

// Sorts and removes duplicates from matches 1..n, fixing element 0 when one is left.
void tidy_matches(std::vector<std::string> &m) {
  // One element is a lone match with no prefix in front, so there is nothing to sort or compare.
  if (m.size() <= 2)
    return;
  if (sk_sort_completion_matches)
    std::sort(m.begin() + 1, m.end());
  auto last = sk_sort_completion_matches ? std::unique(m.begin() + 1, m.end()) : m.end();
  m.erase(last, m.end());
  // All candidates were the same string. Moving it to element 0 restores the one-element form that
  // callers treat as a single match.
  if (m.size() == 2) {
    m[0] = m[1];
    m.pop_back();
  }
}

// Takes the match before quoting, since a quoted name would not be found on disk. stat follows
// symbolic links, so a link to a directory counts as one, and a name that cannot be examined
// counts as no directory.
bool is_directory_name(const std::string &name) {
  std::string n = name;
  if (!n.empty() && n[0] == '~')
    n = tilde_expand(n);
  if (sk_filename_stat_hook)
    sk_filename_stat_hook(n);
  struct stat st;
  if (stat(n.c_str(), &st) != 0)
    return false;
  if (!S_ISDIR(st.st_mode))
    return false;
  return true;
}

bool needs_quoting(const std::string &s) {
  // Inside an open quote the name goes to the quoting function even if it has no special
  // characters.
  if (sk_completion_quote_character)
    return true;
  return s.find_first_of(sk_filename_quote_characters) != std::string::npos;
}

// Replaces [start, end) with the match, quoted when it is a file name that needs it.
void insert_match(const std::string &match, int start, int end, int match_type, char *quote) {
  std::string text = match;
  if (sk_filename_completion_desired && sk_filename_quoting_desired && sk_filename_quoting_function &&
      needs_quoting(match)) {
    // match_type tells the function whether this is a whole match or just a common prefix. It gets
    // quote by pointer, so it can change which closing quote append_after_single writes
    // afterwards.
    text = sk_filename_quoting_function(match, match_type, quote);
    // The hook's text starts with the quote the user already typed.
    if (sk_completion_quote_character && start > 0 && !text.empty() &&
        text[0] == static_cast<char>(sk_completion_quote_character) &&
        sk_line_buffer[static_cast<std::size_t>(start - 1)] == text[0])
      start--;
  }
  // Nothing would change, so only point moves and no empty edit lands in the undo list.
  if (text == sk_line_buffer.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))) {
    sk_point = end;
    return;
  }
  // Groups the deletion and the insertion, so that they are undone together.
  sk_add_undo(UNDO_BEGIN, 0, 0, "");
  sk_delete_text(start, end);
  sk_point = start;
  sk_insert_text(text);
  sk_add_undo(UNDO_END, 0, 0, "");
}

// After a single match: the closing quote and the append character, or '/' for a directory.
void append_after_single(const std::string &match, char quote) {
  if (sk_completion_suppress_append)
    return;
  int append = sk_completion_append_character;
  // A directory takes this branch before the quote one, so its quote stays open and the user can
  // go on typing the path.
  if (sk_filename_completion_desired && is_directory_name(match)) {
    if (!match.empty() && match.back() == '/')
      return;
    append = '/';
  } else if (quote && !sk_completion_suppress_quote) {
    // A closing quote already at point is stepped over instead of being doubled. The append
    // character gets the same treatment below.
    if (sk_point >= sk_end || sk_line_buffer[static_cast<std::size_t>(sk_point)] != quote)
      sk_insert_text(std::string(1, quote));
    else
      sk_point++;
  }
  if (append == 0)
    return;
  if (sk_point < sk_end && sk_line_buffer[static_cast<std::size_t>(sk_point)] == append) {
    sk_point++;
    return;
  }
  sk_insert_text(std::string(1, static_cast<char>(append)));
}

// What a listing shows of a match: the last component of a file name.
std::string shown_name(const std::string &m) {
  if (!sk_filename_completion_desired)
    return m;
  // The search starts before the last character, so a trailing slash is not taken for the
  // separator: src/lib/ shows as lib/. For the root directory the base comes out empty and the
  // whole name is shown.
  std::size_t slash = m.rfind('/', m.size() > 1 ? m.size() - 2 : 0);
  std::string base = slash == std::string::npos ? m : m.substr(slash + 1);
  if (base.empty())
    base = m;
  if (variable_on("mark-directories") && is_directory_name(m) && (base.empty() || base.back() != '/'))
    base += '/';
  return base;
}

} // namespace

// With the flag cleared, the next sk_menu_complete gathers new matches even if the last command
// and point would otherwise let it continue.
void skarvel_internal::completion_line_start() { menu_active = false; }

// Calls the generator with state 0, 1, 2 and so on until it returns no value; state 0 is its
// signal to start over. Returns an empty list for no match, the match alone for one, and otherwise
// the common prefix followed by the matches in generator order.
std::vector<std::string> sk_completion_matches(std::string_view text, sk_compentry_func_t generator) {
  std::vector<std::string> matches;
  if (generator == nullptr)
    return matches;
  // Holds the place of element 0, which is filled in once all matches are known.
  matches.emplace_back();
  for (int state = 0;; state++) {
    std::optional<std::string> m = generator(text, state);
    if (!m)
      break;
    matches.push_back(std::move(*m));
  }
  if (matches.size() == 1)
    return {};
  if (matches.size() == 2) {
    matches[0] = std::move(matches[1]);
    matches.pop_back();
    return matches;
  }
  // The longest common prefix (case-insensitively when completion-ignore-case is on).
  bool icase = ignore_case();
  // n can only shrink as each match is compared with the first one. For foobar, foobaz and fob it
  // goes from 6 to 5 to 2, giving the prefix fo.
  std::size_t n = matches[1].size();
  for (std::size_t i = 2; i < matches.size(); i++) {
    std::size_t k = 0;
    const std::string &a = matches[1], &b = matches[i];
    while (k < n && k < b.size() &&
           (icase ? std::tolower(static_cast<unsigned char>(a[k])) == std::tolower(static_cast<unsigned char>(b[k]))
                  : a[k] == b[k]))
      k++;
    n = k;
  }
  // Not into the middle of a UTF-8 character.
  while (n > 0 && n < matches[1].size() && (static_cast<unsigned char>(matches[1][n]) & 0xC0) == 0x80)
    n--;
  matches[0] = matches[1].substr(0, n);
  // With case folded, the text typed keeps its case when the prefix adds nothing.
  if (icase && n <= text.size())
    matches[0] = std::string(text.substr(0, std::min(n, text.size())));
  return matches;
}

// Element 0 is skipped when there are several, because it is the common prefix and not a
// candidate. A lone match is itself element 0.
void sk_display_match_list(const std::vector<std::string> &matches) {
  std::vector<std::string> names;
  for (std::size_t i = matches.size() > 1 ? 1 : 0; i < matches.size(); i++)
    names.push_back(shown_name(matches[i]));
  std::size_t count = names.size();
  if (count == 0)
    return;
  if (static_cast<int>(count) >= sk_completion_query_items && sk_completion_query_items > 0) {
    move_to_display_end();
    output("\r\nDisplay all " + std::to_string(count) + " possibilities? (y or n)");
    flush_output();
    for (;;) {
      int k = sk_read_key();
      if (k == 'y' || k == 'Y' || k == ' ') {
        break;
      }
      // Rubout, Ctrl-G and a failed read count as no. Resetting the display state makes the
      // redisplay draw the prompt and line afresh below the question, and not try to update the
      // old rows.
      if (k == 'n' || k == 'N' || k == 0x7f || k == 0x07 || k < 0) {
        output("\r\n");
        display_reset();
        sk_redisplay();
        return;
      }
      sk_ding();
    }
  }
  int width = screen_width();
  int longest = 0;
  for (const std::string &n : names)
    longest = std::max(longest, text_width(n));
  int col_width = longest + 2;
  // Two columns of space separate names, and the last screen column stays free so that a full row
  // does not wrap. At least one column is used even when a name is wider than the screen.
  int cols = std::max(1, (width - 1) / std::max(col_width, 1));
  // Rounds up. Ten names with a longest width of 8 on a 40-column screen give col_width 10, cols
  // 39 / 10 = 3 and rows 12 / 3 = 4.
  std::size_t rows = (count + static_cast<std::size_t>(cols) - 1) / static_cast<std::size_t>(cols);
  std::vector<std::string> lines;
  for (std::size_t r = 0; r < rows; r++) {
    std::string line;
    for (int c = 0; c < cols; c++) {
      // Names run down the columns, not across. With 10 names in 4 rows, row 0 shows names 0, 4
      // and 8, while row 2 shows 2 and 6 and stops because 10 is past the end.
      std::size_t i = static_cast<std::size_t>(c) * rows + r;
      if (i >= count)
        break;
      line += names[i];
      bool last = i + rows >= count || c == cols - 1;
      if (!last)
        line += std::string(static_cast<std::size_t>(col_width - text_width(names[i])), ' ');
    }
    lines.push_back(std::move(line));
  }
  show_below(lines);
}

// The shared body of the completion commands; what selects listing, inserting all, or inserting as
// much as is certain. The word's offsets are taken before any hook runs and used afterwards to
// replace the text.
int sk_complete_internal(int what) {
  fix_buffer();
  sk_skarvel_state |= SKS_COMPLETING;
  reset_per_attempt();
  sk_completion_type = what;
  sk_completion_invoking_key = sk_pending_input;
  int end = sk_point;
  int start = find_word_start();
  std::string text = sk_line_buffer.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  std::vector<std::string> matches = gather_matches(text, start, end);
  if (!matches.empty() && sk_filename_completion_desired && sk_ignore_some_completions_function) {
    sk_ignore_some_completions_function(matches);
    // The application's filter may leave one empty string behind, which is treated as no match.
    if (!matches.empty() && matches[0].empty() && matches.size() == 1)
      matches.clear();
  }
  if (!matches.empty())
    tidy_matches(matches);
  sk_skarvel_state &= ~SKS_COMPLETING;
  if (matches.empty()) {
    sk_ding();
    return 0;
  }
  char quote = static_cast<char>(sk_completion_quote_character);
  bool single = matches.size() == 1;
  switch (what) {
  case SK_LIST_POSSIBLE:
    sk_display_match_list(matches);
    return 0;
  case SK_INSERT_ALL: {
    std::string all;
    // Groups the removal of the word and all the insertions for undo. Each match is followed by a
    // space, whatever the append character is.
    sk_add_undo(UNDO_BEGIN, 0, 0, "");
    sk_delete_text(start, end);
    sk_point = start;
    for (std::size_t i = single ? 0 : 1; i < matches.size(); i++) {
      std::string m = matches[i];
      if (sk_filename_completion_desired && sk_filename_quoting_desired && sk_filename_quoting_function &&
          needs_quoting(m)) {
        char q = 0;
        m = sk_filename_quoting_function(m, SINGLE_MATCH, &q);
      }
      sk_insert_text(m + " ");
    }
    sk_add_undo(UNDO_END, 0, 0, "");
    return 0;
  }
  case SK_MENU:
    menu_matches = matches;
    return 0;
  default:
    break;
  }
  if (single) {
    insert_match(matches[0], start, end, SINGLE_MATCH, &quote);
    append_after_single(matches[0], quote);
    return 0;
  }
  // Several: insert their common prefix; list them when it adds nothing.
  std::string prefix = matches[0];
  // A prefix of the same length still counts when it differs from the typed text, for instance in
  // letter case. An empty prefix never does, since inserting it would erase the word.
  bool adds = prefix.size() > text.size() || (prefix != text && !prefix.empty());
  if (!prefix.empty() && adds)
    insert_match(prefix, start, end, MULT_MATCH, &quote);
  // When the prefix adds nothing, a second sk_complete in a row lists the matches, while the first
  // one only rings the bell.
  if (what == SK_SHOW_IF_AMBIGUOUS || (what == SK_SHOW_IF_UNMODIFIED && !adds) ||
      (!adds && sk_last_func == sk_complete) || (!adds && variable_on("show-all-if-ambiguous")))
    sk_display_match_list(matches);
  else if (!adds)
    sk_ding();
  return 0;
}

// Repeating the same command asks for a listing, unless a numeric argument was given.
int sk_completion_mode(sk_command_func_t command) {
  if (sk_last_func == command && !sk_explicit_arg)
    return SK_LIST_POSSIBLE;
  if (variable_on("show-all-if-ambiguous"))
    return SK_SHOW_IF_AMBIGUOUS;
  return SK_COMPLETE;
}

int sk_complete(int, int) {
  return sk_complete_internal(variable_on("show-all-if-ambiguous") ? SK_SHOW_IF_AMBIGUOUS
                                                                   : SK_COMPLETE);
}

int sk_possible_completions(int, int) { return sk_complete_internal(SK_LIST_POSSIBLE); }
int sk_insert_completions(int, int) { return sk_complete_internal(SK_INSERT_ALL); }

// The first call gathers the matches and inserts the first one, whatever count is. Later calls
// replace it with another, moving count places on, or back when count is negative.
int sk_menu_complete(int count, int) {
  fix_buffer();
  bool continuing = menu_active && (sk_last_func == sk_menu_complete || sk_last_func == sk_old_menu_complete) &&
                    menu_end == sk_point;
  if (!continuing) {
    sk_compentry_func_t saved = sk_completion_entry_function;
    if (sk_menu_completion_entry_function)
      sk_completion_entry_function = sk_menu_completion_entry_function;
    int end = sk_point;
    reset_per_attempt();
    int start = find_word_start();
    std::string text = sk_line_buffer.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    std::vector<std::string> m = gather_matches(text, start, end);
    // The menu's own generator is in place only while matches are gathered, so ordinary completion
    // keeps its own.
    sk_completion_entry_function = saved;
    if (!m.empty())
      tidy_matches(m);
    if (m.empty()) {
      menu_active = false;
      return sk_ding();
    }
    // Drops the common prefix, so the cycle holds only real candidates.
    menu_matches.assign(m.size() == 1 ? m.begin() : m.begin() + 1, m.end());
    menu_index = 0;
    menu_start = start;
    menu_end = end;
    menu_active = true;
  } else {
    long n = static_cast<long>(menu_matches.size());
    // Moves at least one place, even for a count of 0, and wraps at both ends. With 3 matches,
    // index 0 and count -1, the remainder is -1, and adding 3 selects index 2.
    long i = (static_cast<long>(menu_index) + (count < 0 ? -1 : 1) * std::max(std::abs(count), 1)) % n;
    if (i < 0)
      i += n;
    menu_index = static_cast<std::size_t>(i);
  }
  // A continuing call does not reset the settings, so this is still the quote found by the call
  // that started the cycle.
  char quote = static_cast<char>(sk_completion_quote_character);
  sk_delete_text(menu_start, menu_end);
  sk_point = menu_start;
  insert_match(menu_matches[menu_index], menu_start, menu_start, SINGLE_MATCH, &quote);
  menu_end = sk_point;
  sk_last_func = sk_menu_complete;
  return 0;
}

int sk_old_menu_complete(int count, int key) { return sk_menu_complete(count, key); }

// The library's generators.

std::optional<std::string> sk_filename_completion_function(std::string_view text, int state) {
  // The results live between calls, so state 0 must come first, and a second completion started
  // midway would replace the list.
  static std::vector<std::string> found;
  static std::size_t next = 0;
  if (state == 0) {
    found.clear();
    next = 0;
    std::string word(text);
    if (sk_completion_found_quote && sk_filename_dequoting_function)
      word = sk_filename_dequoting_function(word, sk_completion_quote_character);
    std::size_t slash = word.rfind('/');
    std::string dirpart = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    std::string filepart = slash == std::string::npos ? word : word.substr(slash + 1);
    // Two forms of the directory are kept: users_dir goes in front of the results, and dir is what
    // gets opened. Completing ~/src/ma opens the expanded path but returns names such as
    // ~/src/main.c, with the tilde as typed.
    std::string users_dir = dirpart;
    std::string dir = dirpart.empty() ? "." : dirpart;
    if (!dir.empty() && dir[0] == '~')
      dir = tilde_expand(dir);
    // The rewrite hook changes only the directory that is opened. The completion hook, used when
    // no rewrite hook is set, can also change the directory shown in the results by returning
    // nonzero.
    if (sk_directory_rewrite_hook)
      sk_directory_rewrite_hook(dir);
    else if (sk_directory_completion_hook && !dirpart.empty()) {
      std::string d = users_dir;
      if (sk_directory_completion_hook(d)) {
        users_dir = d;
        if (!users_dir.empty() && users_dir.back() != '/')
          users_dir += '/';
      }
      dir = users_dir.empty() ? "." : users_dir;
      if (!dir.empty() && dir[0] == '~')
        dir = tilde_expand(dir);
    }
    bool icase = ignore_case();
    if (DIR *d = opendir(dir.c_str())) {
      while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // The entries for the directory itself and its parent are offered only when the typed part
        // is a dot or two dots that match them.
        if (name == "." || name == "..") {
          if (filepart.empty() || filepart[0] != '.' || filepart.size() > name.size() ||
              name.compare(0, filepart.size(), filepart) != 0)
            continue;
        }
        // Hidden names appear only when the user has typed the leading dot.
        if (name[0] == '.' && (filepart.empty() || filepart[0] != '.'))
          continue;
        std::string cmp = sk_filename_rewrite_hook ? sk_filename_rewrite_hook(name) : name;
        if (prefix_equal(cmp, filepart, filepart.size(), icase))
          found.push_back(users_dir + cmp);
      }
      closedir(d);
    }
    std::sort(found.begin(), found.end());
    // Set even when nothing was found or the directory could not be opened. It turns on file-name
    // quoting, the slash after directories and short names in listings.
    sk_filename_completion_desired = 1;
  }
  if (next >= found.size())
    return std::nullopt;
  return found[next++];
}

std::optional<std::string> sk_username_completion_function(std::string_view text, int state) {
  static std::vector<std::string> found;
  static std::size_t next = 0;
  if (state == 0) {
    found.clear();
    next = 0;
    std::string_view user = text;
    bool tilde = !user.empty() && user[0] == '~';
    // The tilde is removed for the comparison and put back on each result, so the match can
    // replace the typed word.
    if (tilde)
      user.remove_prefix(1);
    setpwent();
    while (struct passwd *pw = getpwent()) {
      std::string_view name = pw->pw_name;
      if (name.compare(0, user.size(), user) == 0 && name.size() >= user.size())
        found.push_back((tilde ? "~" : "") + std::string(name));
    }
    endpwent();
    std::sort(found.begin(), found.end());
    // The user database can return a name more than once, and sorting has put equal names side by
    // side.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // Treating the result as a file name lets a ~name match be expanded and given a slash when the
    // home directory exists.
    if (!found.empty())
      sk_filename_completion_desired = 1;
  }
  if (next >= found.size())
    return std::nullopt;
  return found[next++];
}
