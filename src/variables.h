// The variable store: variable and function records, the chain of scopes, lookup, binding,
// unsetting, the temporary and exported environments, and the listings built on them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "array.h"
#include "assoc.h"
#include "hashlib.h"
#include "record_cache.h"

struct command;
struct function_def;
struct word_list;
struct word_desc;
struct shell_variable;

// Attribute bits of a variable.
inline constexpr int ATTR_EXPORTED = 0x1;
inline constexpr int ATTR_READONLY = 0x2;
inline constexpr int ATTR_ARRAY = 0x4;
inline constexpr int ATTR_FUNCTION = 0x8;
inline constexpr int ATTR_INTEGER = 0x10;
inline constexpr int ATTR_LOCAL = 0x20;
inline constexpr int ATTR_ASSOC = 0x40;
inline constexpr int ATTR_TRACE = 0x80;
inline constexpr int ATTR_UPPERCASE = 0x100;
inline constexpr int ATTR_LOWERCASE = 0x200;
inline constexpr int ATTR_CAPITALIZE = 0x400;
inline constexpr int ATTR_NAMEREF = 0x800;
inline constexpr int ATTR_INVISIBLE = 0x1000;
inline constexpr int ATTR_NO_UNSET = 0x2000;
inline constexpr int ATTR_NO_ASSIGN = 0x4000;
inline constexpr int ATTR_IMPORTED = 0x8000;
inline constexpr int ATTR_NO_FREE = 0x20000;
inline constexpr int ATTR_TEMP_VAR = 0x100000;
inline constexpr int ATTR_PROPAGATE = 0x200000;

// Scope flags.
inline constexpr int CTX_HAS_LOCALS = 0x1;
inline constexpr int CTX_HAS_TEMP_VARS = 0x2;
inline constexpr int CTX_FUNCTION_ENV = 0x4;
inline constexpr int CTX_BUILTIN_ENV = 0x8;
inline constexpr int CTX_TEMP_ENV = 0x10;

// Assignment flags.
inline constexpr int ASSIGN_APPEND = 0x1;
inline constexpr int ASSIGN_MAKE_LOCAL = 0x2;
inline constexpr int ASSIGN_MAKE_ASSOC = 0x4;
inline constexpr int ASSIGN_MAKE_GLOBAL = 0x8;
inline constexpr int ASSIGN_NAMEREF = 0x10;

// A value that may be absent: the variable "has no value" is different from an empty value.
using opt_value = std::optional<std::string_view>;

// Get hook: runs after every successful lookup; may refresh the value; its result is what the
// lookup returns.
using sh_var_value_func_t = shell_variable *(*)(shell_variable *);
// Assign hook: replaces the storing of a value. Arguments: the variable, the text assigned, the
// element index (-1 for scalars and associative arrays) and the associative key (or none).
using sh_var_assign_func_t = shell_variable *(*)(shell_variable *, opt_value value,
                                                 std::int64_t index, opt_value key);

// Function bodies are command trees; the deleter is defined with the store so that units can hold
// and replace a variable's value without the tree's definitions.
struct command_deleter {
  void operator()(command *c) const noexcept;
};
using function_ptr = std::unique_ptr<command, command_deleter>;

// A variable's value by kind: none, a string, an indexed array, an associative array or a
// function body. The attribute bits name the kind; the value follows them.
using var_value = std::variant<std::monostate, std::string, array_ptr, assoc_ptr, function_ptr>;

struct shell_variable {
  std::string name;
  var_value value;
  std::unique_ptr<std::string> export_string; // the environment entry, made when first needed
  sh_var_value_func_t get_hook = nullptr;
  sh_var_assign_func_t assign_hook = nullptr;
  int attributes = 0;
  int context = 0;

  static void *operator new(std::size_t size) { return record_cache<shell_variable>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<shell_variable>::give(p); }
};

