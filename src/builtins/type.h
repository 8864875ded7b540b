// How command names resolve: the description that type and command -v/-V print, the standard
// search path of command -p, and the hash builtin's work on the remembered locations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// describe_command flags.
// Every kind that matches and every executable along PATH (type -a).
inline constexpr int DESCRIBE_ALL = 0x1;
// The sentence form (type).
inline constexpr int DESCRIBE_SHORT = 0x2;
// A form that reads back as input (command -v).
inline constexpr int DESCRIBE_REUSABLE = 0x4;
// Only the kind word (type -t).
inline constexpr int DESCRIBE_KIND = 0x8;
// Only the path of a file (type -p).
inline constexpr int DESCRIBE_PATH_ONLY = 0x10;
// Files only, nothing else looked at (type -P).
inline constexpr int DESCRIBE_FORCE_PATH = 0x20;
// Functions skipped (type -f).
inline constexpr int DESCRIBE_NO_FUNCTIONS = 0x40;
// Paths always absolute (command -V).
inline constexpr int DESCRIBE_ABSOLUTE = 0x80;

// Prints what name is as flags ask; 1 when something was found, else 0.
int describe_command(const std::string &name, int flags);

// The system's standard utility path.
std::string get_standard_path();
// Puts PATH back to saved (unset when none) and runs its handler.
void restore_path(std::optional<std::string> saved);

// Remembers where name is found along PATH: 0 when remembered (or a function or builtin),
// 1 after "not found" (unless quiet).
int add_hashed_command(std::string_view name, int quiet);
// Lists the remembered locations, portable as hash -p commands; 0 when there are none.
int print_hashed_commands(int portable);
