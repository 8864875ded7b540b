// Releasing command trees, words, word lists and redirections. Word records and list cells go
// back to their caches; everything else is freed.
#pragma once

#include <memory>
#include <string>

#include "command.h"

void dispose_command(std::unique_ptr<command> c);
void dispose_cond_node(std::unique_ptr<cond_node> node);
// Releases what a function_def owns, not the record itself.
void dispose_function_def_contents(function_def *def);
void dispose_function_def(std::unique_ptr<function_def> def);
void dispose_word(std::unique_ptr<word_desc> word);
// Releases the record and hands its text back to the caller.
std::string dispose_word_desc(std::unique_ptr<word_desc> word);
void dispose_words(std::unique_ptr<word_list> list);
void dispose_redirects(std::unique_ptr<redirect> list);
