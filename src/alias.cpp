// Aliases: the alias table, definition, lookup, removal, listing, and the whole-line expansion
// used by the line editor's alias-expansion commands.
#include "alias.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "input.h"
#include "pcomplete.h"

// Keeps alias records in a hash table created on first need, and rewrites lines by replacing words
// found in it. Lookups go through find_alias, which treats a missing table as empty; changes to
// the set of names mark the alias completion list dirty. alias_expand alternates between skipws,
// which passes over text to be copied unchanged, and rd_token, which measures the next word.
// skipws and alias_expand share the command_word counter, so a line's words must be taken strictly
// from left to right.
std::unique_ptr<hash_table<std::unique_ptr<alias>>> aliases;
int expand_aliases = 0;

namespace {

constexpr int ALIAS_HASH_BUCKETS = 16;

// A value such as "sudo " lets the word after the alias be expanded as well. The empty test comes
// first because back() needs at least one character.
bool ends_in_blank(std::string_view value) {
  return !value.empty() && (value.back() == ' ' || value.back() == '\t');
}

} // namespace

void initialize_aliases() {
  if (!aliases)
    aliases = hash_create<std::unique_ptr<alias>>(ALIAS_HASH_BUCKETS);
}

// The table keeps ownership of the result. A redefinition changes the record in place, so the
// pointer stays good until the alias is removed.
alias *find_alias(std::string_view name) {
  if (!aliases)
    return nullptr;
  hash_entry<std::unique_ptr<alias>> *e = hash_search(name, aliases.get(), 0);
  return e ? e->data.get() : nullptr;
}

const std::string *get_alias_value(std::string_view name) {
  alias *ap = find_alias(name);
  return ap ? &ap->value : nullptr;
}

std::optional<std::string> alias_expand_word(std::string_view name) {
  alias *ap = find_alias(name);
  if (!ap)
    return std::nullopt;
  return ap->value;
}

void add_alias(std::string_view name, std::string_view value) {
  alias *temp = nullptr;
  if (!aliases)
    initialize_aliases();
  else
    temp = find_alias(name);

  // A redefinition leaves the set of names as it was, so the completion list is not marked dirty.
  if (temp) {
    temp->value = value;
    // Drop the old bit first, so that going from "ls " to "ls" turns it off; the other flag bits
    // survive.
    temp->flags &= ~AF_EXPAND_NEXT;
    if (ends_in_blank(value))
      temp->flags |= AF_EXPAND_NEXT;
    return;
  }
  auto ap = std::make_unique<alias>();
  ap->name = name;
  ap->value = value;
  ap->flags = ends_in_blank(value) ? AF_EXPAND_NEXT : 0;
  // The search can be skipped because the name was just looked up without success, or the table is
  // brand new.
  hash_insert(std::string(name), aliases.get(), HASH_SKIP_SEARCH)->data = std::move(ap);
  set_itemlist_dirty(&it_aliases);
}

// Returns how many aliases are left, which may be 0, or -1 when the name had none.
int remove_alias(std::string_view name) {
  if (!aliases)
    return -1;
  std::unique_ptr<hash_entry<std::unique_ptr<alias>>> e = hash_remove(name, aliases.get(), 0);
  if (!e)
    return -1;
  // Its text may still be being read (an alias that unaliases itself).
  clear_string_list_expander(e->data.get());
  e.reset();
  set_itemlist_dirty(&it_aliases);
  return aliases->entry_count;
}

void delete_all_aliases() {
  if (!aliases)
    return;
  hash_flush(aliases.get(),
             [](std::unique_ptr<alias> &ap) { clear_string_list_expander(ap.get()); });
  aliases.reset();
  set_itemlist_dirty(&it_aliases);
}

std::vector<alias *> all_aliases() {
  std::vector<alias *> list;
  if (!aliases)
    return list;
  list.reserve(static_cast<std::size_t>(aliases->entry_count));
  hash_walk(aliases.get(), [&list](hash_entry<std::unique_ptr<alias>> *e) {
    list.push_back(e->data.get());
    return 0;
  });
  std::sort(list.begin(), list.end(), [](const alias *a, const alias *b) {
    // First bytes compare as signed chars, the rest as strcmp does.
    auto fa = static_cast<signed char>(a->name.empty() ? 0 : a->name[0]);
    auto fb = static_cast<signed char>(b->name.empty() ? 0 : b->name[0]);
    if (fa != fb)
      return fa < fb;
    return std::strcmp(a->name.c_str(), b->name.c_str()) < 0;
  });
  return list;
}

