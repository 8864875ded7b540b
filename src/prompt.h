// Prompts: which prompt comes next, and its text decoded from the backslash escapes and expanded.
#pragma once

#include <string>
#include <string_view>

// The default values of PS1 and PS2.
extern const char *const primary_prompt;
extern const char *const secondary_prompt;
// The values of PS1 and PS2 (null when unset), refreshed by each prompt_again.
extern const std::string *ps1_prompt;
extern const std::string *ps2_prompt;
// The prompt to use next: the address of ps1_prompt, ps2_prompt or current_prompt_string;
// null means PS1.
extern const std::string **prompt_string_pointer;
// The undecoded prompt decoded last.
extern const std::string *current_prompt_string;
// The decoded prompt when line editing is off; print_prompt writes it.
extern std::string current_decoded_prompt;
// shopt promptvars: decoded prompts are expanded.
extern int promptvars;

// Prepares the next prompt: PS1 at the start of a command, PS2 after it.
void prompt_again();
// Writes the decoded prompt to standard error.
void print_prompt();
// 2 while the prompt in use is PS2, else 1.
int get_current_prompt_level();
// Level 2 selects PS2, any other level PS1.
void set_current_prompt_level(int level);
// The prompt text with its backslash escapes decoded and, with promptvars or in POSIX mode,
// expanded as in double quotes.
std::string decode_prompt_string(std::string_view string);
