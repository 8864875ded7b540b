// The file evaluator: reads a whole file and runs it with the string evaluator, for the start-up
// and logout files, the debugger start file, fc's edited file, and `.`/source.
#pragma once

#include <string>
#include <string_view>

struct word_list;

inline constexpr int EF_ENOENT_OK = 0x001;
inline constexpr int EF_BUILTIN = 0x002;
inline constexpr int EF_UNWIND_PROTECT = 0x004;
inline constexpr int EF_NONINTERACTIVE = 0x008;
inline constexpr int EF_LONGJMP = 0x010;
inline constexpr int EF_HISTORY = 0x020;
inline constexpr int EF_CHECK_BINARY = 0x040;
inline constexpr int EF_REGULAR_FILE = 0x080;
inline constexpr int EF_NO_PUSH_ARGS = 0x100;

// Depth of files being read.
extern int sourcelevel;

// With EF_BUILTIN the status of the file's last command (or of its `return`), 1 or 126 on a
// failure; without, 1 when the file ran, 0 when it does not exist, -1 for other failures.
int _evalfile(const std::string &filename, int flags);
// Runs a start-up, logout or debugger file: "~" expanded, a missing file silent.
int maybe_execute_file(std::string_view name, int force_noninteractive);
// Runs the file fc edited, remembering its commands in history.
int fc_execute_file(const std::string &filename);
// Runs a file for `.` and source; has_args when the builtin bound arguments itself.
int source_file(const std::string &filename, int has_args);

// `.` and source.
int source_builtin(word_list *list);
