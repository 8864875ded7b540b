// The builtin table: the compiled-in rows with their help texts, and the lookups by name.
#include "builtins/builtins.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int static_row = BI_ENABLED | BI_STATIC;

const char *const break_doc[] = {
    "Exit for, while, or until loops.\n"
    "    \n"
    "    Exit a FOR, WHILE or UNTIL loop.  If N is specified, break N enclosing\n"
    "    loops.\n"
    "    \n"
    "    Exit Status:\n"
    "    The exit status is 0 unless N is not greater than or equal to 1.",
    nullptr};

const char *const continue_doc[] = {
    "Resume for, while, or until loops.\n"
    "    \n"
    "    Resumes the next iteration of the enclosing FOR, WHILE or UNTIL loop.\n"
    "    If N is specified, resumes the Nth enclosing loop.\n"
    "    \n"
    "    Exit Status:\n"
    "    The exit status is 0 unless N is not greater than or equal to 1.",
    nullptr};

const char *const colon_doc[] = {"Null command.\n"
                                 "    \n"
                                 "    No effect; the command does nothing.\n"
                                 "    \n"
                                 "    Exit Status:\n"
                                 "    Always succeeds.",
                                 nullptr};

const char *const true_doc[] = {"Return a successful result.\n"
                                "    \n"
                                "    Exit Status:\n"
                                "    Always succeeds.",
                                nullptr};

const char *const false_doc[] = {"Return an unsuccessful result.\n"
                                 "    \n"
                                 "    Exit Status:\n"
                                 "    Always fails.",
                                 nullptr};

const char *const echo_doc[] = {
    "Write arguments to the standard output.\n"
    "    \n"
    "    Display the ARGs, separated by a single space character and followed by a\n"
    "    newline, on the standard output.\n"
    "    \n"
    "    Options:\n"
    "      -n\tdo not append a newline\n"
    "      -e\tenable interpretation of the following backslash escapes\n"
    "      -E\texplicitly suppress interpretation of backslash escapes\n"
    "    \n"
    "    `echo' interprets the following backslash-escaped characters:\n"
    "      \\a\talert (bell)\n"
    "      \\b\tbackspace\n"
    "      \\c\tsuppress further output\n"
    "      \\e\tescape character\n"
    "      \\E\tescape character\n"
    "      \\f\tform feed\n"
    "      \\n\tnew line\n"
    "      \\r\tcarriage return\n"
    "      \\t\thorizontal tab\n"
    "      \\v\tvertical tab\n"
    "      \\\\\tbackslash\n"
    "      \\0nnn\tthe character whose ASCII code is NNN (octal).  NNN can be\n"
    "    \t\t0 to 3 octal digits\n"
    "      \\xHH\tthe eight-bit character whose value is HH (hexadecimal).  HH\n"
    "    \t\tcan be one or two hex digits\n"
    "      \\uHHHH\tthe Unicode character whose value is the hexadecimal value HHHH.\n"
    "    \t\tHHHH can be one to four hex digits.\n"
    "      \\UHHHHHHHH the Unicode character whose value is the hexadecimal value\n"
    "    \t\tHHHHHHHH. HHHHHHHH can be one to eight hex digits.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless a write error occurs.",
    nullptr};

const char *const return_doc[] = {
    "Return from a shell function.\n"
    "    \n"
    "    Causes a function or sourced script to exit with the return value\n"
    "    specified by N.  If N is omitted, the return status is that of the\n"
    "    last command executed within the function or script.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns N, or failure if the shell is not executing a function or script.",
    nullptr};

const char *const eval_doc[] = {
    "Execute arguments as a shell command.\n"
    "    \n"
    "    Combine ARGs into a single string, use the result as input to the shell,\n"
    "    and execute the resulting commands.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns exit status of command or success if command is null.",
    nullptr};

const char *const exit_doc[] = {
    "Exit the shell.\n"
    "    \n"
    "    Exits the shell with a status of N.  If N is omitted, the exit status\n"
    "    is that of the last command executed.",
    nullptr};

const char *const logout_doc[] = {
    "Exit a login shell.\n"
    "    \n"
    "    Exits a login shell with exit status N.  Returns an error if not executed\n"
    "    in a login shell.",
    nullptr};

const char *const source_doc[] = {
    "Execute commands from a file in the current shell.\n"
    "    \n"
    "    Read and execute commands from FILENAME in the current shell.  The\n"
    "    entries in $PATH are used to find the directory containing FILENAME.\n"
    "    If any ARGUMENTS are supplied, they become the positional parameters\n"
    "    when FILENAME is executed.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed in FILENAME; fails if\n"
    "    FILENAME cannot be read.",
    nullptr};

} // namespace

