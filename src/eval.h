// The read-execute loop: the shell's top level, reading and running one command at a time.
#pragma once

#include <string_view>

// Nesting depth of the read-execute loop and of string evaluation; 1 for commands read at top
// level.
extern int indirection_level;
// A command is running (0 while one is read).
extern int executing;
// The number of the next command; the prompt's \# shows it.
extern int current_command_number;

// Runs until input ends; the status of the last command.
int reader_loop();
// Reads and parses one command (with the TMOUT time-out when interactive) into global_command:
// 0 when a command, or nothing, was read; non-zero after a syntax error.
int read_command();
// Runs the hooks due before a command is read, parses one command and reads the bodies of its
// here-documents: 0 when a command (or nothing) was read, non-zero after a syntax error.
int parse_command();
// Writes the working directory for the editor's terminal emulator.
void send_pwd_to_yterm();
// Runs the text of a variable such as PROMPT_COMMAND, keeping the parser's state and $_.
void execute_variable_command(std::string_view command, std::string_view name);

// Standard input was redirected by the command being run (the reader loop must not read it).
extern int stdin_redir;
