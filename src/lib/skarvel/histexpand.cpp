// History expansion: event designators (!!, !n, !-n, !string, !?string?, !#, ^old^new),
// word designators (0, n, ^, $, %, x-y, *, x*, x-) and modifiers (h t r e p q x s & g a G).
#include <cctype>
#include <cstring>

#include "lib/skarvel/history.h"

// Scans an input line and replaces the history references in it with text from the history list.
// history_expand tracks quotes and hands a reference to expand_reference, which picks an event,
// narrows it to words and applies modifiers, moving one index through the text so that the scan
// resumes after the reference. A failure travels back as a message in expansion::error and ends
// the scan. The last search and substitution are kept in variables that outlast a call, so later
// references can reuse them, and concurrent calls would interfere.
char history_expansion_char = '!';
// NUL turns off the ^old^new form.
char history_subst_char = '^';
char history_comment_char = '#';
// These end the text of a !string event, in addition to white space and ':'.
std::string history_search_delimiter_chars;
// The event character stays literal before one of these, so "! cmd" and "a != b" pass through
// unchanged.
std::string history_no_expand_chars = " \t\n\r=";
int history_quotes_inhibit_expansion = 0;
// Asked last, with the text being scanned and the index of the event character; a true answer
// leaves that character literal.
sk_linebuf_hist_func_t history_inhibit_expansion_function = nullptr;

namespace {

// The last !?string? searched for, and the last s/old/new/ (for :& and an empty old).
std::string search_string;
// The word in which the last successful !?string? match began, used by the % designator. It is
// empty when the match began in the white space between words.
std::string search_match_word;
std::string subst_old;
std::string subst_new;
bool have_subst = false;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// strchr also finds the terminating NUL of its string, so NUL has to be ruled out separately.
bool is_word_delim(char c) { return std::strchr("()<>;&|", c) != nullptr && c != '\0'; }

// Half-open range [start, end) of offsets into the string given to tokenize; the caller needs that
// same string to cut the word out.
struct token {
  std::size_t start;
  std::size_t end;
};

// Words as a shell would see them: quoted text stays in its word, and the control and
// redirection operators are words of their own.
std::vector<token> tokenize(std::string_view s) {
  std::vector<token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i]))
      i++;
    if (i >= s.size())
      break;
    std::size_t start = i;
    if (is_word_delim(s[i])) {
      // Takes one operator character, a second if the pair is an operator, and a third only for
      // "<<<", so "a>>b" gives "a", ">>" and "b".
      char c = s[i++];
      if (i < s.size()) {
        char d = s[i];
        if ((d == c && (c == '&' || c == '|' || c == ';' || c == '>' || c == '<')) ||
            (c == '>' && (d == '&' || d == '|')) || (c == '<' && (d == '&' || d == '>')) ||
            (c == '&' && d == '>') || (c == '|' && d == '&'))
          i++;
        if (c == '<' && d == '<' && i < s.size() && s[i] == '<')
          i++;
      }
      out.push_back({start, i});
      continue;
    }
    // A quote does not end a word, so a"b c"d is one word with its quotes kept. A quote left open
    // runs to the end of the text, since no delimiter is looked for inside it.
    char quote = 0;
    while (i < s.size()) {
      char c = s[i];
      if (quote) {
        if (c == '\\' && quote == '"' && i + 1 < s.size())
          i++;
        else if (c == quote)
          quote = 0;
        i++;
        continue;
      }
      if (c == '\\' && i + 1 < s.size()) {
        i += 2;
        continue;
      }
      if (c == '\'' || c == '"' || c == '`') {
        quote = c;
        i++;
        continue;
      }
      if (is_space(c) || is_word_delim(c))
        break;
      i++;
    }
    out.push_back({start, i});
  }
  return out;
}

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string single_quote(std::string_view s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'')
      r += "'\\''";
    else
      r += c;
  }
  r += '\'';
  return r;
}

// The result of one reference, or the message of its failure.
struct expansion {
  std::string text;
  std::string error;
  bool print_only = false;
};

// Quotes the reference as typed, as in "!foo: event not found", so callers pass an end that
// already covers the part at fault.
std::string error_text(std::string_view s, std::size_t start, std::size_t end,
                       const char *what) {
  return std::string(s.substr(start, end - start)) + ": " + what;
}

