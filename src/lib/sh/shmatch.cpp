// The =~ operator of [[ ]]: matching a string against a POSIX extended regular expression and
// publishing the matched parts in YOSK_REMATCH.
#include "lib/sh/shmatch.h"

#include <regex.h>
#include <string_view>
#include <vector>

#include "array.h"
#include "execute_cmd.h"
#include "lib/glob/glob.h"
#include "variables.h"

namespace {

constexpr std::string_view rematch_name = "YOSK_REMATCH";

class compiled_regex {
public:
  compiled_regex(const std::string &pattern, int cflags)
      : ok_(regcomp(&re_, pattern.c_str(), cflags) == 0) {}
  ~compiled_regex() {
    if (ok_)
      regfree(&re_);
  }
  compiled_regex(const compiled_regex &) = delete;
  compiled_regex &operator=(const compiled_regex &) = delete;
  bool ok() const { return ok_; }
  regex_t *get() { return &re_; }

private:
  regex_t re_{};
  bool ok_;
};

// An empty global YOSK_REMATCH in place of any earlier one.
shell_variable *fresh_rematch() {
  unbind_variable(rematch_name);
  // A local of the running function leaves a placeholder behind, so the global one may still
  // be there; the new variable must not be a second entry of that name.
  if (global_variables && hash_lookup(rematch_name, global_variables->table.get()))
    delete_var(rematch_name, global_variables);
  return make_new_array_variable(rematch_name);
}

} // namespace

int sh_regmatch(const std::string &string, const std::string &pattern, int flags) {
  int cflags = REG_EXTENDED;
  if (glob_ignore_case || match_ignore_case)
    cflags |= REG_ICASE;
  compiled_regex regex(pattern, cflags);
  if (!regex.ok())
    return 2;

  std::vector<regmatch_t> matches(regex.get()->re_nsub + 1);
  int result = regexec(regex.get(), string.c_str(), matches.size(), matches.data(), 0) ? 1 : 0;

  shell_variable *rematch = fresh_rematch();
  array *amatch = array_cell(rematch);
  if ((flags & REMATCH_SUBEXPRESSIONS) && result == 0) {
    std::string_view subject(string);
    for (std::size_t i = 0; i < matches.size(); i++) {
      const regmatch_t &m = matches[i];
      std::string_view part;
      if (m.rm_so >= 0 && m.rm_eo >= m.rm_so)
        part = subject.substr(static_cast<std::size_t>(m.rm_so),
                              static_cast<std::size_t>(m.rm_eo - m.rm_so));
      array_insert(amatch, static_cast<std::int64_t>(i), part);
    }
  }
  rematch->attributes |= ATTR_READONLY;
  return result;
}
