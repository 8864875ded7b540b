// Tilde expansion of the line-editing library: a leading ~ or ~user, and one after each
// additional prefix, replaced by a home directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Asked first with the text after '~'; a value replaces the whole tilde prefix.
using tilde_hook_func_t = std::optional<std::string> (*)(std::string_view text);
extern tilde_hook_func_t tilde_expansion_preexpansion_hook;
// Texts after which a '~' also starts a tilde prefix, and texts that also end one; null for
// none.
extern const std::vector<std::string> *tilde_additional_prefixes;
extern const std::vector<std::string> *tilde_additional_suffixes;

std::string tilde_expand(std::string_view text);