// Attribute tests.
inline bool exported_p(const shell_variable *v) { return v->attributes & ATTR_EXPORTED; }
inline bool readonly_p(const shell_variable *v) { return v->attributes & ATTR_READONLY; }
inline bool array_p(const shell_variable *v) { return v->attributes & ATTR_ARRAY; }
inline bool function_p(const shell_variable *v) { return v->attributes & ATTR_FUNCTION; }
inline bool integer_p(const shell_variable *v) { return v->attributes & ATTR_INTEGER; }
inline bool local_p(const shell_variable *v) { return v->attributes & ATTR_LOCAL; }
inline bool assoc_p(const shell_variable *v) { return v->attributes & ATTR_ASSOC; }
inline bool trace_p(const shell_variable *v) { return v->attributes & ATTR_TRACE; }
inline bool uppercase_p(const shell_variable *v) { return v->attributes & ATTR_UPPERCASE; }
inline bool lowercase_p(const shell_variable *v) { return v->attributes & ATTR_LOWERCASE; }
inline bool capcase_p(const shell_variable *v) { return v->attributes & ATTR_CAPITALIZE; }
inline bool nameref_p(const shell_variable *v) { return v->attributes & ATTR_NAMEREF; }
inline bool invisible_p(const shell_variable *v) { return v->attributes & ATTR_INVISIBLE; }
inline bool non_unsettable_p(const shell_variable *v) { return v->attributes & ATTR_NO_UNSET; }
inline bool noassign_p(const shell_variable *v) { return v->attributes & ATTR_NO_ASSIGN; }
inline bool imported_p(const shell_variable *v) { return v->attributes & ATTR_IMPORTED; }
inline bool nofree_p(const shell_variable *v) { return v->attributes & ATTR_NO_FREE; }
inline bool tempvar_p(const shell_variable *v) { return v->attributes & ATTR_TEMP_VAR; }
inline bool propagate_p(const shell_variable *v) { return v->attributes & ATTR_PROPAGATE; }

// Drops the environment entry made from the old value. Most variables never had one, and the test
// keeps the assignment after every command (of $_) from writing the empty pointer again.
inline void forget_export_string(shell_variable *v) {
  if (v->export_string)
    v->export_string.reset();
}

// Value access. The cells return null when the value is of another kind or absent.
inline bool var_isset(const shell_variable *v) { return v->value.index() != 0; }
inline bool var_isnull(const shell_variable *v) { return v->value.index() == 0; }
inline const std::string *value_cell(const shell_variable *v) {
  return std::get_if<std::string>(&v->value);
}
inline std::string *value_cell(shell_variable *v) { return std::get_if<std::string>(&v->value); }
inline array *array_cell(const shell_variable *v) {
  auto p = std::get_if<array_ptr>(&v->value);
  return p ? p->get() : nullptr;
}
inline assoc_table *assoc_cell(const shell_variable *v) {
  auto p = std::get_if<assoc_ptr>(&v->value);
  return p ? p->get() : nullptr;
}
inline command *function_cell(const shell_variable *v) {
  auto p = std::get_if<function_ptr>(&v->value);
  return p ? p->get() : nullptr;
}
// Replace the value; the old one is disposed. A none value leaves the variable without value.
inline void var_setvalue(shell_variable *v, opt_value s) {
  if (s)
    v->value.emplace<std::string>(*s);
  else
    v->value.emplace<std::monostate>();
}
inline void var_takevalue(shell_variable *v, std::string &&s) {
  v->value.emplace<std::string>(std::move(s));
}
inline void var_setarray(shell_variable *v, array_ptr a) { v->value = std::move(a); }
inline void var_setassoc(shell_variable *v, assoc_ptr h) { v->value = std::move(h); }
inline void var_setfunc(shell_variable *v, function_ptr c) { v->value = std::move(c); }
inline void var_clearvalue(shell_variable *v) { v->value.emplace<std::monostate>(); }

// A table of variables owns its records.
using var_table = hash_table<std::unique_ptr<shell_variable>>;
using var_table_ptr = std::unique_ptr<var_table>;
// The table of function definition records owns them.
struct funcdef_deleter {
  void operator()(function_def *f) const noexcept;
};
using funcdef_ptr = std::unique_ptr<function_def, funcdef_deleter>;
using funcdef_table = hash_table<funcdef_ptr>;
using funcdef_table_ptr = std::unique_ptr<funcdef_table>;

// One scope. An outer scope owns the next inner one (`up`); `down` is a plain link outwards.
struct var_context {
  std::optional<std::string> name;
  int scope = 0;
  int flags = 0;
  std::unique_ptr<var_context> up;
  var_context *down = nullptr;
  var_table_ptr table;
  ~var_context();

  static void *operator new(std::size_t size) { return record_cache<var_context>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<var_context>::give(p); }
};

