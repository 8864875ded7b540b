// Interim: prompt_again, which shows the prompt's text without decoding its escapes.
// Prompts: which prompt comes next, and its text.
#include "prompt.h"

#include <cstdio>

#include "input.h"
#include "shell.h"
#include "variables.h"

const std::string *ps1_prompt = nullptr;
const std::string *ps2_prompt = nullptr;
const std::string **prompt_string_pointer = nullptr;
const std::string *current_prompt_string = nullptr;
std::string current_decoded_prompt;

// The prompt's text is shown as it stands: its escapes are not decoded.
void prompt_again() {
  if (!interactive)
    return;
  ps1_prompt = get_string_value("PS1");
  ps2_prompt = get_string_value("PS2");
  if (prompt_string_pointer == nullptr)
    prompt_string_pointer = &ps1_prompt;
  current_prompt_string = *prompt_string_pointer;
  current_decoded_prompt = current_prompt_string ? *current_prompt_string : std::string();
  if (no_line_editing)
    return;
  current_skarvel_prompt = current_decoded_prompt;
}

void print_prompt() {
  std::fputs(current_decoded_prompt.c_str(), stderr);
  std::fflush(stderr);
}
