// Prompts: which prompt comes next, and its text.
#pragma once

#include <string>

// The values of PS1 and PS2 (null when unset), refreshed by each prompt_again.
extern const std::string *ps1_prompt;
extern const std::string *ps2_prompt;
// The prompt to use next: the address of ps1_prompt, ps2_prompt or current_prompt_string;
// null means PS1.
extern const std::string **prompt_string_pointer;
extern const std::string *current_prompt_string;
extern std::string current_decoded_prompt;

void prompt_again();
void print_prompt();