// The store.
extern var_context *shell_variables;
extern var_context *global_variables;
extern var_table_ptr shell_functions;
extern funcdef_table_ptr shell_function_defs;
extern var_table_ptr temporary_env;
extern int variable_context;
extern var_table *last_table_searched;
extern int array_needs_making;

// Records and scopes.
void create_variable_tables();
std::unique_ptr<var_context> new_var_context(opt_value name, int flags);
void dispose_var_context(std::unique_ptr<var_context> vc);
int set_context(shell_variable *var);
var_context *push_var_context(opt_value name, int flags, var_table_ptr table);
void pop_var_context();
var_context *push_scope(int flags, var_table_ptr table);
// Ends a builtin scope; temporary variables marked to survive move to the scope below.
void pop_scope(int is_special);
// A function call: the call's temporary environment (moved in) becomes its scope's table.
void push_context(opt_value name, int is_subshell, var_table_ptr table);
void pop_context();
// Empties the store down to an empty global scope (vcxt is the innermost scope).
void delete_all_contexts(var_context *vcxt);
void push_func_var(std::unique_ptr<shell_variable> var);
void push_exported_var(std::unique_ptr<shell_variable> var);

// Lookup.
shell_variable *hash_lookup(std::string_view name, var_table *table);
shell_variable *var_lookup(std::string_view name, var_context *vcontext);
shell_variable *find_variable_internal(std::string_view name, int force_tempenv);
// The main lookup; names and values are never copied. Null when the name is unset.
shell_variable *find_variable(std::string_view name);
// A name with its hash worked out at compile time, for the names the shell itself looks up on
// every function call and the like.
struct hashed_name {
  std::string_view name;
  std::uint32_t hash;
  consteval explicit hashed_name(std::string_view n) : name(n), hash(hash_string(n)) {}
};
// find_variable for such a name.
shell_variable *find_variable(const hashed_name &name);
// A lookup of a fixed name that remembers the variable it found in the global table, for the
// names looked up around every function call and command.
struct remembered_lookup {
  const hashed_name &name;
  shell_variable *var = nullptr;
  std::uint64_t removals = 0;
};
// find_variable for the lookup's name; the same result, found without a search of the global
// table while no variable has left it since the last time.
shell_variable *find_variable(remembered_lookup &lookup);
shell_variable *find_variable_noref(std::string_view name);
shell_variable *find_variable_tempenv(std::string_view name);
shell_variable *find_variable_notempenv(std::string_view name);
shell_variable *find_shell_variable(std::string_view name);
shell_variable *find_global_variable(std::string_view name);
shell_variable *find_global_variable_noref(std::string_view name);
shell_variable *find_variable_nameref(shell_variable *v);
shell_variable *find_variable_last_nameref(std::string_view name);
shell_variable *find_global_variable_last_nameref(std::string_view name);
shell_variable *find_nameref_at_context(shell_variable *v, var_context *vc);
shell_variable *find_variable_nameref_context(shell_variable *v, var_context *vc,
                                              var_context **nvcp);
shell_variable *find_variable_last_nameref_context(shell_variable *v, var_context *vc,
                                                   var_context **nvcp);
shell_variable *find_function(std::string_view name);
function_def *find_function_def(std::string_view name);
// The value as a scalar (element 0 or key "0" of an array), not a copy; null when none.
const std::string *get_variable_value(const shell_variable *var);
const std::string *get_string_value(std::string_view name);
const char *sh_get_env_value(const char *name);
shell_variable *set_if_not(std::string_view name, std::string_view value);

// Creating and binding.
std::unique_ptr<shell_variable> new_shell_variable(std::string_view name);
shell_variable *make_new_variable(std::string_view name, var_table *table);
// Assigns in the scope the name lives in (following references), else globally; the variable
// that holds the value, or null. A readonly variable is reported and returned unchanged.
shell_variable *bind_variable(std::string_view name, opt_value value, int flags);
// bind_variable for a name the shell itself assigns.
shell_variable *bind_variable(const hashed_name &name, opt_value value, int flags);
shell_variable *bind_global_variable(std::string_view name, opt_value value, int flags);
shell_variable *bind_variable_internal(std::string_view name, opt_value value, var_table *table,
                                       int hflags, int aflags);
