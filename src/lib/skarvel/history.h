// The line-editing library's history: the list's limit, the expansion characters and the
// history file.
#pragma once

// The character that starts a history expansion, "!" by default.
extern char history_expansion_char;
// The character that starts a quick substitution at the start of a line, "^" by default.
extern char history_subst_char;
// The character that makes the rest of a word a comment for history expansion, "#" by default.
extern char history_comment_char;
// Timestamps are written to the history file.
extern int history_write_timestamps;
// The list's limit; meaningful only while the list is stifled.
extern int history_max_entries;

int history_is_stifled();
void stifle_history(int max);
// The previous limit, or -1 when the list was not stifled.
int unstifle_history();
// The offset of the current entry in the list.
int where_history();
// Cuts the file down to its last `lines` lines; 0, or an errno value.
int history_truncate_file(const char *fname, int lines);
