// The exported environment: the vector of entries that executed programs receive, rebuilt from
// the exported variables and functions only when something has changed.
#include <cstring>
#include <unistd.h>

#include "flags.h"
#include "general.h"
#include "print_cmd.h"
#include "variables.h"

// Keeps the environment block that environ points to in step with the shell's exported variables
// and functions. A rebuild frees the old entries, collects "name=value" strings from the scopes
// and the function table, and appends them one by one; single entries can also be replaced in
// place between rebuilds. The array_needs_making flag decides whether a rebuild runs, so code that
// changes something exported has to set it. Entries below export_env_index are owned strings, and
// a null pointer follows the last one.
char **export_env = nullptr;
int export_env_index = 0;
int export_env_size = 0;

namespace {
// The slots behind export_env; each entry is a C string owned by the vector. The vector lives
// until the process ends, since environ points into it while exit handlers run.
std::vector<char *> &env_slots = *new std::vector<char *>;

char *new_entry(std::string_view s) {
  char *p = new char[s.size() + 1];
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// Growing the vector may move its storage, so export_env and environ are both set again here; a
// pointer taken earlier may dangle.
void resize_env(int n) {
  env_slots.resize(static_cast<std::size_t>(n), nullptr);
  export_env_size = n;
  export_env = env_slots.data();
  environ = export_env;
}

void append_entry(std::string_view s) {
  // One slot stays reserved for the closing null: with size 16 and index 15 the vector grows to 32
  // before slots 15 and 16 are written.
  if (export_env_index >= export_env_size - 1)
    resize_env(export_env_size + 16);
  export_env[export_env_index++] = new_entry(s);
  export_env[export_env_index] = nullptr;
}

constexpr std::string_view func_prefix = "YOSK_FUNC_";
constexpr std::string_view func_suffix = "%%";
} // namespace

std::string mk_env_string(std::string_view name, opt_value value, int isfunc) {
  std::string s;
  if (isfunc && value) {
    s.reserve(func_prefix.size() + name.size() + func_suffix.size() + 1 + value->size());
    s.append(func_prefix).append(name).append(func_suffix);
  } else {
    s.reserve(name.size() + 1 + (value ? value->size() : 0));
    s.append(name);
  }
  s.push_back('=');
  if (value)
    s.append(*value);
  return s;
}

std::vector<std::string> make_env_array_from_var_list(const std::vector<shell_variable *> &vars) {
  std::vector<std::string> list;
  list.reserve(vars.size());
  for (shell_variable *var : vars) {
    // The cached string is reused without looking at the value, so whoever changes the variable
    // must drop it, as the binding code does with forget_export_string.
    if (var->export_string) {
      list.push_back(*var->export_string);
      continue;
    }
    opt_value value;
    if (function_p(var)) {
      command *body = function_cell(var);
      if (body)
        value = named_function_string("", body, 0);
    } else if (array_p(var) || assoc_p(var)) {
      continue;
    } else if (const std::string *s = value_cell(var)) {
      value = *s;
    }
    // A variable with no value yields no entry at all, unlike one holding an empty string, which
    // yields "name=".
    if (!value)
      continue;
    std::string entry = mk_env_string(var->name, value, function_p(var));
    var->export_string = std::make_unique<std::string>(entry);
    list.push_back(std::move(entry));
  }
  return list;
}

std::vector<std::string> make_var_export_array(var_context *vcxt) {
  std::optional<var_list> vars = map_over(export_environment_candidate, vcxt);
  if (!vars)
    return {};
  return make_env_array_from_var_list(*vars);
}

std::vector<std::string> make_func_export_array() {
  std::optional<var_list> vars = map_over_funcs(visible_and_exported);
  if (!vars)
    return {};
  return make_env_array_from_var_list(*vars);
}

void add_temp_array_to_env(std::vector<std::string> temp_array, int do_supersede) {
  for (std::string &s : temp_array) {
    if (do_supersede)
      add_or_supercede_exported_var(std::move(s));
    else
      append_entry(s);
  }
}

char **add_or_supercede_exported_var(std::string assign) {
  int equal_offset = assignment(assign, 0);
  if (equal_offset == 0)
    return export_env;
  // The compared length includes the '=': for "PATH=/bin" the offset is 4 and five characters are
  // compared, so "PATHS=x" does not match.
  std::size_t len = static_cast<std::size_t>(equal_offset) + 1;
  // A function entry replaces only another function entry of the same name.
  if (assign.compare(len, 4, "() {") == 0)
    len += 4;
  for (int i = 0; i < export_env_index; i++) {
    if (std::strncmp(assign.c_str(), export_env[i], len) == 0) {
      delete[] export_env[i];
      export_env[i] = new_entry(assign);
      return export_env;
    }
  }
  append_entry(assign);
  return export_env;
}

// The prefix length counts the '=', so "_=" with 2 and the value "ls" gives "_=ls". The flag is
// untouched, and the next rebuild discards this entry.
void update_export_env_inplace(std::string_view env_prefix, int preflen, opt_value value) {
  std::string evar(env_prefix.substr(0, static_cast<std::size_t>(preflen)));
  if (value)
    evar.append(*value);
  add_or_supercede_exported_var(std::move(evar));
}

void put_command_name_into_env(std::string_view command_name) {
  update_export_env_inplace("_=", 2, command_name);
}

// Counts a name once for each scope holding it, so shadowed variables make the result an upper
// bound, which suits sizing.
int n_shell_variables() {
  int n = 0;
  for (var_context *vc = shell_variables; vc; vc = vc->down)
    n += hash_size(vc->table.get());
  return n;
}

int chkexport(std::string_view name) {
  shell_variable *v = find_variable(name);
  if (v && exported_p(v)) {
    // Forces the rebuild even if nothing was marked as changed.
    array_needs_making = 1;
    maybe_make_export_env();
    return 1;
  }
  return 0;
}

void maybe_make_export_env() {
  if (!array_needs_making)
    return;
  for (int i = 0; i < export_env_index; i++) {
    delete[] export_env[i];
    export_env[i] = nullptr;
  }
  int new_size =
      n_shell_variables() + hash_size(shell_functions.get()) + hash_size(temporary_env.get()) + 1;
  if (export_env_size < new_size)
    resize_env(new_size);
  export_env_index = 0;
  export_env[0] = nullptr;

  std::vector<std::string> vars;
  if (temporary_env) {
    // The temporary environment is searched as a scope of its own in front of all others.
    var_context tcxt;
    tcxt.table = std::move(temporary_env);
    tcxt.down = shell_variables;
    vars = make_var_export_array(&tcxt);
    // The table must go back before tcxt is destroyed, or the temporary variables would be freed
    // with it.
    temporary_env = std::move(tcxt.table);
  } else {
    vars = make_var_export_array(shell_variables);
  }
  add_temp_array_to_env(std::move(vars), 0);
  if (!restricted)
    add_temp_array_to_env(make_func_export_array(), 0);
  array_needs_making = 0;
}