shell_variable *bind_variable_value(shell_variable *var, opt_value value, int aflags);
shell_variable *bind_int_variable(std::string_view lhs, opt_value rhs);
shell_variable *bind_var_to_int(std::string_view var, std::int64_t val);
std::optional<std::string> make_variable_value(shell_variable *var, opt_value value, int flags);
// The local of the running function for name, made invisible (declared, no value) when new.
shell_variable *make_local_variable(std::string_view name);
shell_variable *make_new_array_variable(std::string_view name);
shell_variable *make_new_assoc_variable(std::string_view name);
shell_variable *make_local_array_variable(std::string_view name, int assoc_ok);
shell_variable *make_local_assoc_variable(std::string_view name);
shell_variable *bind_function(std::string_view name, const command *value);
void bind_function_def(std::string_view name, function_def *value);
void set_var_read_only(std::string_view name);

// Unsetting.
void dispose_variable_value(shell_variable *var);
void dispose_variable(std::unique_ptr<shell_variable> var);
void delete_all_variables(var_table *hashed_vars);
// Unsets along the scopes (never the temporary environment); a local of the running function
// leaves an invisible placeholder. 0, or -1 when the name is not set.
int unbind_variable(std::string_view name);
// unbind_variable for a name the shell itself unsets.
int unbind_variable(const hashed_name &name);
int unbind_nameref(std::string_view name);
int makunbound(std::string_view name, var_context *vc);
int delete_var(std::string_view name, var_context *vc);
int unbind_func(std::string_view name);
int unbind_function_def(std::string_view name);
void kill_all_local_variables();

// Temporary environment.
// One NAME=value written before a command, into temporary_env; 0 when refused.
int assign_in_env(const word_desc *word, int run_handler);
shell_variable *bind_tempenv_variable(std::string_view name, opt_value value);
shell_variable *find_tempenv_variable(std::string_view name);
void dispose_used_env_vars();
void merge_temporary_env();
void propagate_temp_var(std::unique_ptr<shell_variable> var);
void push_temp_var(std::unique_ptr<shell_variable> var);

// Start-up import and default variables.
void initialize_shell_variables(char **env, int privileged);
void adjust_shell_level(int change);
void initialize_shell_level();
void set_pwd();
void set_ppid();
void uidset();
void make_vers_array();
void set_machine_vars();
void set_home_var();
void set_shell_var();
const char *sh_get_home_dir();
std::string get_yosk_name();
void sh_set_lines_and_columns(int lines, int cols);
// Defines one imported function: the hook parses `text` (the name, a blank and the entry's value)
// and defines the function only when the text is exactly one function definition and the name in
// it is `name`; anything else defines nothing. Non-zero when it defined the function. It is the
// string evaluator's import_function_definition unless a test puts another in its place; while
// it is null no function is imported, and such entries are kept as invisible variables and
// passed on as they came.
using funcdef_import_hook_t = int (*)(std::string_view name, const std::string &text);
extern funcdef_import_hook_t import_function_hook;

// Exported environment.
extern char **export_env;
extern int export_env_index;
extern int export_env_size;
// Rebuilds export_env (and environ) when array_needs_making is set.
void maybe_make_export_env();
int chkexport(std::string_view name);
std::string mk_env_string(std::string_view name, opt_value value, int isfunc);
std::vector<std::string> make_env_array_from_var_list(const std::vector<shell_variable *> &vars);
std::vector<std::string> make_var_export_array(var_context *vcxt);
std::vector<std::string> make_func_export_array();
void add_temp_array_to_env(std::vector<std::string> temp_array, int do_supersede);
char **add_or_supercede_exported_var(std::string assign);
void update_export_env_inplace(std::string_view env_prefix, int preflen, opt_value value);
void put_command_name_into_env(std::string_view command_name);
int n_shell_variables();

// The positional parameters: $0 to $9, then the rest.
extern std::optional<std::string> dollar_vars[10];
// The holder is never destroyed: releasing a long list word by word when the process exits
// would only slow down each exit.
extern std::unique_ptr<word_list> &rest_of_args;
// The parameters past $9 become copies of the words of list; the cells of the old ones take the
// new words in their own room, so that `set -- "$@" x` copies only what is new.
void set_rest_of_args(const word_list *list);
// The words from list on become the positional parameters without being copied: their texts
// move into $1 to $9 and the cells past the ninth are taken from the list, which then ends
// there. For a list whose owner has no further use for its words.
void take_positional_words(word_list *list);

// Positional-parameter stack. A push moves the parameters onto the stack and leaves none set:
// its callers make new ones at once.
void push_dollar_vars();
void pop_dollar_vars();
void dispose_saved_dollar_vars();
void push_args(const word_list *list);
void pop_args();