// Reads one s/old/new/ with its delimiter at s[i]; i ends after it.
bool parse_substitution(std::string_view s, std::size_t &i, std::string &old_text,
                        std::string &new_text, bool &has_old) {
  if (i >= s.size())
    return false;
  char delim = s[i++];
  old_text.clear();
  new_text.clear();
  while (i < s.size() && s[i] != delim) {
    // The backslash is dropped at once because the old text is searched for literally.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == delim)
      i++;
    old_text += s[i++];
  }
  has_old = !old_text.empty();
  // The later delimiters are optional: "s/old" leaves the new text empty, which deletes the match.
  if (i >= s.size())
    return true;
  i++;
  while (i < s.size() && s[i] != delim) {
    // The backslash is kept because replacement() removes it later; without it "\&" would become a
    // bare '&' and insert the old text.
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == delim || s[i + 1] == '&')) {
      new_text += '\\';
      new_text += s[i + 1];
      i += 2;
      continue;
    }
    new_text += s[i++];
  }
  if (i < s.size())
    i++;
  return true;
}

// The replacement text: '&' stands for the old text, "\&" for '&' and "\d" for the delimiter.
std::string replacement(const std::string &repl, const std::string &old_text) {
  std::string r;
  for (std::size_t i = 0; i < repl.size(); i++) {
    // With the old text "ab", "x&\&" becomes "xab&". A backslash at the very end has nothing to
    // escape and is copied.
    if (repl[i] == '\\' && i + 1 < repl.size()) {
      r += repl[++i];
    } else if (repl[i] == '&') {
      r += old_text;
    } else {
      r += repl[i];
    }
  }
  return r;
}

// Leaves text untouched and returns false when nothing matches. The search resumes after the match
// in the source, not in the result, so a global change of "a" to "aa" turns "aa" into "aaaa" and
// ends.
bool substitute(std::string &text, const std::string &old_text, const std::string &new_text,
                bool global) {
  std::string repl = replacement(new_text, old_text);
  std::size_t at = text.find(old_text);
  if (at == std::string::npos)
    return false;
  std::string r;
  std::size_t from = 0;
  while (at != std::string::npos) {
    r.append(text, from, at - from);
    r += repl;
    from = at + old_text.size();
    if (!global)
      break;
    // An empty old text would match at the same place forever, so it is replaced only once.
    at = old_text.empty() ? std::string::npos : text.find(old_text, from);
  }
  r.append(text, from, std::string::npos);
  text = std::move(r);
  return true;
}

// The entry an event designator at s[i] (after the event character) refers to.
struct event_result {
  const hist_entry *entry = nullptr;
  std::string current; // the text of !#
  bool is_current = false;
};

