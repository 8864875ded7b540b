// Services of the builtin commands that the rest of the shell reads.
#ifndef YOSK_BUILTINS_COMMON_H
#define YOSK_BUILTINS_COMMON_H

// `.` searches PATH for a name without '/', and falls back to the current directory.
extern int source_uses_path;
extern int source_searches_cwd;

// The name that prefixes builtin messages; null outside a builtin.
extern const char *this_command_name;
// A builtin's error message: the shell's prefix, the builtin's name, then the text.
void builtin_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
