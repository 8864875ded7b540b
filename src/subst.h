// Word expansion: the quoting and scanning helpers that other units use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A backslash before every character that starts a pattern construct: * ? [ ] \ and !, +
// or @ before "("; multibyte characters are copied whole.
std::string quote_globbing_chars(std::string_view string);

// The index of the ']' that closes the '[' at start (nested brackets, quotes and backslashes
// are skipped), or the length of s when there is none.
std::size_t skipsubscript(std::string_view s, std::size_t start, int flags);

#include <memory>
#include <optional>

struct shell_variable;
struct word_list;

// Non-zero while the assignments written before a command are performed.
extern int assigning_in_environment;
// Recomputes the word-splitting state from the IFS variable (default " \t\n" when it is null
// or has no value).
void setifs(shell_variable *v);
// The current IFS value, not a copy: " \t\n" when IFS is unset.
const std::string &getifs();
// The text expanded as the right-hand side of an assignment; none for an empty result.
std::optional<std::string> expand_assignment_string_to_string(std::string_view string, int quoted);
// Copies of the positional parameters from $1 on; null when there are none.
std::unique_ptr<word_list> list_rest_of_args();
// Re-reads GLOBIGNORE into the glob ignore list.
void setup_glob_ignore(std::string_view name);
