// String vectors, the plain lists of strings passed between the subsystems (argument lists,
// environments, sorted name lists, expansion results), and the counted string list that grows
// by appending (completion match lists).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct word_list;

// A string vector owns its strings; its length is its size. Slots that the C form would leave
// null (the leading slots of strvec_from_word_list) are empty strings.
using string_vector = std::vector<std::string>;

// A vector of n empty strings.
string_vector strvec_create(int n);
// Memory shortage is fatal for every allocation in this shell, so the m-forms equal the
// plain ones; they keep the names their callers use.
string_vector strvec_mcreate(int n);
void strvec_resize(string_vector &array, int nsize);
void strvec_mresize(string_vector &array, int nsize);
int strvec_len(const string_vector &array);
// Frees every string and the vector's storage.
void strvec_flush(string_vector *array);
void strvec_dispose(string_vector *array);
// Removes the first entry equal to `name`, keeping the order of the rest; 1 if one was removed.
int strvec_remove(string_vector *array, std::string_view name);
string_vector strvec_copy(const string_vector &array);
// Collation order of the current locale, as strcoll gives it.
int strvec_strcmp(const std::string &s1, const std::string &s2);
string_vector &strvec_sort(string_vector &array);

// `start` empty slots, then the text of each word in order. The strings are always copies:
// a word's text cannot be shared by a second owner, so `alloc` changes nothing.
string_vector strvec_from_word_list(const word_list *list, int alloc, int starting_index, int *ip);
// The entries from `starting_index` on as a word list; without `alloc` each word takes the
// vector's string and leaves an empty one behind. Null when no entry is left.
std::unique_ptr<word_list> strvec_to_word_list(string_vector &array, int alloc, int starting_index);

// `strings` holds the used entries (its size is always `used`); `slots` is the room the list
// was last sized for. A list never shrinks.
struct strlist {
  string_vector strings;
  int slots = 0;
  int used = 0;
};

std::unique_ptr<strlist> strlist_create(int n);
// A null list gives a new one of n slots; a list with fewer than n slots grows to n.
std::unique_ptr<strlist> strlist_resize(std::unique_ptr<strlist> sl, int n);
strlist *strlist_flush(strlist *sl);
void strlist_dispose(std::unique_ptr<strlist> sl);
int strlist_remove(strlist *sl, std::string_view s);
std::unique_ptr<strlist> strlist_copy(const strlist *sl);
std::unique_ptr<strlist> strlist_merge(const strlist *m1, const strlist *m2);
// A null list gives a copy of m2; otherwise copies of m2's strings are appended to sl.
std::unique_ptr<strlist> strlist_append(std::unique_ptr<strlist> sl, const strlist *m2);
strlist *strlist_prefix_suffix(strlist *sl, std::string_view prefix, std::string_view suffix);
// Each string on a line of its own on standard output, after `prefix`.
strlist *strlist_print(strlist *sl, std::string_view prefix);
// Calls func on each string in order, stopping after the first negative result.
strlist *strlist_walk(strlist *sl, int (*func)(const std::string &));
strlist *strlist_sort(strlist *sl);
// Null for an empty word list (with *ip set to 0).
std::unique_ptr<strlist> strlist_from_word_list(const word_list *list, int alloc,
                                                int starting_index, int *ip);
std::unique_ptr<word_list> strlist_to_word_list(strlist *sl, int alloc, int starting_index);
