// Environment functions and system limits: the process's getenv, putenv, setenv and unsetenv
// answer from the shell's variables, so that every library in the process sees them.
#pragma once

// getenv, putenv, setenv and unsetenv keep the C library's declarations from <cstdlib>; they
// are defined here for the whole process. _getenv is the same as getenv.
extern "C" char *_getenv(const char *name) noexcept;

// The most supplementary groups a process may have; 64 when the system does not say.
int getmaxgroups();
// The most child processes the user may have; negative when the system sets no limit.
long getmaxchild();
