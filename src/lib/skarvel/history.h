// The history part of skarvel: the history list, the history file, and history expansion.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One history entry: the line, its time stamp ("" for none; otherwise the comment line's text
// after the comment character, seconds since the epoch), and a data word: the line as edited
// in the editor and not accepted, when the entry was changed there.
struct hist_entry {
  std::string line;
  std::string timestamp;
  std::optional<std::string> data;
};

// The list.
// Number of entries.
extern int history_length;
// The number of the oldest entry.
extern int history_base;
// The list's cap; meaningful only while the list is stifled.
extern int history_max_entries;

void using_history();
void add_history(std::string_view line);
// Stamps the newest entry.
void add_history_time(std::string_view stamp);
// Takes out the entry at offset which; null when there is none.
std::unique_ptr<hist_entry> remove_history(int which);
// Replaces the line and data word of the entry at offset which; the old entry, or null.
std::unique_ptr<hist_entry> replace_history_entry(int which, std::string_view line,
                                                  std::optional<std::string> data);
void free_history_entry(std::unique_ptr<hist_entry> entry);
void clear_history();
void stifle_history(int max);
// The old cap, or -1 when the list was not capped.
int unstifle_history();
int history_is_stifled();
// The entries, oldest first.
const std::vector<std::unique_ptr<hist_entry>> &history_list();
// The entry numbered offset + history_base; null outside the list.
hist_entry *history_get(int number);
// The list position: history_length means past the newest entry.
int where_history();
int history_set_pos(int pos);
hist_entry *current_history();
hist_entry *previous_history();
hist_entry *next_history();
// The time of an entry's stamp, 0 for none.
long history_get_time(const hist_entry *entry);
// Searches from the list position towards older (direction < 0) or newer entries for string
// (anywhere in the line, or at its start for the prefix form); the offset of string in the
// line, the list position left on the entry found; -1 when not found.
int history_search(std::string_view string, int direction);
int history_search_prefix(std::string_view string, int direction);
// The same from a given position, returning the entry's offset (-1 when none).
int history_search_pos(std::string_view string, int direction, int pos);

// The file. Default file ~/.history. Results: 0, or an errno value.
int read_history(const char *filename);
// Entries from..to (counted from 0; to -1 for the end) of the file are added to the list.
int read_history_range(const char *filename, int from, int to);
int write_history(const char *filename);
int append_history(int count, const char *filename);
// Cuts the file down to its last lines entries.
int history_truncate_file(const char *filename, int lines);
// Write each entry's time stamp as a comment line before it.
extern int history_write_timestamps;

// Expansion.
// The event character (!), the quick-substitution character (^) and the comment character
// (#), which starts a time stamp line in the file and ends expansion at the start of a word.
extern char history_expansion_char;
extern char history_subst_char;
extern char history_comment_char;
// Characters that end a !string event besides blanks and ':'.
extern std::string history_search_delimiter_chars;
// Characters after the event character that keep it literal.
extern std::string history_no_expand_chars;
// Single-quoted text is not expanded.
extern int history_quotes_inhibit_expansion;
// Asked for each event character: non-zero keeps it literal.
using sk_linebuf_hist_func_t = int (*)(std::string_view line, int index);
extern sk_linebuf_hist_func_t history_inhibit_expansion_function;

// Expands the history references of line into *output. 0 nothing expanded, 1 expanded, 2 print
// the expansion without running it (:p), -1 error (*output holds the message).
int history_expand(std::string_view line, std::string *output);
// The words of a line as history expansion sees them.
std::vector<std::string> history_tokenize(std::string_view line);
// Words first..last of a line ('$' for the last is -1 here); nullopt when out of range.
std::optional<std::string> history_arg_extract(int first, int last, std::string_view line);
