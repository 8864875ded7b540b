// Environment functions and system limits: the process's getenv, putenv, setenv and unsetenv
// answer from the shell's variables, so that every library in the process sees them.
#include "lib/sh/oslib.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "expr.h"
#include "general.h"
#include "sig.h"
#include "variables.h"

namespace {

// Everything here may run before static constructors and after static destructors (other
// libraries call getenv from theirs), so the state is plain data that needs neither.

// The copy handed out for a temporary-environment variable, kept until the next such answer.
char *last_tempenv_value = nullptr;

// Set while one of the functions works on the variable store. Library code reached from the
// store may call back in; those calls are answered from the process environment instead.
int env_busy = 0;

class env_call {
public:
  env_call() noexcept { env_busy++; }
  ~env_call() { env_busy--; }
  env_call(const env_call &) = delete;
  env_call &operator=(const env_call &) = delete;
};

// The C library declares the arguments non-null, which lets the compiler drop the null tests
// callers still need; hiding the pointer from the optimiser keeps them.
template <class T> T *unpromised(T *p) noexcept {
  asm("" : "+r"(p));
  return p;
}

bool bad_name(const char *name) noexcept {
  return name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr;
}

// Set once the process has begun to exit: the store is destroyed among the static objects,
// and the libraries' exit handlers that still call getenv must not reach it.
int store_gone = 0;
bool exit_handler_armed = false;

void forget_store() { store_gone = 1; }

bool store_exists() noexcept {
  if (shell_variables == nullptr || store_gone)
    return false;
  // Registered after the store's own destructor, so it runs before that at exit.
  if (!exit_handler_armed) {
    exit_handler_armed = true;
    std::atexit(forget_store);
  }
  return true;
}

// The process environment entry for name, or null.
char **environ_entry(std::string_view name) noexcept {
  for (char **e = environ; e && *e; e++)
    if (std::strncmp(*e, name.data(), name.size()) == 0 && (*e)[name.size()] == '=')
      return e;
  return nullptr;
}

char *environ_value(std::string_view name) noexcept {
  char **e = environ_entry(name);
  return e ? *e + name.size() + 1 : nullptr;
}

// Before the variable store exists, changes go to the process environment itself. Its entries
// are first copied into storage of our own, so none of them is shared with a caller's string.
std::vector<char *> *early_env = nullptr;

std::vector<char *> &owned_environ() {
  if (!early_env || environ != early_env->data()) {
    auto *v = new std::vector<char *>;
    for (char **e = environ; e && *e; e++)
      v->push_back(strdup(*e));
    v->push_back(nullptr);
    early_env = v;
    environ = v->data();
  }
  return *early_env;
}

void early_unset(std::string_view name) {
  std::vector<char *> &v = owned_environ();
  for (std::size_t i = 0; v[i];) {
    if (std::strncmp(v[i], name.data(), name.size()) == 0 && v[i][name.size()] == '=') {
      std::free(v[i]);
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      i++;
    }
  }
  environ = v.data();
}

void early_set(std::string_view name, const char *value, int overwrite) {
  std::vector<char *> &v = owned_environ();
  if (environ_entry(name) && !overwrite)
    return;
  early_unset(name);
  std::size_t vlen = std::strlen(value);
  char *entry = static_cast<char *>(std::malloc(name.size() + vlen + 2));
  std::memcpy(entry, name.data(), name.size());
  entry[name.size()] = '=';
  std::memcpy(entry + name.size() + 1, value, vlen + 1);
  v.insert(v.end() - 1, entry);
  environ = v.data();
}

// The variable now takes part in the environment of commands, which must be rebuilt.
void export_it(shell_variable *var) {
  var->attributes &= ~ATTR_INVISIBLE;
  var->attributes |= ATTR_EXPORTED;
  array_needs_making = 1;
}

// Binds and exports name; -1 when the variable cannot be bound.
int bind_exported(std::string_view name, std::string_view value, int overwrite) noexcept {
  env_call busy;
  try {
    shell_variable *var = find_variable(name);
    if (var && !overwrite) {
      export_it(var);
      return 0;
    }
    // A bad expression for an integer variable would abandon the whole command, which is not
    // library code's to abandon: it is evaluated here first and refused like any other failure.
    std::string number;
    if (var && integer_p(var)) {
      int expok = 1;
      std::int64_t n = evalexp(value, &expok);
      if (!expok) {
        errno = EINVAL;
        return -1;
      }
      number = std::to_string(n);
      value = number;
    }
    var = bind_variable(name, value, 0);
    if (!var) {
      errno = EINVAL;
      return -1;
    }
    export_it(var);
    // The C library's own readers (time zone, locale, catalogs) look at environ directly.
    maybe_make_export_env();
    return 0;
  } catch (const top_level_unwind &) {
    // Nothing may unwind through the C library's caller; the shell's state has been cleaned up
    // by whoever jumped, and the caller learns of the failure through the result.
    errno = EINVAL;
    return -1;
  }
}

// What a command run now would find in its environment for name.
char *store_value(std::string_view n) {
  if (temporary_env) {
    if (auto *e = hash_search(n, temporary_env.get(), 0)) {
      std::free(last_tempenv_value);
      last_tempenv_value = nullptr;
      if (const std::string *v = value_cell(e->data.get()))
        last_tempenv_value = strdup(v->c_str());
      return last_tempenv_value;
    }
  }
  shell_variable *var = find_variable(n);
  if (!var || !exported_p(var))
    return nullptr;
  std::string *v = value_cell(var);
  return v ? v->data() : nullptr;
}

} // namespace

