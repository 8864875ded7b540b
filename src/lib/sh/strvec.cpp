// String vectors and counted string lists.
#include "lib/sh/strvec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Works on two layers: plain vectors of strings, and a counted list that wraps such a vector and
// hands removal and sorting down to the vector functions. The list keeps its count beside the
// vector, so a change in the number of strings has to update both. Functions that may replace the
// list take and return ownership through unique_ptr, while in-place edits such as sorting take a
// raw pointer and give it back, null included. Negative sizes count as zero.
string_vector strvec_create(int n) {
  return string_vector(n > 0 ? static_cast<std::size_t>(n) : 0);
}

string_vector strvec_mcreate(int n) { return strvec_create(n); }

void strvec_resize(string_vector &array, int nsize) {
  array.resize(nsize > 0 ? static_cast<std::size_t>(nsize) : 0);
}

void strvec_mresize(string_vector &array, int nsize) { strvec_resize(array, nsize); }

int strvec_len(const string_vector &array) { return static_cast<int>(array.size()); }

void strvec_flush(string_vector *array) {
  // Swapping with an empty temporary releases the storage at once; clear() would keep the
  // capacity.
  if (array)
    string_vector().swap(*array);
}

void strvec_dispose(string_vector *array) { strvec_flush(array); }

int strvec_remove(string_vector *array, std::string_view name) {
  if (array == nullptr)
    return 0;
  for (auto it = array->begin(); it != array->end(); ++it) {
    // A differing first character rules an entry out before the full comparison. The empty checks
    // keep both [0] reads in bounds and let an empty name match an empty entry.
    if (!it->empty() && !name.empty() && (*it)[0] != name[0])
      continue;
    if (*it == name) {
      array->erase(it);
      return 1;
    }
  }
  return 0;
}

string_vector strvec_copy(const string_vector &array) { return array; }

// strcoll stops at the first NUL, so text after an embedded NUL has no effect on the order.
int strvec_strcmp(const std::string &s1, const std::string &s2) {
  return std::strcoll(s1.c_str(), s2.c_str());
}

string_vector &strvec_sort(string_vector &array) {
  // The sort moves pointers instead of whole strings; it makes the same comparisons, so the
  // order comes out the same.
  std::vector<std::string *> order(array.size());
  for (std::size_t i = 0; i < array.size(); i++)
    order[i] = &array[i];
  // std::sort is not stable, so strings that collate as equal may come out in either order.
  std::sort(order.begin(), order.end(),
            [](const std::string *a, const std::string *b) { return strvec_strcmp(*a, *b) < 0; });
  string_vector sorted;
  sorted.reserve(array.size());
  // The pointers refer to elements of array, so array must not be resized or swapped until each
  // string has been moved out.
  for (std::string *s : order)
    sorted.push_back(std::move(*s));
  array.swap(sorted);
  return array;
}

std::unique_ptr<strlist> strlist_create(int n) {
  auto sl = std::make_unique<strlist>();
  if (n > 0) {
    sl->strings.reserve(static_cast<std::size_t>(n));
    sl->slots = n;
  }
  return sl;
}

std::unique_ptr<strlist> strlist_resize(std::unique_ptr<strlist> sl, int n) {
  if (!sl)
    return strlist_create(n);
  if (sl->slots >= n)
    return sl;
  sl->strings.reserve(static_cast<std::size_t>(n));
  sl->slots = n;
  return sl;
}

strlist *strlist_flush(strlist *sl) {
  if (sl) {
    // clear() leaves the vector's capacity alone, so slots keeps its value and the list can be
    // refilled.
    sl->strings.clear();
    sl->used = 0;
  }
  return sl;
}

void strlist_dispose(std::unique_ptr<strlist> sl) { sl.reset(); }

int strlist_remove(strlist *sl, std::string_view s) {
  if (sl == nullptr || sl->used == 0)
    return 0;
  int r = strvec_remove(&sl->strings, s);
  if (r)
    sl->used--;
  return r;
}

std::unique_ptr<strlist> strlist_copy(const strlist *sl) {
  if (sl == nullptr)
    return nullptr;
  auto copy = strlist_create(sl->slots);
  copy->strings = sl->strings;
  copy->used = sl->used;
  return copy;
}

std::unique_ptr<strlist> strlist_merge(const strlist *m1, const strlist *m2) {
  int l1 = m1 ? m1->used : 0;
  int l2 = m2 ? m2->used : 0;
  // One slot more than the strings need: lists of 2 and 3 give 6 slots with used at 5.
  auto sl = strlist_create(l1 + l2 + 1);
  if (m1)
    sl->strings.insert(sl->strings.end(), m1->strings.begin(), m1->strings.end());
  if (m2)
    sl->strings.insert(sl->strings.end(), m2->strings.begin(), m2->strings.end());
  sl->used = l1 + l2;
  return sl;
}

std::unique_ptr<strlist> strlist_append(std::unique_ptr<strlist> sl, const strlist *m2) {
  if (!sl)
    return strlist_copy(m2);
  if (m2 == nullptr || m2->used == 0)
    return sl;
  // The size is read before the list is handed over.
  int size = sl->used + m2->used + 1;
  // Grows only when slots falls short: 3 used plus 2 new ask for 6, so a list of 8 slots stays as
  // it is.
  sl = strlist_resize(std::move(sl), size);
  sl->strings.insert(sl->strings.end(), m2->strings.begin(), m2->strings.end());
  sl->used += m2->used;
  return sl;
}

strlist *strlist_prefix_suffix(strlist *sl, std::string_view prefix, std::string_view suffix) {
  if (sl == nullptr || sl->used == 0 || (prefix.empty() && suffix.empty()))
    return sl;
  for (std::string &s : sl->strings) {
    std::string t;
    t.reserve(prefix.size() + s.size() + suffix.size());
    t.append(prefix).append(s).append(suffix);
    s = std::move(t);
  }
  return sl;
}

strlist *strlist_print(strlist *sl, std::string_view prefix) {
  if (sl == nullptr)
    return sl;
  for (const std::string &s : sl->strings) {
    std::fwrite(prefix.data(), 1, prefix.size(), stdout);
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
  }
  return sl;
}

strlist *strlist_walk(strlist *sl, int (*func)(const std::string &)) {
  if (sl == nullptr)
    return sl;
  for (const std::string &s : sl->strings)
    if (func(s) < 0)
      break;
  return sl;
}

strlist *strlist_sort(strlist *sl) {
  if (sl && sl->used > 0)
    strvec_sort(sl->strings);
  return sl;
}
