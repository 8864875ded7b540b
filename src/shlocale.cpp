// The shell's locale: locale categories and message catalogs that follow the shell's variables,
// and translation of $"..." strings.
#include "shlocale.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

#include "error.h"
#include "input.h"
#include "lib/sh/unicode.h"
#include "shell.h"
#include "syntax.h"
#include "variables.h"

#define _(s) gettext(s)

// The process starts in the "C" locale until start-up applies the environment's.
int locale_mb_cur_max = 1;

namespace {

constexpr const char *PACKAGE = "yosk";
constexpr const char *LOCALEDIR = "/usr/local/share/locale";

// None until start-up makes the first assignment; "" when unset.
std::optional<std::string> lc_all;
std::optional<std::string> lang;
// The catalog for $"..." strings.
std::optional<std::string> default_domain;
std::optional<std::string> default_dir;

bool nonempty(const std::optional<std::string> &s) { return s && !s->empty(); }

struct locale_category {
  std::string_view name;
  int category;
};
// The categories each LC_ variable governs, in the order they are re-applied.
constexpr locale_category categories[] = {
    {"LC_CTYPE", LC_CTYPE},     {"LC_COLLATE", LC_COLLATE}, {"LC_MESSAGES", LC_MESSAGES},
    {"LC_NUMERIC", LC_NUMERIC}, {"LC_TIME", LC_TIME},
};

const locale_category *find_category(std::string_view name) {
  for (const locale_category &c : categories)
    if (c.name == name)
      return &c;
  return nullptr;
}

std::optional<std::string> copy_value(std::optional<std::string_view> value) {
  return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

void bind_default_domain() {
  if (nonempty(default_domain) && nonempty(default_dir))
    bindtextdomain(default_domain->c_str(), default_dir->c_str());
}

// setlocale, except that a category already set to the named locale is left as it is: every
// application searches the locale files again, and start-up applies the same locale more than
// once. An empty name (the environment decides) is always applied.
const char *apply_locale(int category, const char *name) {
  if (*name != '\0')
    if (const char *current = std::setlocale(category, nullptr);
        current && std::string_view(current) == name)
      return current;
  return std::setlocale(category, name);
}

// A locale for every category, as setlocale(LC_ALL, name) would set it, except that only the
// categories the shell itself consults are loaded: each of the others costs the platform its
// own search of the locale files and a mapping in every process the shell forks, and nothing in
// the shell reads them (programs it runs set their own locale from the environment). As with
// LC_ALL, either every category changes or, when one is refused, none does.
bool apply_all_categories(const char *name) {
  std::array<std::string, std::size(categories)> previous;
  for (std::size_t i = 0; i < std::size(categories); i++) {
    const char *current = std::setlocale(categories[i].category, nullptr);
    previous[i] = current ? current : "C";
    if (apply_locale(categories[i].category, name) == nullptr) {
      int saved_errno = errno;
      while (i-- > 0)
        std::setlocale(categories[i].category, previous[i].c_str());
      errno = saved_errno;
      return false;
    }
  }
  return true;
}

int reset_locale_vars() {
  // With no LANG the platform takes the categories from the process environment, which must
  // hold the shell's current exports by then.
  if (!nonempty(lang))
    maybe_make_export_env();
  const char *all = lang ? lang->c_str() : "";
  if (!apply_all_categories(all))
    return 0;
  // A category whose value is the one just applied to all of them is already set.
  for (const locale_category &c : categories)
    if (std::string value = get_locale_var(c.name); value != all)
      apply_locale(c.category, value.c_str());
  locale_update_ctype();
  return 1;
}

// One warning for a locale the platform refused, with its error text when it gave one.
void warn_cannot_change(std::string_view name, const std::string &value, int saved_errno) {
  if (name == "LC_ALL") {
    if (saved_errno)
      internal_warning(_("setlocale: LC_ALL: cannot change locale (%s): %s"), value.c_str(),
                       std::strerror(saved_errno));
    else
      internal_warning(_("setlocale: LC_ALL: cannot change locale (%s)"), value.c_str());
    return;
  }
  std::string n(name);
  if (saved_errno)
    internal_warning(_("setlocale: %s: cannot change locale (%s): %s"), n.c_str(), value.c_str(),
                     std::strerror(saved_errno));
  else
    internal_warning(_("setlocale: %s: cannot change locale (%s)"), n.c_str(), value.c_str());
}

} // namespace

void locale_setblanks() {
  // The classes of the bytes whatever the locale says: the ASCII blanks are space and tab in
  // every locale and break words, as do the operator bytes and newline.
  static constexpr std::array<std::uint32_t, 128> ascii = [] {
    std::array<std::uint32_t, 128> t{};
    for (char c : std::string_view("()<>;&|\n"))
      t[static_cast<unsigned char>(c)] = SYN_BREAK;
    t[' '] = t['\t'] = SYN_BLANK | SYN_BREAK;
    return t;
  }();
  constexpr auto mask = static_cast<std::uint32_t>(SYN_BLANK | SYN_BREAK);
  for (std::size_t b = 0; b < 128; b++)
    sh_syntaxtab[b] = (sh_syntaxtab[b] & ~mask) | ascii[b];
  // In a multibyte locale no other byte is a character by itself: only the upper half of a
  // single-byte locale needs asking.
  const bool single_byte = MB_CUR_MAX == 1;
  for (int b = 128; b < 256; b++)
    sh_syntaxtab[b] = (sh_syntaxtab[b] & ~mask) | (single_byte && std::isblank(b) ? mask : 0);
}

void locale_update_ctype() {
  locale_setblanks();
  locale_mb_cur_max = static_cast<int>(MB_CUR_MAX);
  u32reset();
}

void set_default_locale() {
  apply_all_categories("");
  bindtextdomain(PACKAGE, LOCALEDIR);
  textdomain(PACKAGE);
  locale_mb_cur_max = static_cast<int>(MB_CUR_MAX);
}

void set_default_locale_vars() {
  if (nonempty(lc_all)) {
    for (const locale_category &c : categories) {
      if (get_string_value(c.name) != nullptr)
        continue;
      std::setlocale(c.category, lc_all->c_str());
      if (c.category == LC_CTYPE)
        locale_update_ctype();
    }
  }
  const std::string *domain = get_string_value("TEXTDOMAIN");
  if (domain && !domain->empty()) {
    default_domain = *domain;
    bind_default_domain();
  }
  const std::string *dir = get_string_value("TEXTDOMAINDIR");
  if (dir && !dir->empty()) {
    default_dir = *dir;
    bind_default_domain();
  }
}

void set_default_lang() {
  const std::string *all = get_string_value("LC_ALL");
  const std::string *lang_value = get_string_value("LANG");
  if (all && !all->empty()) {
    set_locale_var("LC_ALL", *all);
    set_lang("LANG", lang_value ? std::optional<std::string_view>(*lang_value) : std::nullopt);
    return;
  }
  // An empty LC_ALL followed by LANG: applying LC_ALL reads every category from the environment
  // (exporting the variables first), and applying LANG then sets every category again. So the
  // environment decides only when LANG is empty, where applying it would read the same
  // environment a second time, or when the platform refuses LANG, which leaves the locale as it
  // was; the result is the same, with one application instead of two.
  lc_all = std::string();
  lang = lang_value ? *lang_value : std::string();
  if (nonempty(lang) && reset_locale_vars())
    return;
  std::optional<std::string> given = std::move(lang);
  lang.reset();
  int applied = reset_locale_vars();
  lang = std::move(given);
  // The blanks follow the character types even when nothing could be applied.
  if (!applied)
    locale_update_ctype();
}

int set_locale_var(std::string_view var, std::optional<std::string_view> value) {
  errno = 0;
  if (var == "TEXTDOMAIN") {
    default_domain = copy_value(value);
    bind_default_domain();
    return 1;
  }
  if (var == "TEXTDOMAINDIR") {
    default_dir = copy_value(value);
    bind_default_domain();
    return 1;
  }
  if (var == "LC_ALL") {
    lc_all = value ? std::string(*value) : std::string();
    int r;
    if (!lc_all->empty()) {
      r = apply_all_categories(lc_all->c_str());
      if (!r)
        warn_cannot_change(var, *lc_all, errno);
    } else {
      r = reset_locale_vars();
    }
    locale_update_ctype();
    return r;
  }
  const locale_category *c = find_category(var);
  if (!c || nonempty(lc_all))
    return 1;
  std::string effective = get_locale_var(var);
  // An empty value makes the C library read the environment, which must be the current one.
  if (effective.empty())
    maybe_make_export_env();
  const char *r = std::setlocale(c->category, effective.c_str());
  int saved_errno = errno;
  if (c->category == LC_CTYPE)
    locale_update_ctype();
  if (r == nullptr) {
    warn_cannot_change(var, effective, saved_errno);
    return 0;
  }
  return 1;
}

int set_lang(std::string_view, std::optional<std::string_view> value) {
  lang = value ? std::string(*value) : std::string();
  if (nonempty(lc_all))
    return 0;
  return reset_locale_vars();
}

std::string get_locale_var(std::string_view var) {
  if (nonempty(lc_all))
    return *lc_all;
  const std::string *v = get_string_value(var);
  if (v && !v->empty())
    return *v;
  if (nonempty(lang))
    return *lang;
  return std::string();
}

std::optional<std::string> localetrans(std::string_view string) {
  if (string.empty())
    return std::nullopt;
  std::string messages = get_locale_var("LC_MESSAGES");
  if (messages.empty() || messages == "C" || messages == "POSIX")
    return std::string(string);
  std::string copy(string);
  if (!nonempty(default_domain))
    return copy;
  const char *translation = dgettext(default_domain->c_str(), copy.c_str());
  if (translation == copy.c_str())
    return copy;
  return std::string(translation);
}

std::string mk_msgstr(std::string_view string, int *foundnl) {
  std::size_t len = 0;
  for (char c : string)
    len += c == '\n' ? 6 : (c == '"' || c == '\\') ? 2 : 1;
  std::string result;
  result.reserve(len + 3);
  result += '"';
  for (char c : string) {
    if (c == '\n') {
      // The literal is closed and reopened on the next line, so the catalog keeps the layout.
      result += "\\n\"\n\"";
      if (foundnl)
        *foundnl = 1;
      continue;
    }
    if (c == '"' || c == '\\')
      result += '\\';
    result += c;
  }
  result += '"';
  return result;
}

std::string localeexpand(std::string_view text, int start, int end, int line) {
  std::string temp;
  if (end > start)
    temp.assign(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  if (dump_translatable_strings) {
    if (dump_po_strings) {
      int foundnl = 0;
      std::string msgstr = mk_msgstr(temp, &foundnl);
      std::printf("#: %s:%d\nmsgid %s%s\nmsgstr \"\"\n", yy_input_name(), line,
                  foundnl ? "\"\"\n" : "", msgstr.c_str());
    } else {
      std::printf("\"%s\"\n", temp.c_str());
    }
    return temp;
  }
  if (temp.empty())
    return temp;
  std::optional<std::string> t = localetrans(temp);
  return t ? std::move(*t) : std::string();
}
