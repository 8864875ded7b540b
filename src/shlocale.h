// The shell's locale: the locale categories and message catalogs bound to the shell's variables,
// the character-type facts the multibyte fast paths consult, and translation of $"..." strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// MB_CUR_MAX of the current character-type category; 1 selects the single-byte paths.
extern int locale_mb_cur_max;

// Start-up, before the variables exist: every category from the environment, and the shell's
// own message catalog.
void set_default_locale();
// Start-up, after set_default_lang: the categories LC_ALL stands in for, and the text domain
// for $"..." from TEXTDOMAIN and TEXTDOMAINDIR.
void set_default_locale_vars();
// Start-up, once the variables exist: applies LC_ALL, then LANG.
void set_default_lang();

// LC_ALL, an LC_ category, TEXTDOMAIN or TEXTDOMAINDIR took a new value (none when unset);
// 0 when the platform refused the locale.
int set_locale_var(std::string_view var, std::optional<std::string_view> value);
// LANG took a new value; 0 when LC_ALL overrides it or the locale cannot be set.
int set_lang(std::string_view var, std::optional<std::string_view> value);
// The locale a category variable stands for now: LC_ALL, else its own value, else LANG.
std::string get_locale_var(std::string_view var);

// Re-reads what depends on the character-type category (the blank bytes of the lexer's table,
// locale_mb_cur_max, the Unicode converter); call it after every change of LC_CTYPE.
void locale_update_ctype();
// Marks the bytes the current locale calls blank as blanks and word breaks of sh_syntaxtab.
void locale_setblanks();

// The translation of one string in the TEXTDOMAIN catalog; none for an empty string.
std::optional<std::string> localetrans(std::string_view string);
// The expansion of the $"..." string text[start, end) read at line: its translation, or under
// the dump options the string itself after it has been printed for translators.
std::string localeexpand(std::string_view text, int start, int end, int line);
// The string as a message-catalog literal; *foundnl is set when it holds a newline.
std::string mk_msgstr(std::string_view string, int *foundnl);
