// Associative arrays: the array semantics over the generic hash table, and the conversions
// to words, joined strings and the compound-assignment text that reads back.
#include "assoc.h"

#include <utility>

#include "array.h"
#include "command.h"
#include "lib/sh/casemod.h"
#include "lib/sh/shquote.h"
#include "list.h"
#include "make_cmd.h"
#include "subst.h"

namespace {

using assoc_entry = hash_entry<std::optional<std::string>>;

// Rewrites each stored value in place with f's result. Keys stay as they are, and entries without
// text are skipped, so they do not turn into empty strings. The result is h itself, not a copy, or
// null when there is no table or nothing in it, so a null return does not by itself mean failure.
template <class F> assoc_table *assoc_transform(assoc_table *h, F &&f) {
  if (h == nullptr || h->entry_count == 0)
    return nullptr;
  hash_walk(h, [&](assoc_entry *e) {
    if (e->data)
      e->data = f(*e->data);
    return 0;
  });
  return h;
}

} // namespace

int assoc_insert(assoc_table *h, std::string key, std::optional<std::string_view> value) {
  if (h == nullptr)
    return -1;
  // An existing key yields its current entry, so the assignment below must cover both cases:
  // without the reset, storing "no value" would leave the old text in place.
  assoc_entry *e = hash_insert(std::move(key), h, 0);
  if (value)
    e->data.emplace(*value);
  else
    e->data.reset();
  return 0;
}

std::optional<std::string> assoc_replace(assoc_table *h, std::string key,
                                         std::optional<std::string_view> value) {
  if (h == nullptr)
    return std::nullopt;
  assoc_entry *e = hash_insert(std::move(key), h, 0);
  // The old text has to be taken out before the entry is overwritten. A moved-from optional still
  // counts as holding a value, so the reset below is needed when no new value is given. Callers
  // get nullopt both for a new key and for one stored without text.
  std::optional<std::string> old = std::move(e->data);
  if (value)
    e->data.emplace(*value);
  else
    e->data.reset();
  return old;
}

void assoc_remove(assoc_table *h, std::string_view key) { hash_remove(key, h, 0); }

// Null means either that the key is absent or that its entry has no text. Otherwise the pointer
// refers to the string inside the table, so it must not be used after that entry is changed or
// removed.
const std::string *assoc_reference(assoc_table *h, std::string_view key) {
  assoc_entry *e = hash_search(key, h, 0);
  return (e && e->data) ? &*e->data : nullptr;
}

void assoc_flush(assoc_table *h) { hash_flush(h); }

void assoc_dispose(assoc_ptr h) { h.reset(); }

assoc_table *assoc_quote(assoc_table *h) { return assoc_transform(h, quote_string); }
assoc_table *assoc_quote_escapes(assoc_table *h) { return assoc_transform(h, quote_escapes); }
assoc_table *assoc_dequote(assoc_table *h) { return assoc_transform(h, dequote_string); }
assoc_table *assoc_dequote_escapes(assoc_table *h) { return assoc_transform(h, dequote_escapes); }

assoc_table *assoc_remove_quoted_nulls(assoc_table *h) {
  if (h == nullptr || h->entry_count == 0)
    return nullptr;
  hash_walk(h, [](assoc_entry *e) {
    if (e->data)
      remove_quoted_nulls(*e->data);
    return 0;
  });
  return h;
}

// A value stored without text is listed as an empty word.
std::unique_ptr<word_list> assoc_to_word_list_internal(assoc_table *h, int which) {
  if (h == nullptr || h->entry_count == 0)
    return nullptr;
  std::unique_ptr<word_list> list;
  hash_walk(h, [&](const assoc_entry *e) {
    std::string_view text = which ? std::string_view(e->key)
                                  : (e->data ? std::string_view(*e->data) : std::string_view());
    // Each word is put at the front, which avoids walking to the tail but builds the list
    // backwards; the reversal at the end restores table order.
    list = make_word_list(make_bare_word(text), std::move(list));
    return 0;
  });
  return list_reverse(std::move(list));
}

std::unique_ptr<word_list> assoc_to_word_list(assoc_table *h) {
  return assoc_to_word_list_internal(h, 0);
}

