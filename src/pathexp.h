// Pathname expansion: whether expanded text is a pattern, the matcher's quoting of it, one
// pathname expansion with the shell's options, and the colon-separated ignore lists
// (GLOBIGNORE here, FIGNORE and HISTIGNORE elsewhere).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/glob/glob.h"

// How quote_string_for_globbing treats the internal quoting.
inline constexpr int QG_NULL_TO_EMPTY = 0x1;
inline constexpr int QG_FILENAME = 0x2;
inline constexpr int QG_REGEXP = 0x4;

// shopt nullglob: a pattern that matches nothing expands to nothing.
extern int allow_null_glob_expansion;
// shopt failglob: a pattern that matches nothing is an error.
extern int fail_glob_expansion;
// shopt dotglob: patterns match names that begin with a dot.
extern int glob_dot_filenames;
// shopt globstar: "**" matches any number of directory levels.
extern int glob_star;

// 1 when the expanded text holds a pattern character that is not quoted.
int unquoted_glob_pattern_p(std::string_view string);
// Internal quoting turned into the matcher's backslash quoting (QG_* flags).
std::string quote_string_for_globbing(std::string_view pathname, int qflags);
// The names matching the pattern, GLOBIGNORE applied, sorted; or the globber's error marker
// (also when nothing is left), or null when a signal stopped the walk.
glob_result shell_glob_filename(std::string_view pathname, int qflags);

// One pattern of an ignore list.
struct ignore_entry {
  std::string val;
  int len = 0;
  int flags = 0;
};

// A colon-separated pattern list read from a variable, re-split only when its value changes.
struct ignore_spec {
  const char *varname;
  std::vector<ignore_entry> ignores;
  int num_ignores = 0;
  // The value the entries were built from; none when the variable was unset or empty.
  std::optional<std::string> last_ignoreval;
  // Called once for each new entry.
  void (*item_func)(ignore_entry *) = nullptr;
};

// Refreshes the record from its variable; callers call it before every use.
void setup_ignore_patterns(ignore_spec *ivp);
// Re-reads GLOBIGNORE; a non-empty list turns dotglob on, unsetting it turns dotglob off.
void setup_glob_ignore(std::string_view name);
// The number of GLOBIGNORE patterns.
int should_ignore_glob_matches();
// Drops the names GLOBIGNORE rejects ("." and ".." always), keeping the order of the rest.
void ignore_glob_matches(string_vector &names);