shell_builtin static_shell_builtins[] = {
    {"break", break_builtin, static_row | BI_SPECIAL, break_doc, "break [n]", nullptr},
    {"continue", continue_builtin, static_row | BI_SPECIAL, continue_doc, "continue [n]", nullptr},
    {":", colon_builtin, static_row | BI_SPECIAL, colon_doc, ":", nullptr},
    {"true", colon_builtin, static_row | BI_POSIX, true_doc, "true", nullptr},
    {"false", false_builtin, static_row | BI_POSIX, false_doc, "false", nullptr},
    {"echo", echo_builtin, static_row, echo_doc, "echo [-neE] [arg ...]", nullptr},
    {"eval", eval_builtin, static_row | BI_SPECIAL, eval_doc, "eval [arg ...]", nullptr},
    {"exit", exit_builtin, static_row | BI_SPECIAL, exit_doc, "exit [n]", nullptr},
    {"logout", logout_builtin, static_row, logout_doc, "logout [n]", nullptr},
    {"return", return_builtin, static_row | BI_SPECIAL, return_doc, "return [n]", nullptr},
    {"source", source_builtin, static_row | BI_SPECIAL, source_doc, "source filename [arguments]",
     nullptr},
    {".", source_builtin, static_row | BI_SPECIAL, source_doc, ". filename [arguments]", nullptr},
    {"declare", declare_builtin, static_row | BI_ASSIGNMENT, nullptr,
     "declare [-aAfFgiIlnrtux] [name[=value] ...] or declare -p [-aAfFilnrtux] [name ...]", nullptr},
    {"typeset", declare_builtin, static_row | BI_ASSIGNMENT, nullptr,
     "typeset [-aAfFgiIlnrtux] name[=value] ... or typeset -p [-aAfFilnrtux] [name ...]", nullptr},
    {"local", local_builtin, static_row | BI_ASSIGNMENT, nullptr, "local [option] name[=value] ...",
     nullptr},
    {"export", export_builtin, static_row | BI_SPECIAL | BI_ASSIGNMENT, nullptr,
     "export [-fn] [name[=value] ...] or export -p", nullptr},
    {"readonly", readonly_builtin, static_row | BI_SPECIAL | BI_ASSIGNMENT, nullptr,
     "readonly [-aAf] [name[=value] ...] or readonly -p", nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

std::vector<shell_builtin *> shell_builtins;
int num_shell_builtins = 0;
shell_builtin *current_builtin = nullptr;
sh_builtin_func_t last_shell_builtin = nullptr;
sh_builtin_func_t this_shell_builtin = nullptr;

int shell_builtin_compare(const shell_builtin *a, const shell_builtin *b) {
  int r = static_cast<signed char>(a->name[0]) - static_cast<signed char>(b->name[0]);
  return r != 0 ? r : std::strcmp(a->name, b->name);
}

void initialize_shell_builtins() {
  if (shell_builtins.empty())
    for (shell_builtin *b = static_shell_builtins; b->name; b++)
      shell_builtins.push_back(b);
  std::sort(shell_builtins.begin(), shell_builtins.end(),
            [](const shell_builtin *a, const shell_builtin *b) {
              return shell_builtin_compare(a, b) < 0;
            });
  num_shell_builtins = static_cast<int>(shell_builtins.size());
}

shell_builtin *builtin_address_internal(std::string_view name, int disabled_ok) {
  // The table is sorted before the first lookup even when start-up has not done it yet.
  if (shell_builtins.empty())
    initialize_shell_builtins();
  int lo = 0, hi = num_shell_builtins - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    shell_builtin *row = shell_builtins[mid];
    std::string_view row_name(row->name);
    int r;
    if (!name.empty() && row_name[0] != name[0])
      r = static_cast<signed char>(row_name[0]) - static_cast<signed char>(name[0]);
    else
      r = row_name.compare(name);
    if (r == 0) {
      if (row->function == nullptr || (row->flags & BI_DELETED) ||
          (!(row->flags & BI_ENABLED) && !disabled_ok))
        return nullptr;
      return row;
    }
    if (r < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

namespace {
sh_builtin_func_t lookup(std::string_view name, int disabled_ok, int need_flags) {
  current_builtin = builtin_address_internal(name, disabled_ok);
  if (current_builtin && (current_builtin->flags & need_flags) == need_flags)
    return current_builtin->function;
  return nullptr;
}
} // namespace

sh_builtin_func_t find_shell_builtin(std::string_view name) { return lookup(name, 0, 0); }
sh_builtin_func_t builtin_address(std::string_view name) { return lookup(name, 1, 0); }
sh_builtin_func_t find_special_builtin(std::string_view name) {
  return lookup(name, 0, BI_SPECIAL);
}