std::unique_ptr<word_list> assoc_keys_to_word_list(assoc_table *h) {
  return assoc_to_word_list_internal(h, 1);
}

// An empty table gives an empty string here, while a null one gives nullopt.
std::optional<std::string> assoc_to_string(assoc_table *h, std::string_view sep, int quoted) {
  if (h == nullptr)
    return std::nullopt;
  std::string result;
  bool first = true;
  hash_walk(h, [&](const assoc_entry *e) {
    if (!e->data)
      return 0;
    // A flag is used instead of testing whether result is empty, because the first value may
    // itself be empty: "" and "b" joined with "," must give ",b".
    if (!first)
      result += sep;
    result += quoted ? quote_string(*e->data) : *e->data;
    first = false;
    return 0;
  });
  return result;
}

// Key k with value v gives ([k]="v" ), with a space after every element, the last included. An
// entry without text is written as [k]= with nothing after it.
std::optional<std::string> assoc_to_assign(assoc_table *h, int quoted) {
  if (h == nullptr || h->entry_count == 0)
    return std::nullopt;
  std::string result;
  result.reserve(128);
  result += '(';
  hash_walk(h, [&](const assoc_entry *e) {
    result += '[';
    result += sh_contains_shell_metas(e->key) ? sh_double_quote(e->key) : e->key;
    result += "]=";
    if (e->data)
      result += sh_double_quote(*e->data);
    result += ' ';
    return 0;
  });
  result += ')';
  if (quoted)
    return sh_single_quote(result);
  return result;
}

// h must not be null. With values a, b, c, a start of 2 and nelem of 2, one value is skipped and b
// and c are taken.
std::optional<std::string> assoc_subrange(assoc_table *h, std::int64_t start, std::int64_t nelem,
                                          int starsub, int quoted) {
  if (h->entry_count == 0)
    return std::nullopt;
  std::unique_ptr<word_list> values = assoc_to_word_list(h);
  // Positions count from 1; 0 also selects the first value.
  std::int64_t skip = start > 0 ? start - 1 : 0;
  word_list *l = values.get();
  for (; l && skip > 0; skip--)
    l = l->next.get();
  if (l == nullptr)
    return std::nullopt;
  std::unique_ptr<word_list> taken;
  for (std::int64_t n = 0; l && n < nelem; n++, l = l->next.get())
    taken = make_word_list(make_bare_word(l->word->text), std::move(taken));
  taken = list_reverse(std::move(taken));
  return string_list_pos_params(starsub ? '*' : '@', taken.get(), quoted);
}

namespace {

// The pattern operators work on a copy: the variable's own table never changes.
template <class F> std::optional<std::string> assoc_expand_each(assoc_table *h, int mflags, F &&f) {
  if (h == nullptr || h->entry_count == 0)
    return std::nullopt;
  assoc_ptr copy = hash_copy(h);
  hash_walk(copy.get(), [&](assoc_entry *e) {
    e->data = f(e->data ? std::string_view(*e->data) : std::string_view());
    return 0;
  });
  // Values are quoted before joining so that the separators stay unquoted; the final join
  // therefore passes 0, or the values would be quoted twice.
  if (mflags & MF_QUOTED)
    assoc_quote(copy.get());
  else
    assoc_quote_escapes(copy.get());
  bool star = mflags & MF_STAR_JOIN;
  if (star)
    assoc_remove_quoted_nulls(copy.get());
  return assoc_to_string(copy.get(), array_join_separator(star, mflags & MF_QUOTED), 0);
}

} // namespace

std::optional<std::string> assoc_patsub(assoc_table *h, std::string_view pat, std::string_view rep,
                                        int mflags) {
  return assoc_expand_each(h, mflags,
                           [&](std::string_view v) { return pat_subst(v, pat, rep, mflags); });
}

std::optional<std::string> assoc_modcase(assoc_table *h, std::optional<std::string_view> pat,
                                         int modop, int mflags) {
  return assoc_expand_each(h, mflags,
                           [&](std::string_view v) { return sh_modcase(v, pat, modop); });
}