// Pipeline status array.
void set_pipestatus_array(const int *ps, int nproc);
int set_pipestatus_from_exit(int s);
array_ptr save_pipestatus_array();
void restore_pipestatus_array(array_ptr a);

// Listing. Vectors hold the live records; their owner frees the vector only.
using sh_var_map_func_t = int (*)(shell_variable *);
using var_list = std::vector<shell_variable *>;
struct vlist {
  var_list items;
  int capacity = 0;
  int count = 0;
};
std::unique_ptr<vlist> vlist_alloc(int nentries);
std::unique_ptr<vlist> vlist_realloc(std::unique_ptr<vlist> vlist, int n);
void vlist_add(vlist *vlist, shell_variable *var);
void flatten(var_table *var_hash_table, sh_var_map_func_t func, vlist *vlist);
std::optional<var_list> map_over(sh_var_map_func_t function, var_context *vc);
std::optional<var_list> map_over_funcs(sh_var_map_func_t function);
void sort_variables(var_list &array);
std::optional<var_list> vapply(sh_var_map_func_t func);
std::optional<var_list> fapply(sh_var_map_func_t func);
std::optional<var_list> all_shell_variables();
std::optional<var_list> all_visible_variables();
std::optional<var_list> all_exported_variables();
std::optional<var_list> local_exported_variables();
std::optional<var_list> all_array_variables();
std::optional<var_list> all_shell_functions();
std::optional<var_list> all_visible_functions();
std::optional<var_list> all_local_variables();
std::optional<std::vector<std::string>> all_variables_matching_prefix(opt_value prefix);
int visible_var(shell_variable *var);
int visible_and_exported(shell_variable *var);
int export_environment_candidate(shell_variable *var);
int local_and_exported(shell_variable *var);
int variable_in_context(shell_variable *var);
int visible_array_vars(shell_variable *var);
void print_var_list(const var_list *list);
void print_func_list(const var_list *list);
void print_assignment(shell_variable *var);
void print_var_value(shell_variable *var, int quote);
void print_var_function(shell_variable *var);

// Special variables: after an assignment or unset the store runs the name's handler.
using sh_sv_func_t = void (*)(std::string_view name);
struct special_var {
  const char *name;
  sh_sv_func_t function;
};
std::string_view stupidly_hack_special_variables(std::string_view name);
int find_special_var(std::string_view name);
int sv_compare(const special_var *sv1, const special_var *sv2);
void reinit_special_variables();
void sv_ifs(std::string_view name);
void sv_path(std::string_view name);
void sv_mail(std::string_view name);
void sv_funcnest(std::string_view name);
void sv_globignore(std::string_view name);
void sv_comp_wordbreaks(std::string_view name);
void sv_terminal(std::string_view name);
void sv_hostfile(std::string_view name);
void sv_histsize(std::string_view name);
void sv_histignore(std::string_view name);
void sv_history_control(std::string_view name);
void sv_histchars(std::string_view name);
void sv_histtimefmt(std::string_view name);
void sv_tz(std::string_view name);
void sv_ignoreeof(std::string_view name);
void sv_optind(std::string_view name);
void sv_opterr(std::string_view name);
void sv_strict_posix(std::string_view name);
void sv_locale(std::string_view name);
void sv_xtracefd(std::string_view name);
void sv_shcompat(std::string_view name);
void sv_childmax(std::string_view name);

// Dynamic variables.
extern std::uint64_t rseed;
extern int last_random_value;
extern int seeded_subshell;
extern std::intmax_t seconds_value_assigned;
void initialize_dynamic_variables();
shell_variable *init_seconds_var();
shell_variable *init_dynamic_array_var(std::string_view name, sh_var_value_func_t getfunc,
                                       sh_var_assign_func_t setfunc, int attrs);
shell_variable *init_dynamic_assoc_var(std::string_view name, sh_var_value_func_t getfunc,
                                       sh_var_assign_func_t setfunc, int attrs);
shell_variable *init_funcname_var();
void make_funcname_visible(int on_or_off);
// The same for the FUNCNAME variable a caller has found already (null does nothing).
void show_funcname(shell_variable *v, bool visible);
int get_random_number();
void seedrand();
void sbrand(std::uint64_t seed);
int brand();
shell_variable *build_hashcmd(shell_variable *self);
shell_variable *build_aliasvar(shell_variable *self);
