// Indexed arrays: the sparse element list, its lookup cache, and the conversions of whole
// arrays to words, strings and the compound-assignment text that reads back.
#include "array.h"
#include "list.h"

#include <utility>

#include "command.h"
#include "lib/sh/casemod.h"
#include "lib/sh/itos.h"
#include "lib/sh/shquote.h"
#include "make_cmd.h"
#include "subst.h"

namespace {

// Counting loops touch ascending indices of one array; remembering the last element
// found lets them start there instead of at the first element.
array *lastarray = nullptr;
// Borrowed from the list of lastarray, never owned. Code that frees or detaches this element must
// move or clear the pair first, or the next search would start from a dead element.
array_element *lastref = nullptr;

void set_lastref(array *a, array_element *e) {
  lastarray = a;
  lastref = e;
}

void invalidate_lastref() {
  lastarray = nullptr;
  lastref = nullptr;
}

// Leaves the cache alone when it belongs to another array, so flushing a temporary copy does not
// slow a loop over the original.
void unset_lastref_if(const array *a) {
  if (lastarray == a)
    invalidate_lastref();
}

// Searches walk forward, so the cached element helps just when it is not past i: with index 500
// cached, 501 starts there but 499 starts at the first element. For an empty array the result is
// the sentinel.
array_element *search_start(array *a, int64_t i) {
  if (lastarray == a && lastref != nullptr && i >= lastref->index)
    return lastref;
  return a->head->next;
}

// Elements given back one at a time, kept with the room of their values: a function call pushes
// an element onto each call-stack array and its return drops it again, so the next call's
// elements take these instead of allocating element and text anew. Newest last.
// Under AddressSanitizer none is kept, so that a use after release is still caught there.
#ifndef __SANITIZE_ADDRESS__
constexpr int SPARE_ELEMENTS = 4;
// Beyond this much room a kept element's value is released.
constexpr std::size_t SPARE_VALUE_ROOM = 256;
// Slots below spare_count own their elements; what lies above is stale and must not be read.
array_element *spare_elements[SPARE_ELEMENTS];
int spare_count = 0;
#endif

// Takes the newest spare if there is one, otherwise allocates. The result is not linked anywhere.
// No value and an empty value are kept apart: the first leaves the optional empty, the second
// holds "".
array_element *new_element(int64_t index, std::optional<std::string_view> value) {
#ifndef __SANITIZE_ADDRESS__
  if (spare_count > 0) {
    array_element *e = spare_elements[--spare_count];
    e->index = index;
    if (!value)
      e->value.reset();
    else if (e->value)
      e->value->assign(*value);
    else
      e->value.emplace(*value);
    return e;
  }
#endif
  auto *e = new array_element;
  e->index = index;
  if (value)
    e->value.emplace(*value);
  return e;
}

// Keeps a lone detached element for new_element, or frees it.
void give_back_element(array_element *e) {
#ifndef __SANITIZE_ADDRESS__
  if (spare_count < SPARE_ELEMENTS) {
    // A large string is let go here, so a few parked elements cannot hold on to large buffers.
    if (e->value && e->value->capacity() > SPARE_VALUE_ROOM)
      e->value.reset();
    e->next = nullptr;
    e->prev = nullptr;
    spare_elements[spare_count++] = e;
    return;
  }
#endif
  delete e;
}

// Passing the sentinel as at appends to the list. The element count and max_index are not touched;
// the caller has to update them.
void link_before(array_element *at, array_element *e) {
  e->next = at;
  e->prev = at->prev;
  at->prev->next = e;
  at->prev = e;
}

// The view must not point into the element's own text, because emplace destroys the old string
// before it builds the new one.
void set_value(array_element *e, std::optional<std::string_view> v) {
  if (v)
    e->value.emplace(*v);
  else
    e->value.reset();
}

} // namespace

// A single element may be parked for reuse, while a longer chain is deleted piece by piece. The
// chain has to end in null, so elements still linked in an array's ring must not come here.
void array_element_chain_deleter::operator()(array_element *e) const {
  if (e != nullptr && e->next == nullptr) {
    give_back_element(e);
    return;
  }
  while (e != nullptr) {
    array_element *next = e->next;
    delete e;
    e = next;
  }
}

// The sentinel linked to itself is the empty ring, so linking and walking need no null cases.
array::array() : head(new array_element) {
  head->index = -1;
  head->next = head;
  head->prev = head;
}

// The flush must come first: it needs the sentinel to know where the ring ends, and it drops the
// lookup cache if that points here.
array::~array() {
  array_flush(this);
  delete head;
}

array_ptr array_create() { return std::make_unique<array>(); }

array *array_flush(array *a) {
  if (a == nullptr)
    return nullptr;
  unset_lastref_if(a);
  array_element *e = a->head->next;
  while (e != a->head) {
    array_element *next = e->next;
    delete e;
    e = next;
  }
  a->head->next = a->head;
  a->head->prev = a->head;
  a->max_index = -1;
  a->element_count = 0;
  return a;
}

