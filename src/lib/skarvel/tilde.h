// The tilde part of skarvel: a leading ~ or ~user, and one after each additional prefix,
// replaced by a home directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Asked first with the text after '~'; a value replaces the whole tilde prefix.
using tilde_hook_func_t = std::optional<std::string> (*)(std::string_view text);
extern tilde_hook_func_t tilde_expansion_preexpansion_hook;
// Asked when the prefix names no user (and the pre-expansion hook gave nothing).
extern tilde_hook_func_t tilde_expansion_failure_hook;
// Texts that start a further tilde prefix when they end in '~' (":~" after a colon), and
// texts that end one as '/' does; null for none.
extern const std::vector<std::string> *tilde_additional_prefixes;
extern const std::vector<std::string> *tilde_additional_suffixes;

// Expands every tilde prefix of text; one that names no user stays as it is.
std::string tilde_expand(std::string_view text);
// Expands a text that is one tilde prefix possibly followed by a path ("~user/dir").
std::string tilde_expand_word(std::string_view word);
// The tilde prefix at the start of text (up to '/' or an additional suffix); *length receives
// its length.
std::string tilde_find_word(std::string_view text, int *length);
