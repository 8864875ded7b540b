// Redirections: performing a command's redirection list, with undo records.
#pragma once

#include <memory>

#include "command.h"

// How do_redirections performs a list.
inline constexpr int RDF_ACTIVE = 0x01;
inline constexpr int RDF_UNDOABLE = 0x02;
inline constexpr int RDF_CLOEXEC = 0x04;
inline constexpr int RDF_INTERNAL = 0x08;

// The records that put the descriptors back after the last undoable do_redirections.
extern std::unique_ptr<redirect> redirection_undo_list;
// The records `exec` keeps for the shell's own descriptors.
extern std::unique_ptr<redirect> exec_redirection_undo_list;

// Performs each record in order: 0, or the code of the first failure (reported).
int do_redirections(redirect *list, int flags);
// The number of records that replace standard input.
int stdin_redirects(const redirect *list);