void array_dispose(array_ptr a) { a.reset(); }

// Copies the range from s up to but not including e, keeping the original indices. Since the ring
// has no null end, e must be reachable from s before the walk passes the sentinel, unless it is
// the sentinel. An empty range gives an empty array with max_index -1.
array_ptr array_slice(const array *a, const array_element *s, const array_element *e) {
  auto n = array_create();
  n->kind = a->kind;
  int count = 0;
  int64_t last = -1;
  for (const array_element *p = s; p != e; p = p->next) {
    link_before(n->head, new_element(p->index, p->value));
    count++;
    last = p->index;
  }
  n->element_count = count;
  n->max_index = last;
  return n;
}

array_ptr array_copy(const array *a) {
  if (a == nullptr)
    return nullptr;
  auto n = array_slice(a, a->head->next, a->head);
  n->max_index = a->max_index;
  return n;
}

// A negative result from func stops the walk. The next link is read after the call, so func must
// not free the element it is given.
void array_walk(array *a, int (*func)(array_element *, void *), void *data) {
  if (a == nullptr || array_empty(a))
    return;
  for (array_element *e = a->head->next; e != a->head; e = e->next)
    if (func(e, data) < 0)
      return;
}

array_element_ptr array_create_element(int64_t index, std::optional<std::string_view> value) {
  return array_element_ptr(new_element(index, value));
}

void array_dispose_element(array_element_ptr e) { e.reset(); }

// Stores a copy of the value at i, replacing what is there, and returns 0, or -1 if nothing could
// be stored. Callers resolve negative subscripts beforehand.
int array_insert(array *a, int64_t i, std::optional<std::string_view> v) {
  if (a == nullptr)
    return -1;
  array_element *e = new_element(i, v);
  if (i > a->max_index) {
    // Appending is the common case (filling an array in order) and never searches.
    link_before(a->head, e);
    a->max_index = i;
    a->element_count++;
    set_lastref(a, e);
    return 0;
  }
  // With indices 0, 5 and 9, inserting 7 stops at 9 and links in front of it. max_index stays 9,
  // because larger indices were handled above.
  for (array_element *p = search_start(a, i); p != a->head; p = p->next) {
    if (p->index == i) {
      delete e;
      set_value(p, v);
      set_lastref(a, p);
      return 0;
    }
    if (p->index > i) {
      link_before(p, e);
      a->element_count++;
      set_lastref(a, e);
      return 0;
    }
  }
  // Nothing lies at or beyond i, as for a negative index on an empty array.
  delete e;
  unset_lastref_if(a);
  return -1;
}

// Unlinks the element and hands it to the caller, whose smart pointer frees it or parks it. Null
// means there was no such index.
array_element_ptr array_remove(array *a, int64_t i) {
  if (a == nullptr || array_empty(a))
    return nullptr;
  array_element *p = search_start(a, i);
  while (p != a->head && p->index < i)
    p = p->next;
  if (p == a->head || p->index != i)
    return nullptr;
  p->next->prev = p->prev;
  p->prev->next = p->next;
  a->element_count--;
  // When the sole element goes, the previous one is the sentinel, whose index of -1 is just what
  // an empty array's max_index must be.
  if (i == a->max_index)
    a->max_index = p->prev->index;
  // The cache moves to a neighbour that stays in the list, so unsetting indices in ascending order
  // does not restart from the front each time.
  if (p->next != a->head)
    set_lastref(a, p->next);
  else if (p->prev != a->head)
    set_lastref(a, p->prev);
  else
    unset_lastref_if(a);
  // With both links null the deleter sees a chain of one instead of following the ring.
  p->next = nullptr;
  p->prev = nullptr;
  return array_element_ptr(p);
}

// Null stands both for a missing index and for an element without a value. The pointer leads into
// the element, so it must not be kept across a change to it.
const std::string *array_reference(array *a, int64_t i) {
  if (a == nullptr || array_empty(a) || i > a->max_index)
    return nullptr;
  for (array_element *p = search_start(a, i); p != a->head && p->index <= i; p = p->next) {
    if (p->index == i) {
      set_lastref(a, p);
      return p->value ? &*p->value : nullptr;
    }
  }
  invalidate_lastref();
  return nullptr;
}