// ---------------------------------------------------------------------------------------
// Whole-line expansion.

namespace {

// Non-zero while the next word stands in command position.
int command_word;

bool command_separator(char c) {
  return c == '\r' || c == '\n' || c == ';' || c == '|' || c == '&' || c == '(';
}

// A closing parenthesis ends a word here but is not a command_separator, so the word after it
// gains no command position.
bool token_char(char c) {
  return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';' || c == '|' || c == '&' ||
           c == '(' || c == ')');
}

bool letter(std::string_view s, std::size_t i) {
  return i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]));
}

// The index of the quote that closes the one at start, or the end of the string.
std::size_t skipquotes(std::string_view s, std::size_t start) {
  char delimiter = s[start];
  std::size_t i = start + 1;
  while (i < s.size()) {
    if (s[i] == '\\') {
      i += 2;
      continue;
    }
    if (s[i] == delimiter)
      return i;
    i++;
  }
  return s.size();
}

// The start of the next word to consider; quoted text, escaped characters and separators are
// skipped and copied unchanged by the caller.
std::size_t skipws(std::string_view s, std::size_t start) {
  bool pass_next = false;
  bool quoted_word = false;
  std::size_t i = start;
  for (; i < s.size(); i++) {
    if (pass_next) {
      pass_next = false;
      continue;
    }
    char c = s[i];
    if (c == ' ' || c == '\t') {
      quoted_word = false;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= s.size())
        break;
      // In \ls the rest of the word must be skipped too, or "ls" would be looked up as an alias.
      // Before a non-letter, as in \;, just that one character is passed over and does not count
      // as a separator.
      if (letter(s, i + 1))
        quoted_word = true;
      else
        pass_next = true;
      continue;
    }
    if (c == '\'' || c == '"') {
      i = skipquotes(s, i);
      if (i >= s.size())
        break;
      if (letter(s, i + 1))
        quoted_word = true;
      continue;
    }
    if (quoted_word)
      continue;
    if (command_separator(c)) {
      command_word++;
      continue;
    }
    break;
  }
  return i;
}

// The index just past the word that starts at start.
std::size_t rd_token(std::string_view s, std::size_t start) {
  std::size_t i = start;
  while (i < s.size() && token_char(s[i])) {
    if (s[i] == '\\') {
      if (i + 1 >= s.size())
        return s.size();
      i += 2;
      continue;
    }
    if (s[i] == '\'' || s[i] == '"') {
      i = skipquotes(s, i);
      if (i >= s.size())
        return s.size();
    }
    i++;
  }
  return i;
}

} // namespace

std::string alias_expand(std::string_view string) {
  std::string line;
  line.reserve(string.size() + 1);
  // The line opens in command position. In `ls | wc`, "ls" uses that up, then skipws meets the bar
  // and raises the counter again for "wc".
  command_word = 1;
  bool expand_next = false;
  std::size_t i = 0;
  for (;;) {
    std::size_t start = i;
    i = skipws(string, start);
    if (start == i && i >= string.size())
      return line;
    line.append(string.substr(start, i - start));

    bool command_position =
        command_word != 0 || (i < string.size() && command_separator(string[i]));
    bool expand_this = command_position || expand_next;
    expand_next = false;

    std::size_t end = rd_token(string, i);
    // rd_token does not move on a character such as ")"; taking it as a one-character word keeps
    // the loop advancing.
    if (end == i && i < string.size())
      end = i + 1;
    std::string_view word = string.substr(i, end - i);
    i = end;

    alias *ap = nullptr;
    if (!word.empty() && expand_this && word.find('\\') == std::string_view::npos)
      ap = find_alias(word);
    if (ap) {
      line.append(ap->value);
      // This lasts for one word, since the flag is cleared each time round. The inserted value
      // itself is not scanned again.
      if (ends_in_blank(ap->value))
        expand_next = true;
    } else {
      line.append(word);
    }
    command_word = 0;
  }
}