// Expands the reference starting at s[start] (the event character); so_far is the line
// expanded up to it (for !#). i ends after the reference.
expansion expand_reference(std::string_view s, std::size_t start, std::size_t &i,
                           const std::string &so_far, bool in_double) {
  expansion out;
  const auto &list = history_list();
  i = start + 1;
  event_result ev;
  char c = i < s.size() ? s[i] : '\0';
  auto newest = [&]() -> const hist_entry * {
    return list.empty() ? nullptr : list.back().get();
  };
  if (c == history_expansion_char) {
    i++;
    ev.entry = newest();
  } else if (c == '#') {
    i++;
    ev.is_current = true;
    ev.current = so_far;
  } else if (std::isdigit(static_cast<unsigned char>(c)) ||
             (c == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
    bool neg = c == '-';
    if (neg)
      i++;
    long n = 0;
    // Accumulation stops once n reaches 100000000, so n is at most 999999999 and fits a 32-bit
    // long. The next loop skips the remaining digits.
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && n < 100000000)
      n = n * 10 + (s[i++] - '0');
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
      i++;
    // With 10 entries, !-1 is index 9; with a history_base of 5, !7 is index 2. An index out of
    // range, as from !-0, leaves the entry null and is reported below.
    long idx = neg ? static_cast<long>(list.size()) - n : n - history_base;
    if (idx >= 0 && idx < static_cast<long>(list.size()))
      ev.entry = list[static_cast<std::size_t>(idx)].get();
  } else if (c == '?') {
    i++;
    std::size_t b = i;
    while (i < s.size() && s[i] != '?' && s[i] != '\n')
      i++;
    std::string str(s.substr(b, i - b));
    if (i < s.size() && s[i] == '?')
      i++;
    if (str.empty())
      str = search_string;
    if (!str.empty()) {
      search_string = str;
      for (std::size_t k = list.size(); k-- > 0;) {
        std::size_t at = list[k]->line.find(str);
        if (at != std::string::npos) {
          ev.entry = list[k].get();
          search_match_word.clear();
          for (const token &t : tokenize(ev.entry->line))
            if (at >= t.start && at < t.end)
              search_match_word = ev.entry->line.substr(t.start, t.end - t.start);
          break;
        }
      }
    }
  } else if (c == ':' || c == '^' || c == '$' || c == '*' || c == '%') {
    // i stays on this character so that the designator code below reads it: !$ is the last word of
    // the newest entry.
    ev.entry = newest();
  } else {
    // A '$' or '*' is part of the prefix unless it is a listed delimiter, so the last word needs a
    // colon, as in !ls:$. The quote test keeps the closing quote of "!ls" out of the prefix.
    std::size_t b = i;
    while (i < s.size() && !is_space(s[i]) && s[i] != ':' &&
           history_search_delimiter_chars.find(s[i]) == std::string::npos &&
           !(in_double && s[i] == '"'))
      i++;
    std::string_view prefix = s.substr(b, i - b);
    for (std::size_t k = list.size(); k-- > 0;)
      if (list[k]->line.compare(0, prefix.size(), prefix) == 0) {
        ev.entry = list[k].get();
        break;
      }
  }
  if (ev.entry == nullptr && !ev.is_current) {
    out.error = error_text(s, start, i, "event not found");
    return out;
  }
  std::string line = ev.is_current ? ev.current : ev.entry->line;

  // Word designators.
  std::string text = line;
  if (i < s.size()) {
    std::size_t j = i;
    // The colon is optional before ^ $ * % and -, but required before a number, so !!2 is the
    // newest entry followed by a literal 2. A colon before something else is left to the
    // modifiers.
    if (s[j] == ':' && j + 1 < s.size() && std::strchr("0123456789^$*%-", s[j + 1]) &&
        s[j + 1] != '\0')
      j++;
    else if (!std::strchr("^$*%-", s[j]) || s[j] == '\0')
      j = std::string_view::npos;
    if (j != std::string_view::npos) {
      std::vector<token> words = tokenize(line);
      long last_index = static_cast<long>(words.size()) - 1;
      long first = -1, last = -1;
      bool bad = false, empty_ok = false;
      auto read_num = [&](std::size_t &k) {
        long n = 0;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])) && n < 100000000)
          n = n * 10 + (s[k++] - '0');
        return n;
      };
      // % takes its word from the last successful string search, whichever event was selected
      // here.
      if (s[j] == '%') {
        j++;
        text = search_match_word;
        if (search_match_word.empty())
          bad = true;
        i = j;
      } else {
        if (s[j] == '^') {
          first = 1;
          j++;
        } else if (s[j] == '$') {
          first = last_index;
          j++;
        } else if (s[j] == '*') {
          first = 1;
          last = last_index;
          empty_ok = true;
          j++;
        } else if (std::isdigit(static_cast<unsigned char>(s[j]))) {
          first = read_num(j);
        } else if (s[j] == '-') {
          // j stays on the '-', so the range code below reads the designator as "0-".
          first = 0;
        }
        if (!empty_ok) {
          if (j < s.size() && s[j] == '*') {
            last = last_index;
            empty_ok = true;
            j++;
          } else if (j < s.size() && s[j] == '-') {
            // An open end stops one word short of the last: for "echo a b c", 1- gives "a b" while
            // 1-$ gives "a b c".
            j++;
            if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
              last = read_num(j);
            else if (j < s.size() && s[j] == '$') {
              last = last_index;
              j++;
            } else if (j < s.size() && s[j] == '^') {
              last = 1;
              j++;
            } else
              last = last_index - 1;
          } else {
            last = first;
          }
        }
        // Moved before the range is checked, so that the error message includes the designator.
        i = j;
        // A starred range may be empty if it starts just past the last word. For the entry "ls"
        // last_index is 0, so !* starts at 1 and gives empty text, while !!:2* is rejected. Other
        // ranges must lie wholly within the line.
        if (empty_ok)
          bad = first > last_index + 1;
        else
          bad = first < 0 || last < first || last > last_index;
        if (!bad) {
          text.clear();
          for (long w = first; w <= last && w <= last_index; w++) {
            const token &t = words[static_cast<std::size_t>(w)];
            if (w > first)
              text += ' ';
            text.append(line, t.start, t.end - t.start);
          }
        }
      }
      if (bad) {
        out.error = error_text(s, start, i, "bad word specifier");
        return out;
      }
    }
  }

  // Modifiers.
  while (i + 1 < s.size() && s[i] == ':') {
    std::size_t m = i + 1;
    char mod = s[m];
    bool global = false, per_word = false;
    // g, a and G count only directly before s or &; elsewhere they reach the default case as
    // unknown letters. G changes the first match in each word, g and a each match in the whole
    // text.
    if ((mod == 'g' || mod == 'a' || mod == 'G') && m + 1 < s.size() &&
        (s[m + 1] == 's' || s[m + 1] == '&')) {
      global = mod != 'G';
      per_word = mod == 'G';
      mod = s[++m];
    }
    switch (mod) {
    case 'h': {
      // A slash at the start is kept, so "/etc" becomes "/" while "/usr/lib" becomes "/usr".
      std::size_t slash = text.rfind('/');
      if (slash != std::string::npos)
        text.erase(slash == 0 ? 1 : slash);
      i = m + 1;
      break;
    }
    case 't': {
      std::size_t slash = text.rfind('/');
      if (slash != std::string::npos)
        text.erase(0, slash + 1);
      i = m + 1;
      break;
    }
    case 'r': {
      // The dot must come after the last slash, so "a.d/x" has no suffix and stays whole.
      std::size_t dot = text.rfind('.');
      std::size_t slash = text.rfind('/');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(dot);
      i = m + 1;
      break;
    }
    case 'e': {
      // Keeps the dot with the suffix: "x.tar.gz" gives ".gz". Text without a suffix is left
      // whole.
      std::size_t dot = text.rfind('.');
      std::size_t slash = text.rfind('/');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(0, dot);
      i = m + 1;
      break;
    }
    case 'p':
      out.print_only = true;
      i = m + 1;
      break;
    case 'q':
      text = single_quote(text);
      i = m + 1;
      break;
    case 'x': {
      // Splits at white space without regard to quotes, unlike tokenize: a "b c" becomes 'a' '"b'
      // 'c"'.
      std::string r;
      std::size_t k = 0;
      while (k < text.size()) {
        while (k < text.size() && is_space(text[k]))
          k++;
        std::size_t b = k;
        while (k < text.size() && !is_space(text[k]))
          k++;
        if (k > b) {
          if (!r.empty())
            r += ' ';
          r += single_quote(std::string_view(text).substr(b, k - b));
        }
      }
      text = std::move(r);
      i = m + 1;
      break;
    }
    case 's':
    case '&': {
      std::size_t k = m + 1;
      if (mod == 's') {
        std::string o, n;
        bool has_old = false;
        if (!parse_substitution(s, k, o, n, has_old)) {
          out.error = error_text(s, start, k, "substitution failed");
          return out;
        }
        // An empty old text stands for that of the last substitution or, before there has been
        // one, for the last !?string? text.
        if (!has_old) {
          if (have_subst)
            o = subst_old;
          else if (!search_string.empty())
            o = search_string;
          else {
            out.error = error_text(s, start, k, "no previous substitution");
            return out;
          }
        }
        // Stored before it is tried, so a later :& can repeat a substitution that fails here.
        subst_old = o;
        subst_new = n;
        have_subst = true;
      } else if (!have_subst) {
        out.error = error_text(s, start, k, "no previous substitution");
        return out;
      }
      bool done;
      if (per_word) {
        std::vector<token> words = tokenize(text);
        std::string r;
        std::size_t from = 0;
        done = false;
        for (const token &t : words) {
          r.append(text, from, t.start - from);
          std::string w = text.substr(t.start, t.end - t.start);
          // substitute() stands left of the || so that it still runs for the words after the first
          // match.
          done = substitute(w, subst_old, subst_new, false) || done;
          r += w;
          from = t.end;
        }
        r.append(text, from, std::string::npos);
        text = std::move(r);
      } else {
        done = substitute(text, subst_old, subst_new, global);
      }
      if (!done) {
        out.error = error_text(s, start, k, "substitution failed");
        return out;
      }
      i = k;
      break;
    }
    default:
      // An unknown letter is an error, but another character ends the reference with i still on
      // the colon, so "!!:/x" keeps its ":/x".
      if (std::isalpha(static_cast<unsigned char>(mod))) {
        out.error = error_text(s, start, m + 1, "unrecognized history modifier");
        return out;
      }
      out.text = text;
      return out;
    }
  }
  out.text = std::move(text);
  return out;
}

} // namespace

