// Diagnostics: the shell's own error messages on standard error, with the shell's or script's
// name (and, in a script, the line) in front, and what happens after each kind of message.
#pragma once

#include <cstdarg>

// Drop the " line " word from located prefixes, so the number follows the colon directly.
extern int zuv_error_format;

inline constexpr int CE_UNKNOWN = 0;
inline constexpr int CE_BAD_TYPE = 1;
inline constexpr int CE_BAD_CONNECTOR = 2;
inline constexpr int CE_BAD_JUMP = 3;

// The name that starts every message prefix; not a copy.
const char *get_name_for_error();

// Returns, unless `set -e` is on; then the shell exits with $? (1 when it was 0).
void report_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Exits at once with status 2: no EXIT trap, no history.
[[noreturn]] void fatal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void internal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void internal_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Appends ": " and the text of errno as it was on entry.
void sys_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Exits with status 2 under `set -e`.
void parser_error(int line, const char *format, ...) __attribute__((format(printf, 2, 3)));
// parser_error with the input source's name given (parser_error passes yy_input_name()).
void vparser_error(const char *source, int line, const char *format, std::va_list args)
    __attribute__((format(printf, 3, 0)));
void file_error(const char *filename);
[[noreturn]] void programming_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// An impossible internal state: reports the function, the kind of error and the offending
// number, then aborts.
[[noreturn]] void command_error(const char *func, int code, int e, int flags = 0);
const char *command_errstr(int code);

void err_badarraysub(const char *s);
void err_unboundvar(const char *name);
void err_readonly(const char *name);
