// Joining a directory and a file name into a path, with the defaults the callers need for an
// empty directory (the working directory or ".") and for names given as "./name".
#include "lib/sh/makepath.h"

#include "builtins/common.h"
#include "general.h"
#include "variables.h"

std::string sh_makepath(std::optional<std::string_view> path, std::string_view name, int flags) {
  std::string xpath;
  if (!path || path->empty()) {
    if (flags & MKPATH_CWD) {
      if (std::optional<std::string> cwd = get_working_directory("sh_makepath"))
        xpath = std::move(*cwd);
      else if (const std::string *pwd = get_string_value("PWD"))
        xpath = *pwd;
      else
        xpath = ".";
    } else {
      xpath = ".";
    }
  } else if ((flags & MKPATH_IGNORE_DOT_DIR) && (*path == "." || *path == "./")) {
    xpath.clear();
  } else if ((flags & MKPATH_TILDE) && (*path)[0] == '~') {
    xpath = yosk_tilde_expand(*path, TM_PLAIN);
  } else {
    xpath = *path;
  }
  if ((flags & MKPATH_DROP_DOT_SLASH) && name.substr(0, 2) == "./")
    name.remove_prefix(2);
  if (xpath.empty())
    return std::string(name);
  xpath.reserve(xpath.size() + 1 + name.size());
  if (xpath.back() != '/')
    xpath.push_back('/');
  xpath.append(name);
  return xpath;
}
