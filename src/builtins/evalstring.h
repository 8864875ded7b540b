// The re-entrant string evaluator: runs or parses text that is not the shell's main input.
#pragma once

#include <string>
#include <string_view>

struct word_list;
struct redirect;

inline constexpr int PE_NONINTERACTIVE = 0x001;
inline constexpr int PE_INTERACTIVE = 0x002;
inline constexpr int PE_NO_HISTORY = 0x004;
inline constexpr int PE_NO_FREE = 0x008;
inline constexpr int PE_RESET_LINE = 0x010;
inline constexpr int PE_PARSE_ONLY = 0x020;
inline constexpr int PE_NO_LONGJMP = 0x040;
inline constexpr int PE_FUNCDEF_ONLY = 0x080;
inline constexpr int PE_ONE_COMMAND = 0x100;

// Number of string evaluations in progress.
extern int parse_and_execute_level;

// Parses and runs the commands of string one at a time; from_file names the text in messages.
// The status of the last command, 0 when none ran, 1 after a syntax error, an interrupt or a
// dropped command, 2 when PE_FUNCDEF_ONLY refused a command. The evaluator works on its own
// copy of the text, so PE_NO_FREE changes nothing here.
int parse_and_execute(std::string string, std::string_view from_file, int flags);

// Parses the commands of string without running them: the number of characters consumed,
// with *endp (when given) set to where parsing stopped.
int parse_string(char *string, const char *from_file, int flags, char **endp);

// parse_and_execute; a `return` in the text leaves returning raised for the enclosing function
// or sourced file, with the status in return_catch_value.
int evalstring(std::string string, std::string_view from_file, int flags);

// The $(< file) shortcut: copies the file to standard output; negative after an error.
int cat_file(redirect *r);

// Unwinds one evaluator level from outside it.
void parse_and_execute_cleanup();

// Defines the function an exported environment entry carries: text is the name, a blank and the
// entry's value. Only a text that is one function definition runs. Non-zero when the function
// now exists.
int import_function_definition(std::string_view name, const std::string &text);

// eval: runs its words joined by blanks.
int eval_builtin(word_list *list);