extern "C" char *getenv(const char *name) noexcept {
  name = unpromised(name);
  if (name == nullptr || *name == '\0')
    return nullptr;
  std::string_view n(name);
  if (!store_exists() || env_busy)
    return environ_value(n);
  env_call busy;
  // Callers read errno around getenv as they would around the C library's, which keeps it.
  int saved_errno = errno;
  char *result = store_value(n);
  errno = saved_errno;
  return result;
}

extern "C" char *_getenv(const char *name) noexcept { return getenv(name); }

extern "C" int putenv(char *string) noexcept {
  string = unpromised(string);
  if (string == nullptr || *string == '\0') {
    errno = EINVAL;
    return -1;
  }
  std::string_view s(string);
  int offset = assignment(s, 0);
  if (offset <= 0) {
    errno = EINVAL;
    return -1;
  }
  std::string_view name = s.substr(0, static_cast<std::size_t>(offset));
  std::string_view value = s.substr(static_cast<std::size_t>(offset) + 1);
  if (env_busy) {
    errno = EBUSY;
    return -1;
  }
  if (!store_exists()) {
    std::string n(name);
    early_set(n, string + offset + 1, 1);
    return 0;
  }
  return bind_exported(name, value, 1);
}

extern "C" int setenv(const char *name, const char *value, int overwrite) noexcept {
  value = unpromised(value);
  if (bad_name(name)) {
    errno = EINVAL;
    return -1;
  }
  if (value == nullptr)
    value = "";
  if (env_busy) {
    errno = EBUSY;
    return -1;
  }
  if (!store_exists()) {
    early_set(name, value, overwrite);
    return 0;
  }
  return bind_exported(name, value, overwrite);
}

extern "C" int unsetenv(const char *name) noexcept {
  name = unpromised(name);
  if (bad_name(name)) {
    errno = EINVAL;
    return -1;
  }
  if (env_busy) {
    errno = EBUSY;
    return -1;
  }
  if (!store_exists()) {
    early_unset(name);
    return 0;
  }
  env_call busy;
  unbind_variable(name);
  array_needs_making = 1;
  maybe_make_export_env();
  return 0;
}

int getmaxgroups() {
  static int maxsys = -1;
  if (maxsys > 0)
    return maxsys;
  long n = sysconf(_SC_NGROUPS_MAX);
  maxsys = n > 0 ? static_cast<int>(n) : 64;
  return maxsys;
}

long getmaxchild() {
  static long maxchild = -1;
  if (maxchild > 0)
    return maxchild;
  maxchild = sysconf(_SC_CHILD_MAX);
  return maxchild;
}