// Removes the first n elements and lowers the remaining indices by n: 0, 5, 9 shifted by one
// leaves 4 and 8. With non-negative indices to start with, none can drop below zero, as n smaller
// ones preceded it. Bit 0x1 in flags frees the removed run; otherwise it is returned as a chain.
array_element_ptr array_shift(array *a, int n, int flags) {
  if (a == nullptr || array_empty(a) || n <= 0)
    return nullptr;
  unset_lastref_if(a);
  array_element *first = a->head->next;
  array_element *p = first;
  int i = 0;
  while (i < n && p != a->head) {
    p = p->next;
    i++;
  }
  if (p != a->head) {
    // p is the first element that stays; cut the removed run off before it.
    p->prev->next = nullptr;
    a->head->next = p;
    p->prev = a->head;
    for (array_element *q = p; q != a->head; q = q->next)
      q->index -= n;
    a->element_count -= n;
    a->max_index = a->head->prev->index;
  } else {
    if (flags & 0x1) {
      array_flush(a);
      return nullptr;
    }
    // The last element pointed back to the sentinel; ending it in null turns the whole ring into a
    // chain that can be freed.
    a->head->prev->next = nullptr;
    a->head->next = a->head;
    a->head->prev = a->head;
    a->max_index = -1;
    a->element_count = 0;
  }
  array_element_ptr removed(first);
  if (flags & 0x1)
    return nullptr;
  return removed;
}

// Moves all existing elements up by n and, if v is given, puts it at index 0. Returns the
// resulting element count.
int array_rshift(array *a, int n, std::optional<std::string_view> v) {
  if (a == nullptr || (array_empty(a) && !v))
    return 0;
  if (n <= 0)
    return a->element_count;
  // Taken before the new element is linked, so that one keeps index 0. Indices 0 and 1 with n of 1
  // and a value become 0, 1 and 2.
  array_element *start = a->head->next;
  if (v) {
    array_element *e = new_element(0, v);
    link_before(a->head->next, e);
    a->element_count++;
    if (a->element_count == 1) {
      a->max_index = 0;
      return 1;
    }
  }
  for (array_element *p = start; p != a->head; p = p->next)
    p->index = index_add(p->index, n);
  a->max_index = a->head->prev->index;
  unset_lastref_if(a);
  return a->element_count;
}

array_element_ptr array_unshift_element(array *a) { return array_shift(a, 1, 0); }

int array_shift_element(array *a, std::optional<std::string_view> v) {
  return array_rshift(a, 1, v);
}

// An element stored without a value becomes an empty argument.
std::vector<std::string> array_to_argv(const array *a) {
  std::vector<std::string> v;
  if (a == nullptr || array_empty(a))
    return v;
  v.reserve(a->element_count);
  for (const array_element *p = a->head->next; p != a->head; p = p->next)
    v.push_back(p->value ? *p->value : std::string());
  return v;
}

// Joins the elements from start up to end; an empty range is null, not "". Elements without a
// value add no text.
std::optional<std::string> array_to_string_internal(const array_element *start,
                                                    const array_element *end, std::string_view sep,
                                                    int quoted) {
  if (start == end)
    return std::nullopt;
  std::string result;
  for (const array_element *p = start; p != end; p = p->next) {
    if (!p->value)
      continue;
    if (quoted)
      result += quote_string(*p->value);
    else
      result += *p->value;
    if (p->next != end)
      result += sep;
  }
  return result;
}

// A null array gives no result, while an existing but empty one gives an empty string.
std::optional<std::string> array_to_string(const array *a, std::string_view sep, int quoted) {
  if (a == nullptr)
    return std::nullopt;
  if (array_empty(a))
    return std::string();
  return array_to_string_internal(a->head->next, a->head, sep, quoted);
}

// Produces text such as ([0]="a" [5]="b"), with explicit indices so that gaps survive reading it
// back. An empty array gives null, for which the caller must print its own form.
std::optional<std::string> array_to_assign(const array *a, int quoted) {
  if (a == nullptr || array_empty(a))
    return std::nullopt;
  std::string result;
  result.reserve(128);
  result += '(';
  for (const array_element *p = a->head->next; p != a->head; p = p->next) {
    result += '[';
    result += itos(p->index);
    result += "]=";
    if (p->value)
      result += sh_double_quote(*p->value);
    if (p->next != a->head)
      result += ' ';
  }
  result += ')';
  if (quoted)
    return sh_single_quote(result);
  return result;
}

namespace {

// Rewrites the values in place and returns the same array. An empty array gives null, so the
// result cannot stand in for the argument.
template <class F> array *array_transform(array *a, F &&f) {
  if (a == nullptr || array_empty(a))
    return nullptr;
  for (array_element *p = a->head->next; p != a->head; p = p->next)
    if (p->value)
      p->value = f(*p->value);
  return a;
}

} // namespace

// What joins the values of an expansion over a whole array: exactly the first character of
// IFS (nothing when IFS is empty) when they are joined as for "$*", else the first character
// of IFS or a blank when quoted, and a blank otherwise.
std::string array_join_separator(bool star_join, bool quoted) {
  if (star_join)
    return ifs_firstchar(nullptr);
  if (quoted) {
    std::string sep = ifs_firstchar(nullptr);
    return sep.empty() ? std::string(" ") : sep;
  }
  return " ";
}

