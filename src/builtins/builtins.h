// The builtin table's rows: what every builtin command is, as the shell looks it up.
#pragma once

struct word_list;

using sh_builtin_func_t = int (*)(word_list *);

inline constexpr int BI_ENABLED = 0x01;
inline constexpr int BI_DELETED = 0x02;
inline constexpr int BI_STATIC = 0x04;
inline constexpr int BI_SPECIAL = 0x08;
inline constexpr int BI_ASSIGNMENT = 0x10;
inline constexpr int BI_POSIX = 0x20;

struct shell_builtin {
  const char *name = nullptr;
  sh_builtin_func_t function = nullptr;
  int flags = 0;
  const char *const *long_doc = nullptr;
  const char *short_doc = nullptr;
  void *handle = nullptr;
};
