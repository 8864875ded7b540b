// The re-entrant string evaluator: runs or parses text that is not the shell's main input.
#pragma once

#include <string>
#include <string_view>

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

// Parses the commands of string without running them: the number of characters consumed,
// with *endp (when given) set to where parsing stopped.
int parse_string(char *string, const char *from_file, int flags, char **endp);

// Defines the function an exported environment entry carries: text is the name, a blank and the
// entry's value. The function is defined only when the text parses as exactly one function
// definition of that name; nothing in the text is run. Non-zero when it was defined.
int import_function_definition(std::string_view name, const std::string &text);