array *array_quote(array *a) { return array_transform(a, quote_string); }
array *array_quote_escapes(array *a) { return array_transform(a, quote_escapes); }
array *array_dequote(array *a) { return array_transform(a, dequote_string); }
array *array_dequote_escapes(array *a) { return array_transform(a, dequote_escapes); }

array *array_remove_quoted_nulls(array *a) {
  if (a == nullptr || array_empty(a))
    return nullptr;
  for (array_element *p = a->head->next; p != a->head; p = p->next)
    if (p->value)
      remove_quoted_nulls(*p->value);
  return a;
}

// An element stored without a value is listed as an empty word.
std::unique_ptr<word_list> array_to_word_list(const array *a) {
  if (a == nullptr || array_empty(a))
    return nullptr;
  // Each word is put in front and the list reversed once at the end, which avoids walking to the
  // tail for each element.
  std::unique_ptr<word_list> list;
  for (const array_element *p = a->head->next; p != a->head; p = p->next)
    list = make_word_list(make_bare_word(p->value ? std::string_view(*p->value) : ""),
                          std::move(list));
  return list_reverse(std::move(list));
}

std::unique_ptr<word_list> array_keys_to_word_list(const array *a) {
  if (a == nullptr || array_empty(a))
    return nullptr;
  std::unique_ptr<word_list> list;
  for (const array_element *p = a->head->next; p != a->head; p = p->next)
    list = make_word_list(make_bare_word(itos(p->index)), std::move(list));
  return list_reverse(std::move(list));
}

// Numbers the words from 0 and overwrites those indices. Elements beyond the list stay, so a
// caller wanting a full replacement must flush first.
array *array_assign_list(array *a, const word_list *list) {
  std::int64_t i = 0;
  for (const word_list *l = list; l; l = l->next.get(), i++)
    array_insert(a, i, l->word->text);
  return a;
}

array_ptr array_from_word_list(const word_list *list) {
  if (list == nullptr)
    return nullptr;
  array_ptr a = array_create();
  array_assign_list(a.get(), list);
  return a;
}

// start is compared with indices, but nelem counts elements: over 0, 5 and 9, a start of 1 and a
// count of 2 select 5 and 9.
std::optional<std::string> array_subrange(const array *a, std::int64_t start, std::int64_t nelem,
                                          int starsub, int quoted) {
  if (a == nullptr || array_empty(a) || start > a->max_index)
    return std::nullopt;
  const array_element *s = a->head->next;
  while (s != a->head && s->index < start)
    s = s->next;
  const array_element *e = s;
  for (std::int64_t i = 0; i < nelem && e != a->head; i++)
    e = e->next;
  if (nelem <= 0)
    e = s;
  // Quoting below rewrites values, so it must work on a copy of the range. An empty slice still
  // comes out as an empty string.
  array_ptr copy = array_slice(a, s, e);
  bool is_quoted = quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC);
  if (is_quoted)
    array_quote(copy.get());
  else
    array_quote_escapes(copy.get());
  if (starsub && is_quoted)
    array_remove_quoted_nulls(copy.get());
  return array_to_string(copy.get(), array_join_separator(starsub && is_quoted, is_quoted), 0);
}

namespace {

// The pattern operators work on a copy: the array itself never changes by an expansion.
template <class F> std::optional<std::string> array_expand_each(const array *a, int mflags, F &&f) {
  if (a == nullptr || array_empty(a))
    return std::nullopt;
  array_ptr copy = array_copy(a);
  // An element without a value is passed to f as empty text and has a value afterwards, so it
  // takes part in the join.
  for (array_element *p = copy->head->next; p != copy->head; p = p->next)
    p->value = f(p->value ? std::string_view(*p->value) : std::string_view());
  // Quoting follows the operator, so that patterns match the raw text and not the quoting marks.
  if (mflags & MF_QUOTED)
    array_quote(copy.get());
  else
    array_quote_escapes(copy.get());
  bool star = mflags & MF_STAR_JOIN;
  if (star)
    array_remove_quoted_nulls(copy.get());
  return array_to_string(copy.get(), array_join_separator(star, mflags & MF_QUOTED), 0);
}

} // namespace

std::optional<std::string> array_patsub(const array *a, std::string_view pat, std::string_view rep,
                                        int mflags) {
  return array_expand_each(a, mflags,
                           [&](std::string_view v) { return pat_subst(v, pat, rep, mflags); });
}

// Here mflags governs just the quoting and joining; the case change itself depends on pat and
// modop.
std::optional<std::string> array_modcase(const array *a, std::optional<std::string_view> pat,
                                         int modop, int mflags) {
  return array_expand_each(a, mflags,
                           [&](std::string_view v) { return sh_modcase(v, pat, modop); });
}
