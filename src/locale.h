// Locale state shared by the multibyte-aware units: the character-type facts that the
// fast paths of the lexer, expansion and the string utilities consult.
#pragma once

// This header's name is also the C library's, and src/ is on the include path, so every
// inclusion of <locale.h> (the standard <clocale> among them) arrives here first.
#include_next <locale.h>

// MB_CUR_MAX of the current character-type category; 1 selects the single-byte paths.
extern int locale_mb_cur_max;

// Re-reads locale_mb_cur_max and resets the Unicode converter; call it after
// every change of the LC_CTYPE category.
void locale_update_ctype();

#include <optional>
#include <string_view>

// Sets the locale category of a locale variable (LC_*, TEXTDOMAIN, TEXTDOMAINDIR) from its
// value; 0 when the locale cannot be set.
int set_locale_var(std::string_view var, std::optional<std::string_view> value);
// LANG: the default for every category that no LC_ variable sets; 0 on failure.
int set_lang(std::string_view var, std::optional<std::string_view> value);
