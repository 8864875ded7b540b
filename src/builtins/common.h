// Services of the builtin commands that the rest of the shell reads.
#ifndef YOSK_BUILTINS_COMMON_H
#define YOSK_BUILTINS_COMMON_H

// `.` searches PATH for a name without '/', and falls back to the current directory.
extern int source_uses_path;
extern int source_searches_cwd;

#endif