std::vector<std::string> history_tokenize(std::string_view line) {
  std::vector<std::string> out;
  for (const token &t : tokenize(line))
    out.emplace_back(line.substr(t.start, t.end - t.start));
  return out;
}

std::optional<std::string> history_arg_extract(int first, int last, std::string_view line) {
  std::vector<token> words = tokenize(line);
  int n = static_cast<int>(words.size());
  // A negative position means the last word: for "a b c", first 1 and last -1 give "b c".
  if (first < 0)
    first = n - 1;
  if (last < 0)
    last = n - 1;
  if (first > last || first >= n || last >= n)
    return std::nullopt;
  std::string r;
  for (int w = first; w <= last; w++) {
    if (w > first)
      r += ' ';
    r += line.substr(words[static_cast<std::size_t>(w)].start,
                     words[static_cast<std::size_t>(w)].end - words[static_cast<std::size_t>(w)].start);
  }
  return r;
}

// Returns 0 if nothing was expanded, 1 if output holds the expanded line, 2 if a :p asked for
// printing only, and -1 if output holds an error message. line must not point into *output, which
// is cleared before line is read.
int history_expand(std::string_view line, std::string *output) {
  output->clear();
  if (history_expansion_char == '\0') {
    *output = line;
    return 0;
  }
  std::string quick;
  std::string_view s = line;
  // ^old^new^ at the start of the line stands for !!:s^old^new^.
  if (history_subst_char && !line.empty() && line[0] == history_subst_char) {
    quick = std::string(1, history_expansion_char) + history_expansion_char + ":s";
    // line still begins with the substitution character, which becomes the delimiter of s: "^a^b"
    // turns into "!!:s^a^b".
    quick.append(line);
    s = quick;
  }
  std::string result;
  result.reserve(s.size());
  bool expanded = false, print_only = false;
  bool in_single = false, in_double = false;
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (in_single) {
      if (c == '\'')
        in_single = false;
      result += c;
      i++;
      continue;
    }
    // Both characters are copied, so "\!" keeps its backslash and an escaped quote does not change
    // the quote state.
    if (c == '\\' && i + 1 < s.size()) {
      result += c;
      result += s[i + 1];
      i += 2;
      continue;
    }
    if (history_quotes_inhibit_expansion && c == '\'' && !in_double) {
      in_single = true;
      result += c;
      i++;
      continue;
    }
    if (c == '"')
      in_double = !in_double;
    // A comment starts only at the beginning of a word outside double quotes; the rest of the line
    // is then copied unexpanded.
    if (history_comment_char && c == history_comment_char && !in_double &&
        (i == 0 || is_blank(s[i - 1]) || s[i - 1] == '\n') && quick.empty()) {
      result.append(s.substr(i));
      break;
    }
    if (c == history_expansion_char) {
      char next = i + 1 < s.size() ? s[i + 1] : '\0';
      if (next == '\0' || history_no_expand_chars.find(next) != std::string::npos ||
          (in_double && next == '"') ||
          (history_inhibit_expansion_function && history_inhibit_expansion_function(s, static_cast<int>(i)))) {
        result += c;
        i++;
        continue;
      }
      std::size_t end;
      // result is the line expanded so far, which is what !# inserts: "echo a !#" gives "echo a
      // echo a ".
      expansion e = expand_reference(s, i, end, result, in_double);
      if (!e.error.empty()) {
        *output = e.error;
        return -1;
      }
      result += e.text;
      // A single :p makes the whole line print-only.
      print_only = print_only || e.print_only;
      expanded = true;
      i = end;
      continue;
    }
    result += c;
    i++;
  }
  if (!expanded) {
    *output = line;
    return 0;
  }
  *output = std::move(result);
  return print_only ? 2 : 1;
}
