// The parser unit: what the rest of the shell calls of it.
#pragma once

#include <memory>
#include <string_view>

#include "command.h"

// The words of `string` as the lexer reads them; flags 1 reads them as the elements of a
// compound assignment name=( ... ).
std::unique_ptr<word_list> parse_string_to_word_list(char *string, int flags,
                                                     std::string_view name);
