// Deep copies of command trees, words, word lists and redirections; a copy shares nothing with
// its source.
#pragma once

#include <memory>

#include "command.h"

// Null for null. A tree nested deeper than the copier allows is reported, and the command is
// abandoned through a jump to the top level.
std::unique_ptr<command> copy_command(const command *c);
std::unique_ptr<word_desc> copy_word(const word_desc *word);
std::unique_ptr<word_list> copy_word_list(const word_list *list);
// One record; the copy's next is null (copy_redirects links a whole chain).
std::unique_ptr<redirect> copy_redirect(const redirect *r);
std::unique_ptr<redirect> copy_redirects(const redirect *list);
function_def *copy_function_def_contents(const function_def *old, function_def *new_def);
std::unique_ptr<function_def> copy_function_def(const function_def *def);
