// The read-execute loop's parsing step: one command read into global_command.
#pragma once

// Runs the hooks due before a command is read, parses one command and reads the bodies of its
// here-documents: 0 when a command (or nothing) was read, non-zero after a syntax error.
int parse_command();
