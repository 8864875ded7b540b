// The variable store: scopes, lookup with name references, binding by attribute, unsetting with
// the local placeholder rule, the temporary environment and the positional-parameter stack.
#include "variables.h"

#include <charconv>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <functional>

#include "arrayfunc.h"
#include "assoc.h"
#include "builtins/common.h"
#include "command.h"
#include "copy_cmd.h"
#include "dispose_cmd.h"
#include "error.h"
#include "execute_cmd.h"
#include "expr.h"
#include "flags.h"
#include "general.h"
#include "make_cmd.h"
#include "pcomplete.h"
#include "print_cmd.h"
#include "quit.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "yoskline.h"

var_context *shell_variables = nullptr;
var_context *global_variables = nullptr;
var_table_ptr shell_functions;
funcdef_table_ptr shell_function_defs;
var_table_ptr temporary_env;
int variable_context = 0;
var_table *last_table_searched = nullptr;
int array_needs_making = 1;

std::optional<std::string> dollar_vars[10];
std::unique_ptr<word_list> &rest_of_args = *new std::unique_ptr<word_list>;

namespace {
// Counts the removals of variables from the global table (and new global tables): a remembered
// top-level lookup is right while the count is what it was when the lookup was made.
std::uint64_t global_removals = 0;

// The global scope; every inner scope hangs off it through `up`. Its holder is never destroyed:
// releasing every variable when the process exits would only slow down each exit.
std::unique_ptr<var_context> &global_scope() {
  static auto *holder = new std::unique_ptr<var_context>;
  return *holder;
}
// Destroyed at exit: from then on the store reads as absent, for the libraries' exit code that
// still asks for environment variables while the tables beside it are being destroyed.
struct forget_scopes_at_exit {
  ~forget_scopes_at_exit() { shell_variables = global_variables = nullptr; }
} forget_scopes;

// The emptied table of the last function scope that ended, kept for the next scope that needs
// one: a function with locals would otherwise make and free a table on every call.
var_table_ptr spare_scope_table;

// A scope's table, made on demand.
var_table *scope_table(var_context *vc, int buckets) {
  if (!vc->table) {
    if (spare_scope_table && spare_scope_table->bucket_count == buckets)
      vc->table = std::move(spare_scope_table);
    else
      vc->table = hash_create<std::unique_ptr<shell_variable>>(buckets);
  }
  return vc->table.get();
}

var_table *global_table() { return global_variables->table.get(); }

bool vc_isfuncenv(const var_context *vc) { return vc->flags & CTX_FUNCTION_ENV; }
bool vc_isbltnenv(const var_context *vc) { return vc->flags & CTX_BUILTIN_ENV; }
bool vc_istempscope(const var_context *vc) {
  return (vc->flags & (CTX_TEMP_ENV | CTX_BUILTIN_ENV)) != 0;
}

// The function scope of the running call, if any.
var_context *current_function_scope() {
  for (var_context *vc = shell_variables; vc; vc = vc->down)
    if (vc_isfuncenv(vc) && vc->scope == variable_context)
      return vc;
  return nullptr;
}

int lookup_force_tempenv() {
  return expanding_redir == 0 && (assigning_in_environment || executing_builtin);
}

// Case conversion of a whole value: the first character for capitalize, every one otherwise.
std::string convert_case(std::string_view text, int attrs) {
  std::string out;
  std::mbstate_t in_state{}, out_state{};
  std::size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    wchar_t wc;
    std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &in_state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      // Bytes that are no character of the locale pass through unchanged.
      out.push_back(text[i]);
      in_state = std::mbstate_t{};
      i++;
      first = false;
      continue;
    }
    bool upper = (attrs & ATTR_CAPITALIZE) ? first : (attrs & ATTR_UPPERCASE) != 0;
    wchar_t cc = upper ? static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wc)))
                       : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wc)));
    char buf[MB_LEN_MAX];
    std::size_t m = std::wcrtomb(buf, cc, &out_state);
    if (m == static_cast<std::size_t>(-1))
      out.append(text.substr(i, n));
    else
      out.append(buf, m);
    i += n;
    first = false;
  }
  return out;
}

// The current value as a string for appending: element 0 or key "0" of an array.
std::string_view current_value(const shell_variable *v) {
  const std::string *s = get_variable_value(v);
  return s ? std::string_view(*s) : std::string_view();
}
} // namespace

void command_deleter::operator()(command *c) const noexcept {
  dispose_command(std::unique_ptr<command>(c));
}

void funcdef_deleter::operator()(function_def *f) const noexcept {
  dispose_function_def(std::unique_ptr<function_def>(f));
}

var_context::~var_context() {
  // Inner scopes are released one at a time, so that deep recursion leaves no deep destructor.
  while (up)
    up = std::move(up->up);
}

// ---------------------------------------------------------------------------------------------
// Records and scopes

// The function tables are made with the first function: most scripts define none.
void create_variable_tables() {
  if (!shell_variables) {
    global_removals++;
    global_scope() = new_var_context(std::nullopt, 0);
    global_scope()->scope = 0;
    global_scope()->table = hash_create<std::unique_ptr<shell_variable>>(64);
    shell_variables = global_variables = global_scope().get();
  }
}

std::unique_ptr<var_context> new_var_context(opt_value name, int flags) {
  std::unique_ptr<var_context> vc(new var_context);
  if (name)
    vc->name.emplace(*name);
  vc->scope = variable_context;
  vc->flags = flags;
  return vc;
}

void dispose_var_context(std::unique_ptr<var_context> vc) {
  if (vc && vc->table)
    delete_all_variables(vc->table.get());
}

int set_context(shell_variable *var) { return var->context = variable_context; }

var_context *push_var_context(opt_value name, int flags, var_table_ptr table) {
  auto vc = new_var_context(name, flags);
  if (table) {
    hash_walk(table.get(), [](hash_entry<std::unique_ptr<shell_variable>> *e) {
      set_context(e->data.get());
      return 0;
    });
    vc->table = std::move(table);
    vc->flags |= CTX_HAS_TEMP_VARS;
  }
  vc->down = shell_variables;
  var_context *raw = vc.get();
  shell_variables->up = std::move(vc);
  shell_variables = raw;
  return raw;
}

namespace {

// Detaches the innermost scope from the chain; the scope below becomes innermost.
std::unique_ptr<var_context> detach_innermost() {
  var_context *vcxt = shell_variables;
  std::unique_ptr<var_context> popped = std::move(vcxt->down->up);
  shell_variables = vcxt->down;
  popped->down = nullptr;
  return popped;
}

} // namespace

// Hands every variable of a popped scope's table to a flush function, emptying the table.
template <class F> static void flush_scope_table(var_table *table, F &&flush) {
  if (!table)
    return;
  for (int i = 0; i < table->bucket_count; i++)
    for (auto *e = table->chains[i].get(); e; e = e->next.get())
      if (e->data)
        flush(std::move(e->data));
  hash_flush(table);
}

void pop_var_context() {
  var_context *vcxt = shell_variables;
  if (!vc_isfuncenv(vcxt)) {
    internal_error("pop_var_context: head of shell_variables not a function context");
    return;
  }
  if (!vcxt->down) {
    internal_error("pop_var_context: no global_variables context");
    return;
  }
  std::unique_ptr<var_context> popped = detach_innermost();
  flush_scope_table(popped->table.get(), push_func_var);
  if (popped->table && popped->table->entry_count == 0 && !spare_scope_table)
    spare_scope_table = std::move(popped->table);
  dispose_var_context(std::move(popped));
}

var_context *push_scope(int flags, var_table_ptr table) {
  return push_var_context(std::nullopt, flags, std::move(table));
}

void pop_scope(int is_special) {
  var_context *vcxt = shell_variables;
  if (!vc_istempscope(vcxt)) {
    internal_error("pop_scope: head of shell_variables not a temporary environment scope");
    return;
  }
  if (!vcxt->down)
    return;
  std::unique_ptr<var_context> popped = detach_innermost();
  if (is_special)
    flush_scope_table(popped->table.get(), push_func_var);
  else
    flush_scope_table(popped->table.get(), push_exported_var);
  popped.reset();
  sv_ifs("IFS");
}

void push_context(opt_value name, int is_subshell, var_table_ptr table) {
  if (!is_subshell)
    push_dollar_vars();
  variable_context++;
  push_var_context(name, CTX_FUNCTION_ENV, std::move(table));
}

namespace {
// Whether a scope holds a variable with a special-variable handler (IFS, the locale variables,
// ...): only the end of such a scope can change what word splitting uses.
bool holds_special_variable(const var_table *table) {
  bool found = false;
  hash_walk(table, [&found](const hash_entry<std::unique_ptr<shell_variable>> *e) {
    found = find_special_var(e->key) >= 0;
    return found ? -1 : 0;
  });
  return found;
}
} // namespace

void pop_context() {
  pop_dollar_vars();
  variable_context--;
  bool rerun_ifs = holds_special_variable(shell_variables->table.get());
  pop_var_context();
  if (rerun_ifs)
    sv_ifs("IFS");
}

void delete_all_contexts(var_context *vcxt) {
  if (!vcxt || !global_variables)
    return;
  // The global scope owns every scope inside it: cutting the chain there releases them all,
  // also any inside vcxt, which would otherwise hang off a released scope.
  global_variables->up.reset();
  delete_all_variables(global_table());
  shell_variables = global_variables;
}

namespace {

// Copies a temporary variable into the scope that receives it when its own scope ends.
shell_variable *copy_into_receiving_scope(const shell_variable *var, var_table *table) {
  const std::string *val = value_cell(var);
  return bind_variable_internal(var->name, val ? opt_value(*val) : std::nullopt, table, 0, 0);
}

} // namespace

void push_func_var(std::unique_ptr<shell_variable> var) {
  if (tempvar_p(var.get()) && (posixly_correct || propagate_p(var.get()))) {
    var_context *recv = shell_variables;
    if ((vc_isfuncenv(recv) || (recv->flags & 0x1C) == CTX_TEMP_ENV) && !recv->table)
      recv->table = hash_create<std::unique_ptr<shell_variable>>(64);
    shell_variable *v = copy_into_receiving_scope(var.get(), recv->table.get());
    if (recv == global_variables)
      var->attributes &= ~(ATTR_TEMP_VAR | ATTR_PROPAGATE);
    else
      recv->flags |= CTX_HAS_TEMP_VARS;
    if (v)
      v->attributes |= var->attributes;
  } else {
    stupidly_hack_special_variables(var->name);
  }
  dispose_variable(std::move(var));
}

void push_exported_var(std::unique_ptr<shell_variable> var) {
  constexpr int wanted = ATTR_TEMP_VAR | ATTR_EXPORTED | ATTR_PROPAGATE;
  if ((var->attributes & wanted) == wanted) {
    var->attributes &= ~ATTR_TEMP_VAR;
    var_context *recv = shell_variables;
    shell_variable *v = copy_into_receiving_scope(var.get(), scope_table(recv, 4));
    if (recv == global_variables)
      var->attributes &= ~ATTR_PROPAGATE;
    if (v)
      v->attributes |= var->attributes;
  } else {
    stupidly_hack_special_variables(var->name);
  }
  dispose_variable(std::move(var));
}

// ---------------------------------------------------------------------------------------------
// Lookup

shell_variable *hash_lookup(std::string_view name, var_table *table) {
  auto *e = hash_search(name, table, 0);
  if (!e)
    return nullptr;
  last_table_searched = table;
  return e->data.get();
}

namespace {
// What a lookup hands out: a dynamic variable's value is brought up to date by its get hook.
shell_variable *with_value(shell_variable *v) { return v && v->get_hook ? v->get_hook(v) : v; }
// A name reference stands for the variable it names.
shell_variable *through_ref(shell_variable *v) {
  return v && nameref_p(v) ? find_variable_nameref(v) : v;
}
} // namespace

namespace {
// One table searched for a name whose hash is known.
shell_variable *hashed_table_lookup(std::string_view name, std::uint32_t h, var_table *table) {
  if (!table || table->entry_count == 0)
    return nullptr;
  auto *e = hash_detail::find(name, h, table);
  if (!e)
    return nullptr;
  e->hit_count++;
  last_table_searched = table;
  return e->data.get();
}

// var_lookup with the name's hash, which serves every scope searched.
shell_variable *hashed_var_lookup(std::string_view name, std::uint32_t h, var_context *vcontext) {
  for (var_context *vc = vcontext; vc; vc = vc->down)
    if (shell_variable *v = hashed_table_lookup(name, h, vc->table.get()))
      return v;
  return nullptr;
}

shell_variable *hashed_find_variable_internal(std::string_view name, std::uint32_t h,
                                              int force_tempenv) {
  bool search_tempenv = force_tempenv || (expanding_redir == 0 && subshell_environment);
  shell_variable *v = nullptr;
  if (search_tempenv && temporary_env)
    v = hashed_table_lookup(name, h, temporary_env.get());
  if (!v)
    v = hashed_var_lookup(name, h, shell_variables);
  return with_value(v);
}
} // namespace

shell_variable *var_lookup(std::string_view name, var_context *vcontext) {
  return hashed_var_lookup(name, hash_string(name), vcontext);
}

shell_variable *find_variable_internal(std::string_view name, int force_tempenv) {
  return hashed_find_variable_internal(name, hash_string(name), force_tempenv);
}

shell_variable *find_variable_nameref(shell_variable *v) {
  shell_variable *orig = v;
  int level = 0;
  while (v && nameref_p(v)) {
    if (++level > 8)
      return nullptr;
    const std::string *newname = value_cell(v);
    if (!newname || newname->empty())
      return nullptr;
    shell_variable *t = find_variable_internal(*newname, lookup_force_tempenv());
    if (t == orig || t == v) {
      internal_warning("%s: circular name reference", orig->name.c_str());
      return nullptr;
    }
    v = t;
  }
  return v;
}

namespace {
// The last name reference of the chain that starts at v, each name looked up by next.
template <class Lookup> shell_variable *last_nameref_of(shell_variable *v, Lookup next) {
  shell_variable *nv = v;
  int level = 0;
  while (v && nameref_p(v)) {
    if (++level > 8)
      return nullptr;
    const std::string *newname = value_cell(v);
    if (!newname || newname->empty())
      return nullptr;
    nv = v;
    v = next(*newname);
  }
  return nv;
}
} // namespace

shell_variable *find_variable_last_nameref(std::string_view name) {
  return last_nameref_of(find_variable_noref(name), [](const std::string &n) {
    return find_variable_internal(n, lookup_force_tempenv());
  });
}

shell_variable *find_global_variable_last_nameref(std::string_view name) {
  return last_nameref_of(find_global_variable_noref(name),
                         [](const std::string &n) { return find_global_variable_noref(n); });
}

shell_variable *find_nameref_at_context(shell_variable *v, var_context *vc) {
  shell_variable *nv = v;
  int level = 1;
  while (nv && nameref_p(nv)) {
    if (++level > 8)
      return nullptr;
    const std::string *newname = value_cell(nv);
    if (!newname || newname->empty())
      return nullptr;
    shell_variable *nv2 = hash_lookup(*newname, vc->table.get());
    if (!nv2)
      break;
    nv = nv2;
  }
  return nv;
}

namespace {
// Follows v's references scope by scope from vc down, stopping at the first variable that is
// not a reference when stop_at_value is set; *nvcp, when set on entry, gets the scope of the
// last one found.
shell_variable *follow_refs_in_contexts(shell_variable *v, var_context *vc, var_context **nvcp,
                                        bool stop_at_value) {
  shell_variable *nv = v;
  for (var_context *nvc = vc; nvc; nvc = nvc->down) {
    shell_variable *nv2 = find_nameref_at_context(nv, nvc);
    if (!nv2)
      continue;
    nv = nv2;
    if (*nvcp)
      *nvcp = nvc;
    if (stop_at_value && !nameref_p(nv))
      break;
  }
  return nv;
}
} // namespace

shell_variable *find_variable_nameref_context(shell_variable *v, var_context *vc,
                                              var_context **nvcp) {
  shell_variable *nv = follow_refs_in_contexts(v, vc, nvcp, true);
  return nameref_p(nv) ? nullptr : nv;
}

shell_variable *find_variable_last_nameref_context(shell_variable *v, var_context *vc,
                                                   var_context **nvcp) {
  shell_variable *nv = follow_refs_in_contexts(v, vc, nvcp, false);
  return nameref_p(nv) ? nv : nullptr;
}

shell_variable *find_variable(std::string_view name) {
  last_table_searched = nullptr;
  return through_ref(find_variable_internal(name, lookup_force_tempenv()));
}

shell_variable *find_variable(const hashed_name &name) {
  last_table_searched = nullptr;
  return through_ref(hashed_find_variable_internal(name.name, name.hash, lookup_force_tempenv()));
}

shell_variable *find_variable(remembered_lookup &lookup) {
  if (temporary_env)
    return find_variable(lookup.name);
  // Without a temporary environment the scopes are searched in order, and in the global table
  // the variable found there last time stays the one found until something leaves the table.
  for (var_context *vc = shell_variables; vc != global_variables; vc = vc->down)
    if (shell_variable *v =
            hashed_table_lookup(lookup.name.name, lookup.name.hash, vc->table.get()))
      return through_ref(with_value(v));
  if (lookup.var && lookup.removals == global_removals) {
    last_table_searched = global_table();
  } else {
    last_table_searched = nullptr;
    lookup.var = hashed_table_lookup(lookup.name.name, lookup.name.hash, global_table());
    lookup.removals = global_removals;
  }
  return through_ref(with_value(lookup.var));
}

shell_variable *find_variable_noref(std::string_view name) {
  return find_variable_internal(name, lookup_force_tempenv());
}

shell_variable *find_variable_tempenv(std::string_view name) {
  return through_ref(find_variable_internal(name, 1));
}

shell_variable *find_variable_notempenv(std::string_view name) {
  return through_ref(find_variable_internal(name, 0));
}

shell_variable *find_shell_variable(std::string_view name) {
  return with_value(through_ref(var_lookup(name, shell_variables)));
}

shell_variable *find_global_variable(std::string_view name) {
  if (!global_variables)
    return nullptr;
  return with_value(through_ref(var_lookup(name, global_variables)));
}

shell_variable *find_global_variable_noref(std::string_view name) {
  if (!global_variables)
    return nullptr;
  return with_value(hash_lookup(name, global_table()));
}

shell_variable *find_function(std::string_view name) {
  return hash_lookup(name, shell_functions.get());
}

function_def *find_function_def(std::string_view name) {
  auto *e = hash_search(name, shell_function_defs.get(), 0);
  return e ? e->data.get() : nullptr;
}

const std::string *get_variable_value(const shell_variable *var) {
  if (!var)
    return nullptr;
  if (array_p(var)) {
    array *a = array_cell(var);
    return a ? array_reference(a, 0) : nullptr;
  }
  if (assoc_p(var)) {
    assoc_table *h = assoc_cell(var);
    return h ? assoc_reference(h, "0") : nullptr;
  }
  return value_cell(var);
}

const std::string *get_string_value(std::string_view name) {
  return get_variable_value(find_variable(name));
}

const char *sh_get_env_value(const char *name) {
  const std::string *s = get_string_value(name);
  return s ? s->c_str() : nullptr;
}

shell_variable *set_if_not(std::string_view name, std::string_view value) {
  if (!shell_variables)
    create_variable_tables();
  if (shell_variable *v = find_variable(name))
    return v;
  return bind_variable_internal(name, value, global_table(), HASH_SKIP_SEARCH, 0);
}

// ---------------------------------------------------------------------------------------------
// Creating and binding

std::unique_ptr<shell_variable> new_shell_variable(std::string_view name) {
  return std::unique_ptr<shell_variable>(
      new shell_variable{std::string(name), {}, nullptr, nullptr, nullptr, 0, 0});
}

shell_variable *make_new_variable(std::string_view name, var_table *table) {
  if (!shell_variables)
    create_variable_tables();
  auto *e = hash_insert_new(name, table);
  e->data = new_shell_variable(name);
  return e->data.get();
}

namespace {
// True when the evaluator would give back text exactly as it stands: an optional '-', then
// "0" or a digit string without a leading zero, within 64 bits. Integer variables are mostly
// assigned numbers the shell itself printed (OPTIND), and this spares the evaluator for them.
bool canonical_decimal(std::string_view text) {
  std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  const std::size_t digits = text.size() - i;
  if (digits == 0 || digits > 19 || (text[i] == '0' && (digits > 1 || i == 1)))
    return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9')
      return false;
  return digits < 19 || text.substr(i) <= "9223372036854775807";
}
} // namespace

std::optional<std::string> make_variable_value(shell_variable *var, opt_value value, int flags) {
  if (integer_p(var)) {
    if (!(flags & ASSIGN_APPEND) && value && canonical_decimal(*value))
      return std::string(*value);
    std::int64_t lval = 0;
    int expok = 1;
    if (flags & ASSIGN_APPEND) {
      lval = evalexp(current_value(var), &expok);
      if (!expok) {
        top_level_cleanup();
        jump_to_top_level(TL_DROP_COMMAND);
      }
    }
    std::int64_t rval = evalexp(value ? *value : std::string_view(), &expok);
    if (!expok) {
      top_level_cleanup();
      jump_to_top_level(TL_DROP_COMMAND);
    }
    if (flags & ASSIGN_APPEND)
      rval = static_cast<std::int64_t>(static_cast<std::uint64_t>(rval) +
                                       static_cast<std::uint64_t>(lval));
    return std::to_string(rval);
  }
  if (var->attributes & (ATTR_CAPITALIZE | ATTR_UPPERCASE | ATTR_LOWERCASE)) {
    std::string text;
    if (flags & ASSIGN_APPEND)
      text = current_value(var);
    if (value)
      text.append(*value);
    return convert_case(text, var->attributes);
  }
  if (!value)
    return std::nullopt;
  if (!(flags & ASSIGN_APPEND))
    return std::string(*value);
  std::string text(current_value(var));
  text.append(*value);
  return text;
}

namespace {

opt_value as_opt(const std::optional<std::string> &s) { return s ? opt_value(*s) : std::nullopt; }

// Writes `from` over `to`. A value no longer than the old one is copied into the old room: byte
// by byte when it is as short as the values of counters and the like, which costs less than the
// general assignment with its overlap tests and library copy, else with one library move. `from`
// may be a part of `to`: it then starts at or after to's first byte, so a forward copy reads each
// byte before writing over it, and the move allows any overlap.
void overwrite_text(std::string &to, std::string_view from) {
  constexpr std::size_t short_value = 8;
  const std::size_t n = from.size();
  if (n > to.size()) {
    to.assign(from);
    return;
  }
  char *d = to.data();
  const char *s = from.data();
  if (n <= short_value) {
    for (std::size_t i = 0; i < n; i++)
      d[i] = s[i];
  } else {
    std::memmove(d, s, n);
  }
  if (n < to.size())
    to.resize(n);
}

// Attributes that make an assignment compute the stored value instead of copying it.
constexpr int value_changing_attributes =
    ATTR_ARRAY | ATTR_ASSOC | ATTR_INTEGER | ATTR_UPPERCASE | ATTR_LOWERCASE | ATTR_CAPITALIZE;

// Whether an assignment of value stores it as it stands: nothing about the variable changes it,
// or it is an integer variable given a number in the form the evaluator would give back.
[[gnu::noinline]] bool integer_as_given(const shell_variable *v, opt_value value, int aflags) {
  return (v->attributes & value_changing_attributes) == ATTR_INTEGER && value &&
         !(aflags & ASSIGN_APPEND) && canonical_decimal(*value);
}
inline bool stored_as_given(const shell_variable *v, opt_value value, int aflags) {
  return (value && !(v->attributes & value_changing_attributes)) ||
         integer_as_given(v, value, aflags);
}

// Stores value in a variable that takes it as it is (or appended to what it holds), reusing the
// room of the old value.
void store_plain_value(shell_variable *entry, std::string_view value, int aflags) {
  std::string *old = value_cell(entry);
  if (!old)
    entry->value.emplace<std::string>(value);
  else if (aflags & ASSIGN_APPEND)
    old->append(value);
  else
    overwrite_text(*old, value);
}

// bind_variable_internal once the name has been looked up in table: entry is what was found there,
// or null.
shell_variable *bind_found(shell_variable *entry, std::string_view name, opt_value value,
                           var_table *table, int aflags);

} // namespace

shell_variable *bind_variable_internal(std::string_view name, opt_value value, var_table *table,
                                       int hflags, int aflags) {
  shell_variable *entry = (hflags & HASH_SKIP_SEARCH) ? nullptr : hash_lookup(name, table);
  return bind_found(entry, name, value, table, aflags);
}

namespace {
shell_variable *bind_found(shell_variable *entry, std::string_view name, opt_value value,
                           var_table *table, int aflags) {
  if (entry && nameref_p(entry) && !invisible_p(entry) && table == global_table()) {
    std::string refname = entry->name;
    entry = find_global_variable(refname);
    if (!entry)
      entry = find_variable_last_nameref(name);
    if (!entry)
      return nullptr;
  }

  bool store = false;
  if (entry && invisible_p(entry) && nameref_p(entry)) {
    store = true;
  } else if (entry && nameref_p(entry)) {
    std::string target = value_cell(entry) ? *value_cell(entry) : std::string();
    if (valid_array_reference(target)) {
      std::optional<std::string> t = make_variable_value(entry, value, 0);
      entry = assign_array_element(target, as_opt(t), aflags);
      if (!entry)
        return nullptr;
    } else {
      // A target already in this table receives the value: a second record under the same
      // name would leave the table with two entries for one key.
      shell_variable *existing = hash_lookup(target, table);
      if (existing && readonly_p(existing)) {
        err_readonly(target.c_str());
        return existing;
      }
      entry = existing ? existing : make_new_variable(target, table);
      std::optional<std::string> t = make_variable_value(entry, value, 0);
      if (t)
        var_takevalue(entry, std::move(*t));
      else
        var_clearvalue(entry);
      entry->attributes &= ~ATTR_INVISIBLE;
      forget_export_string(entry);
    }
  } else if (!entry) {
    // A new variable has no attributes yet: it stores the value as it is.
    entry = make_new_variable(name, table);
    var_setvalue(entry, value);
  } else if (entry->assign_hook) {
    forget_export_string(entry);
    std::optional<std::string> computed;
    opt_value passed = value;
    if (aflags & ASSIGN_APPEND) {
      computed = make_variable_value(entry, value, aflags);
      passed = as_opt(computed);
    }
    if (assoc_p(entry))
      return entry->assign_hook(entry, passed, -1, opt_value("0"));
    if (array_p(entry))
      return entry->assign_hook(entry, passed, 0, std::nullopt);
    return entry->assign_hook(entry, passed, -1, std::nullopt);
  } else {
    store = true;
  }

  if (store) {
    if (readonly_p(entry) || noassign_p(entry)) {
      if (readonly_p(entry))
        err_readonly(entry->name.c_str());
      return entry;
    }
    entry->attributes &= ~ATTR_INVISIBLE;
    if (stored_as_given(entry, value, aflags)) {
      // What make_variable_value would give, made in the old value's room.
      store_plain_value(entry, *value, aflags);
      forget_export_string(entry);
    } else {
      std::optional<std::string> newval =
          (assoc_p(entry) || array_p(entry))
              ? make_array_variable_value(entry, 0, "0", value, aflags)
              : make_variable_value(entry, value, aflags);
      forget_export_string(entry);
      if (assoc_p(entry)) {
        if (!assoc_cell(entry))
          var_setassoc(entry, hash_create<std::optional<std::string>>(0));
        assoc_insert(assoc_cell(entry), "0", as_opt(newval));
      } else if (array_p(entry)) {
        if (!array_cell(entry))
          var_setarray(entry, array_create());
        array_insert(array_cell(entry), 0, as_opt(newval));
      } else if (newval) {
        var_takevalue(entry, std::move(*newval));
      } else {
        var_clearvalue(entry);
      }
    }
  }

  if (mark_modified_vars)
    entry->attributes |= ATTR_EXPORTED;
  if (exported_p(entry))
    array_needs_making = 1;
  return entry;
}
} // namespace

namespace {
// bind_variable with the name's hash, which serves every table searched.
shell_variable *hashed_bind_variable(std::string_view name, std::uint32_t h, opt_value value,
                                     int flags) {
  if (!shell_variables)
    create_variable_tables();
  if (temporary_env)
    bind_tempenv_variable(name, value);

  for (var_context *vc = shell_variables; vc; vc = vc->down) {
    if (!vc_isfuncenv(vc) && !vc_isbltnenv(vc))
      continue;
    shell_variable *v = hashed_table_lookup(name, h, vc->table.get());
    var_context *nvc = vc;
    if (v && nameref_p(v)) {
      shell_variable *nv = find_variable_nameref_context(v, vc, &nvc);
      if (!nv) {
        nv = find_variable_last_nameref_context(v, vc, &nvc);
        if (nv && nameref_p(nv)) {
          std::string target = value_cell(nv) ? *value_cell(nv) : nv->name;
          return bind_variable_internal(target, value, scope_table(nvc, 4), 0, flags);
        }
        v = nv;
      } else {
        std::string target = nv->name;
        return bind_variable_internal(target, value, scope_table(nvc, 4), 0, flags);
      }
    }
    if (v)
      return bind_found(v, v->name, value, vc->table.get(), flags);
  }
  return bind_found(hashed_table_lookup(name, h, global_table()), name, value, global_table(),
                    flags);
}
} // namespace

shell_variable *bind_variable(std::string_view name, opt_value value, int flags) {
  return hashed_bind_variable(name, hash_string(name), value, flags);
}

shell_variable *bind_variable(const hashed_name &name, opt_value value, int flags) {
  return hashed_bind_variable(name.name, name.hash, value, flags);
}

shell_variable *bind_global_variable(std::string_view name, opt_value value, int flags) {
  if (!shell_variables)
    create_variable_tables();
  return bind_variable_internal(name, value, global_table(), 0, flags);
}

shell_variable *bind_variable_value(shell_variable *var, opt_value value, int aflags) {
  bool invis = invisible_p(var);
  var->attributes &= ~ATTR_INVISIBLE;
  if (var->assign_hook) {
    std::optional<std::string> computed;
    opt_value passed = value;
    if (aflags & ASSIGN_APPEND) {
      computed = make_variable_value(var, value, aflags);
      passed = as_opt(computed);
    }
    var->assign_hook(var, passed, -1, std::nullopt);
  } else if (value && !(aflags & ASSIGN_NAMEREF) &&
             !(var->attributes & value_changing_attributes)) {
    store_plain_value(var, *value, aflags);
  } else {
    std::optional<std::string> t = make_variable_value(var, value, aflags);
    if ((aflags & ASSIGN_NAMEREF) &&
        (!t || t->empty() || (!legal_identifier(*t) && !valid_array_reference(*t)))) {
      if (invis)
        var->attributes |= ATTR_INVISIBLE;
      return nullptr;
    }
    if (t)
      var_takevalue(var, std::move(*t));
    else
      var_clearvalue(var);
  }
  forget_export_string(var);
  if (mark_modified_vars)
    var->attributes |= ATTR_EXPORTED;
  if (exported_p(var))
    array_needs_making = 1;
  return var;
}

namespace {
// bind_int_variable for a plain name when one lookup can serve both the search for the variable
// and its binding: no temporary environment, and the variable, if any, is an ordinary one
// (no name reference, array, or dynamic value) in a scope the binding would reach. Returns
// false, having done nothing, when the general path must run.
bool bind_plain_int_variable(std::string_view name, opt_value rhs, shell_variable **result) {
  if (temporary_env || !shell_variables)
    return false;
  const std::uint32_t h = hash_string(name);
  shell_variable *v = nullptr;
  var_context *vc = shell_variables;
  for (; vc; vc = vc->down)
    if ((v = hashed_table_lookup(name, h, vc->table.get())))
      break;
  if (!v) {
    *result = bind_found(nullptr, name, rhs, global_table(), 0);
  } else {
    if (nameref_p(v) || v->get_hook || array_p(v) || assoc_p(v) ||
        (vc != global_variables && !vc_isfuncenv(vc) && !vc_isbltnenv(vc)))
      return false;
    const bool isint = integer_p(v);
    v->attributes &= ~ATTR_INTEGER;
    *result = bind_found(v, v->name, rhs, vc->table.get(), 0);
    // A refused assignment must not lose the integer attribute of the variable it was aimed at.
    if (!*result && isint)
      v->attributes |= ATTR_INTEGER;
    if (*result && isint)
      (*result)->attributes |= ATTR_INTEGER;
  }
  if (*result)
    (*result)->attributes &= ~ATTR_INVISIBLE;
  return true;
}
} // namespace

shell_variable *bind_int_variable(std::string_view lhs, opt_value rhs) {
  if (lhs.find('[') == std::string_view::npos) {
    shell_variable *result;
    if (bind_plain_int_variable(lhs, rhs, &result))
      return result;
  }
  bool isint = false, isarr = false, implicitarray = false;
  shell_variable *v;
  if (valid_array_reference(lhs)) {
    isarr = true;
    v = array_variable_part(lhs, nullptr, nullptr);
  } else {
    v = find_variable(lhs);
  }
  if (v) {
    isint = integer_p(v);
    v->attributes &= ~ATTR_INTEGER;
    if (array_p(v) && !isarr)
      implicitarray = true;
  }
  shell_variable *result;
  if (isarr)
    result = assign_array_element(lhs, rhs, 0);
  else if (implicitarray)
    result = bind_array_variable(lhs, 0, rhs, 0);
  else
    result = bind_variable(lhs, rhs, 0);
  if (result) {
    if (isint)
      result->attributes |= ATTR_INTEGER;
    result->attributes &= ~ATTR_INVISIBLE;
  }
  // A refused assignment must not lose the integer attribute of the variable it was aimed at.
  if (!result && v && isint)
    v->attributes |= ATTR_INTEGER;
  return result;
}

shell_variable *bind_var_to_int(std::string_view var, std::int64_t val) {
  std::string text = std::to_string(val);
  return bind_int_variable(var, text);
}

shell_variable *make_local_variable(std::string_view name) {
  // One hash of the name serves the lookup and the new entry.
  const std::uint32_t h = hash_string(name);
  last_table_searched = nullptr;
  shell_variable *old_var =
      through_ref(hashed_find_variable_internal(name, h, lookup_force_tempenv()));
  bool was_tmpvar = old_var && tempvar_p(old_var);
  if (old_var && local_p(old_var) && old_var->context == variable_context)
    return old_var;
  if (was_tmpvar && old_var->context == variable_context &&
      last_table_searched != temporary_env.get()) {
    old_var->attributes &= ~ATTR_INVISIBLE;
    return old_var;
  }

  var_context *vc = current_function_scope();
  if (!vc) {
    internal_error("make_local_variable: no function context at current scope");
    return nullptr;
  }
  var_table *table = scope_table(vc, 4);

  if (old_var && (noassign_p(old_var) || (readonly_p(old_var) && old_var->context == 0))) {
    if (readonly_p(old_var))
      sh_readonly(old_var->name.c_str());
    else if (noassign_p(old_var))
      builtin_error("%s: variable may not be assigned value", old_var->name.c_str());
    return nullptr;
  }

  // The old value must be taken before the new record can shadow the old one.
  std::optional<std::string> tmp_value;
  if (was_tmpvar && value_cell(old_var))
    tmp_value = *value_cell(old_var);
  int old_attrs = old_var ? old_var->attributes : 0;

  auto *entry = hash_detail::add_at_head(name, h, table);
  entry->data = new_shell_variable(name);
  shell_variable *new_var = entry->data.get();
  if (old_var) {
    if (was_tmpvar && tmp_value)
      var_takevalue(new_var, std::move(*tmp_value));
    new_var->attributes = (old_attrs & ATTR_EXPORTED) ? ATTR_EXPORTED : 0;
  }
  vc->flags |= CTX_HAS_LOCALS;
  new_var->context = variable_context;
  new_var->attributes |= ATTR_LOCAL;
  if (name == "IFS")
    setifs(new_var);
  if (!was_tmpvar)
    new_var->attributes |= ATTR_INVISIBLE;
  return new_var;
}

shell_variable *make_new_array_variable(std::string_view name) {
  if (!shell_variables)
    create_variable_tables();
  shell_variable *v = make_new_variable(name, global_table());
  var_setarray(v, array_create());
  v->attributes |= ATTR_ARRAY;
  return v;
}

shell_variable *make_new_assoc_variable(std::string_view name) {
  if (!shell_variables)
    create_variable_tables();
  shell_variable *v = make_new_variable(name, global_table());
  var_setassoc(v, hash_create<std::optional<std::string>>(64));
  v->attributes |= ATTR_ASSOC;
  return v;
}

shell_variable *make_local_array_variable(std::string_view name, int assoc_ok) {
  shell_variable *v = make_local_variable(name);
  if (!v)
    return nullptr;
  if (array_p(v) && array_cell(v))
    return v;
  if (assoc_ok && assoc_p(v) && assoc_cell(v))
    return v;
  var_setarray(v, array_create());
  v->attributes |= ATTR_ARRAY;
  return v;
}

shell_variable *make_local_assoc_variable(std::string_view name) {
  shell_variable *v = make_local_variable(name);
  if (!v)
    return nullptr;
  if (assoc_p(v) && assoc_cell(v))
    return v;
  var_setassoc(v, hash_create<std::optional<std::string>>(64));
  v->attributes |= ATTR_ASSOC;
  return v;
}

shell_variable *bind_function(std::string_view name, const command *value) {
  if (!shell_functions)
    shell_functions = hash_create<std::unique_ptr<shell_variable>>(64);
  shell_variable *entry = find_function(name);
  if (entry) {
    forget_export_string(entry);
  } else {
    auto *e = hash_insert_new(name, shell_functions.get());
    e->data = new_shell_variable(name);
    entry = e->data.get();
  }
  if (value)
    var_setfunc(entry, function_ptr(copy_command(value).release()));
  else
    var_clearvalue(entry);
  entry->attributes |= ATTR_FUNCTION;
  if (mark_modified_vars)
    entry->attributes |= ATTR_EXPORTED;
  entry->attributes &= ~ATTR_INVISIBLE;
  if (exported_p(entry))
    array_needs_making = 1;
  set_itemlist_dirty(&it_functions);
  return entry;
}

void bind_function_def(std::string_view name, function_def *value) {
  if (!shell_function_defs)
    shell_function_defs = hash_create<funcdef_ptr>(64);
  if (auto *e = hash_search(name, shell_function_defs.get(), 0)) {
    dispose_function_def_contents(e->data.get());
    copy_function_def_contents(value, e->data.get());
    return;
  }
  // The body is not recorded with the definition: set it aside while the record is copied.
  std::unique_ptr<command> body = std::move(value->body);
  std::unique_ptr<function_def> copy = copy_function_def(value);
  value->body = std::move(body);
  auto *e = hash_insert_new(name, shell_function_defs.get());
  e->data = funcdef_ptr(copy.release());
}

void set_var_read_only(std::string_view name) {
  shell_variable *entry = find_variable(name);
  if (!entry) {
    entry = bind_variable(name, "", 0);
    if (entry && !no_invisible_vars)
      entry->attributes |= ATTR_INVISIBLE;
  }
  if (entry)
    entry->attributes |= ATTR_READONLY;
}

// ---------------------------------------------------------------------------------------------
// Unsetting

void dispose_variable_value(shell_variable *var) { var_clearvalue(var); }

void dispose_variable(std::unique_ptr<shell_variable> var) {
  if (!var)
    return;
  if (exported_p(var.get()))
    array_needs_making = 1;
}

void delete_all_variables(var_table *hashed_vars) {
  if (global_variables && hashed_vars == global_table())
    global_removals++;
  hash_flush(hashed_vars,
             [](std::unique_ptr<shell_variable> &v) { dispose_variable(std::move(v)); });
}

namespace {
// makunbound for a name whose hash is known.
int hashed_makunbound(std::string_view name, std::uint32_t h, var_context *vc) {
  std::unique_ptr<hash_entry<std::unique_ptr<shell_variable>>> elt;
  var_context *v;
  for (v = vc; v; v = v->down)
    if ((elt = hash_detail::remove(name, h, v->table.get())))
      break;
  if (!elt)
    return -1;
  if (v == global_variables)
    global_removals++;

  std::unique_ptr<shell_variable> old_var = std::move(elt->data);
  if (exported_p(old_var.get()))
    array_needs_making = 1;

  if (local_p(old_var.get()) && old_var->context == variable_context) {
    // The name stays local to the running function: a placeholder hides outer variables.
    int attrs = ATTR_LOCAL | ATTR_INVISIBLE;
    if (exported_p(old_var.get()) && tempvar_p(old_var.get()))
      attrs |= ATTR_EXPORTED;
    if (nofree_p(old_var.get()))
      old_var->value.emplace<std::monostate>();
    else
      var_clearvalue(old_var.get());
    old_var->attributes = attrs;
    forget_export_string(old_var.get());
    auto *e = hash_detail::add_at_head(std::string_view(old_var->name), h, v->table.get());
    e->data = std::move(old_var);
    stupidly_hack_special_variables(e->data->name);
    return 0;
  }

  // The handler runs once the variable is gone; its name may be what `name` shows.
  std::string t = std::move(old_var->name);
  dispose_variable(std::move(old_var));
  stupidly_hack_special_variables(t);
  return 0;
}

int hashed_unbind_variable(std::string_view name, std::uint32_t h) {
  // The scope that holds the name is the one the removal starts from.
  var_context *vc = shell_variables;
  shell_variable *v = nullptr;
  for (; vc; vc = vc->down)
    if ((v = hashed_table_lookup(name, h, vc->table.get())))
      break;
  if (!v)
    return -1;
  if (nameref_p(v))
    if (shell_variable *nv = find_variable_nameref(v)) {
      std::string target = nv->name;
      return makunbound(target, shell_variables);
    }
  return hashed_makunbound(name, h, vc);
}
} // namespace

int unbind_variable(std::string_view name) {
  return hashed_unbind_variable(name, hash_string(name));
}

int unbind_variable(const hashed_name &name) {
  return hashed_unbind_variable(name.name, name.hash);
}

int unbind_nameref(std::string_view name) {
  shell_variable *v = var_lookup(name, shell_variables);
  if (v && nameref_p(v))
    return makunbound(name, shell_variables);
  return 0;
}

int makunbound(std::string_view name, var_context *vc) {
  return hashed_makunbound(name, hash_string(name), vc);
}

int delete_var(std::string_view name, var_context *vc) {
  for (var_context *v = vc; v; v = v->down)
    if (auto elt = hash_remove(name, v->table.get(), 0)) {
      if (v == global_variables)
        global_removals++;
      dispose_variable(std::move(elt->data));
      return 0;
    }
  return -1;
}

int unbind_func(std::string_view name) {
  auto elt = hash_remove(name, shell_functions.get(), 0);
  if (!elt)
    return -1;
  set_itemlist_dirty(&it_functions);
  if (elt->data && exported_p(elt->data.get()))
    array_needs_making = 1;
  dispose_variable(std::move(elt->data));
  return 0;
}

int unbind_function_def(std::string_view name) {
  auto elt = hash_remove(name, shell_function_defs.get(), 0);
  return elt ? 0 : -1;
}

void kill_all_local_variables() {
  var_context *vc = current_function_scope();
  if (!vc)
    return;
  if (vc->table && (vc->flags & CTX_HAS_LOCALS))
    delete_all_variables(vc->table.get());
  vc->table.reset();
}

// ---------------------------------------------------------------------------------------------
// Temporary environment

namespace {
// Names whose special-variable handlers run once the temporary environment is gone.
std::vector<std::string> tempvar_list;

void note_special(const std::string &name) {
  if (find_special_var(name) >= 0)
    tempvar_list.push_back(name);
}

template <class F> void dispose_temporary_env(F &&pushf) {
  tempvar_list.clear();
  tempvar_list.reserve(static_cast<std::size_t>(hash_size(temporary_env.get())) + 1);
  // The table leaves temporary_env first, so that the flush functions see the scopes alone.
  var_table_ptr table = std::move(temporary_env);
  flush_scope_table(table.get(), pushf);
  table.reset();
  array_needs_making = 1;
  std::vector<std::string> names = std::move(tempvar_list);
  tempvar_list.clear();
  for (const std::string &n : names)
    stupidly_hack_special_variables(n);
}
} // namespace

shell_variable *bind_tempenv_variable(std::string_view name, opt_value value) {
  shell_variable *var = temporary_env ? hash_lookup(name, temporary_env.get()) : nullptr;
  if (var) {
    var_setvalue(var, value);
    forget_export_string(var);
  }
  return var;
}

shell_variable *find_tempenv_variable(std::string_view name) {
  if (!temporary_env)
    return nullptr;
  auto *e = hash_search(name, temporary_env.get(), 0);
  return e ? e->data.get() : nullptr;
}

int assign_in_env(const word_desc *word, int run_handler) {
  const std::string &string = word->text;
  int offset = assignment(string, 0);
  std::string name = string.substr(0, static_cast<std::size_t>(offset));
  int aflags = 0;
  if (!name.empty() && name.back() == '+') {
    name.pop_back();
    aflags |= ASSIGN_APPEND;
  }

  shell_variable *var = find_variable(name);
  if (var && (readonly_p(var) || noassign_p(var))) {
    if (readonly_p(var))
      err_readonly(name.c_str());
    return 0;
  }

  std::optional<std::string> value;
  if (static_cast<std::size_t>(offset) < string.size()) {
    value = expand_assignment_string_to_string(
        std::string_view(string).substr(static_cast<std::size_t>(offset) + 1), 0);
    if (var && (aflags & ASSIGN_APPEND))
      value = make_variable_value(var, as_opt(value), aflags);
  }

  if (!temporary_env)
    temporary_env = hash_create<std::unique_ptr<shell_variable>>(4);
  var = hash_lookup(name, temporary_env.get());
  if (!var)
    var = make_new_variable(name, temporary_env.get());
  var_takevalue(var, value ? std::move(*value) : std::string());
  var->attributes |= ATTR_EXPORTED | ATTR_TEMP_VAR;
  var->context = variable_context;
  var->export_string = std::make_unique<std::string>(mk_env_string(name, *value_cell(var), 0));
  array_needs_making = 1;

  if (run_handler)
    stupidly_hack_special_variables(name);
  if (echo_command_at_execute)
    xtrace_print_assignment(name, *value_cell(var), 0, 1);
  return 1;
}

void propagate_temp_var(std::unique_ptr<shell_variable> var) {
  if (tempvar_p(var.get()) && propagate_p(var.get())) {
    push_temp_var(std::move(var));
    return;
  }
  note_special(var->name);
  dispose_variable(std::move(var));
}

void push_temp_var(std::unique_ptr<shell_variable> var) {
  var_context *vc = shell_variables;
  var_table *binding_table = scope_table(vc, vc == global_variables ? 64 : 4);
  const std::string *val = value_cell(var.get());
  shell_variable *v =
      bind_variable_internal(var->name, val ? opt_value(*val) : std::nullopt, binding_table, 0, 0);
  if (binding_table == global_table()) {
    var->attributes &= ~(ATTR_TEMP_VAR | ATTR_PROPAGATE);
  } else {
    var->attributes |= ATTR_PROPAGATE;
    vc->flags |= CTX_HAS_TEMP_VARS;
  }
  if (v)
    v->attributes |= var->attributes;
  note_special(var->name);
  dispose_variable(std::move(var));
}

void dispose_used_env_vars() {
  if (temporary_env) {
    dispose_temporary_env(propagate_temp_var);
    maybe_make_export_env();
  }
}

void merge_temporary_env() {
  if (temporary_env)
    dispose_temporary_env(push_temp_var);
}

// ---------------------------------------------------------------------------------------------
// Positional-parameter stack

namespace {
// One saved set of positional parameters: $1 to $9 and the list of the rest, as they stood.
struct saved_dollar_vars {
  std::optional<std::string> first[9];
  std::unique_ptr<word_list> rest;
};
// The saved sets, innermost last, in the slots below dollar_arg_stack_index; the slots above it
// are empty and kept for the next calls. Never destroyed, like rest_of_args: a shell leaving
// from inside a function has nothing to gain from releasing the callers' parameters word by word.
std::vector<saved_dollar_vars> &dollar_arg_stack = *new std::vector<saved_dollar_vars>;
std::size_t dollar_arg_stack_index = 0;

// Empties a slot for its next use.
void clear_saved_set(saved_dollar_vars &saved) {
  for (int i = 0; i < 9 && saved.first[i]; i++)
    saved.first[i].reset();
  saved.rest.reset();
}

array *dynamic_array(std::string_view name) {
  shell_variable *v = find_variable(name);
  return (v && array_p(v)) ? array_cell(v) : nullptr;
}
} // namespace

void set_rest_of_args(const word_list *list) {
  std::unique_ptr<word_list> *cell = &rest_of_args;
  for (; list && *cell; list = list->next.get(), cell = &(*cell)->next) {
    word_desc *to = (*cell)->word.get();
    const word_desc *from = list->word.get();
    if (to && from) {
      to->text.assign(from->text);
      to->flags = from->flags;
    } else {
      (*cell)->word = copy_word(from);
    }
  }
  if (list)
    *cell = copy_word_list(list);
  else
    cell->reset();
}

void take_positional_words(word_list *list) {
  positional_parameters_changed();
  int i = 1;
  word_list *ninth = nullptr;
  for (; i < 10 && list; i++, list = list->next.get()) {
    dollar_vars[i] = std::move(list->word->text);
    ninth = list;
  }
  for (int j = i; j < 10; j++)
    dollar_vars[j].reset();
  if (i == 10)
    rest_of_args = std::move(ninth->next);
  else
    rest_of_args.reset();
}

void push_dollar_vars() {
  // Every caller gives the positional parameters new values at once (remember_args), so the
  // current ones move onto the stack instead of being copied: a call made with many parameters
  // set costs no copy of them.
  positional_parameters_changed();
  if (dollar_arg_stack_index == dollar_arg_stack.size())
    dollar_arg_stack.emplace_back();
  saved_dollar_vars &saved = dollar_arg_stack[dollar_arg_stack_index++];
  // The parameters that are set come first.
  for (int i = 1; i < 10 && dollar_vars[i]; i++)
    saved.first[i - 1].swap(dollar_vars[i]);
  saved.rest = std::move(rest_of_args);
}

void pop_dollar_vars() {
  if (dollar_arg_stack_index == 0)
    return;
  // The saved set becomes the parameters again, as remember_args would make them.
  positional_parameters_changed();
  saved_dollar_vars &saved = dollar_arg_stack[--dollar_arg_stack_index];
  for (int i = 1; i < 10 && (dollar_vars[i] || saved.first[i - 1]); i++)
    dollar_vars[i].swap(saved.first[i - 1]);
  rest_of_args.swap(saved.rest);
  clear_saved_set(saved);
  set_dollar_vars_unchanged();
}

void dispose_saved_dollar_vars() {
  if (dollar_arg_stack_index > 0)
    clear_saved_set(dollar_arg_stack[--dollar_arg_stack_index]);
}

void push_args(const word_list *list) {
  array *yosk_argv_a = dynamic_array("YOSK_ARGV");
  array *yosk_argc_a = dynamic_array("YOSK_ARGC");
  int i = 0;
  for (; list; list = list->next.get(), i++)
    if (yosk_argv_a)
      array_rshift(yosk_argv_a, 1, list->word->text);
  if (yosk_argc_a)
    array_rshift(yosk_argc_a, 1, std::to_string(i));
}

void pop_args() {
  array *yosk_argv_a = dynamic_array("YOSK_ARGV");
  array *yosk_argc_a = dynamic_array("YOSK_ARGC");
  array_element_ptr ce = yosk_argc_a ? array_shift(yosk_argc_a, 1, 0) : nullptr;
  std::intmax_t i = 0;
  if (!ce || !ce->value || !legal_number(*ce->value, &i))
    i = 0;
  for (; i > 0 && yosk_argv_a; i--)
    array_dispose_element(array_shift(yosk_argv_a, 1, 0));
  array_dispose_element(std::move(ce));
}

// ---------------------------------------------------------------------------------------------
// $_

namespace {
// `_` is assigned after every command.
constexpr hashed_name lastarg_name("_");
remembered_lookup lastarg_lookup{lastarg_name};

// The global `_` when an assignment to `_` would store its value there as it is: without a
// temporary environment, with no function or builtin scope holding a `_` of its own, in a
// variable without a reference, hook, protection or attribute that changes what is stored.
shell_variable *plain_global_lastarg() {
  if (!shell_variables || temporary_env)
    return nullptr;
  for (var_context *vc = shell_variables; vc && vc != global_variables; vc = vc->down)
    if ((vc_isfuncenv(vc) || vc_isbltnenv(vc)) &&
        hashed_table_lookup(lastarg_name.name, lastarg_name.hash, vc->table.get()))
      return nullptr;
  if (!lastarg_lookup.var || lastarg_lookup.removals != global_removals) {
    lastarg_lookup.var = hashed_table_lookup(lastarg_name.name, lastarg_name.hash, global_table());
    lastarg_lookup.removals = global_removals;
  }
  shell_variable *v = lastarg_lookup.var;
  if (!v || nameref_p(v) || v->assign_hook || readonly_p(v) || noassign_p(v) ||
      (v->attributes & value_changing_attributes))
    return nullptr;
  return v;
}
} // namespace

void bind_lastarg(std::string_view value) {
  shell_variable *var = plain_global_lastarg();
  if (var) {
    // What bind_variable does for such a variable, without searching for it.
    last_table_searched = global_table();
    std::string *old = value_cell(var);
    // A loop's commands usually end with the same word every round: the variable is then left
    // as it is, since writing it would copy a page that a forked child still shares.
    if (old && *old == value && !(var->attributes & (ATTR_INVISIBLE | ATTR_EXPORTED)) &&
        !mark_modified_vars)
      return;
    var->attributes &= ~ATTR_INVISIBLE;
    // The value is nearly always a short word that fits where the old one was; appending to the
    // emptied string copies it without the general replacement's checks for overlapping text.
    if (old && (value.empty() || std::less<>()(value.data() + value.size(), old->data()) ||
                std::less<>()(old->data() + old->capacity(), value.data()))) {
      old->clear();
      old->append(value);
    } else {
      store_plain_value(var, value, 0);
    }
    forget_export_string(var);
    if (mark_modified_vars)
      var->attributes |= ATTR_EXPORTED;
    if (exported_p(var))
      array_needs_making = 1;
  } else {
    var = bind_variable("_", value, 0);
  }
  if (var)
    var->attributes &= ~ATTR_EXPORTED;
}

// ---------------------------------------------------------------------------------------------
// Pipeline status array

namespace {
// PIPESTATUS is set after every command.
constexpr hashed_name pipestatus_name("PIPESTATUS");
remembered_lookup pipestatus_lookup{pipestatus_name};

// The PIPESTATUS array, made when there is no such variable; null when the variable is not an
// indexed array. Part of its callers: one of them runs after every command.
[[gnu::always_inline]] inline array *pipestatus_array() {
  shell_variable *v = find_variable(pipestatus_lookup);
  if (!v)
    v = make_new_array_variable("PIPESTATUS");
  return array_p(v) ? array_cell(v) : nullptr;
}
} // namespace

void set_pipestatus_array(const int *ps, int nproc) {
  array *a = pipestatus_array();
  if (!a)
    return;
  int c = array_num_elements(a);
  if (c == 0) {
    for (int i = 0; i < nproc; i++)
      array_insert(a, i, std::to_string(ps[i]));
    return;
  }
  if (c == 1 && nproc == 1) {
    // After nearly every command one status replaces one, most often by the same text.
    char buf[16];
    const char *end = std::to_chars(buf, buf + sizeof buf, ps[0]).ptr;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    std::optional<std::string> &value = array_first_element(a)->value;
    if (!value)
      value.emplace(text);
    else if (*value != text)
      value->assign(text);
    return;
  }
  if (c > nproc) {
    array_flush(a);
    for (int i = 0; ps[i] != -1; i++)
      array_insert(a, i, std::to_string(ps[i]));
    return;
  }
  array_element *ae = array_first_element(a);
  int i = 0;
  for (; i < c; i++, ae = ae->next)
    ae->value = std::to_string(ps[i]);
  for (; i < nproc; i++)
    array_insert(a, i, std::to_string(ps[i]));
}

int set_pipestatus_from_exit(int s) {
  // After nearly every command a status of one digit replaces another.
  if (s >= 0 && s <= 9)
    if (array *a = pipestatus_array(); a && array_num_elements(a) == 1)
      if (std::optional<std::string> &value = array_first_element(a)->value;
          value && value->size() == 1) {
        (*value)[0] = static_cast<char>('0' + s);
        return s;
      }
  static int v[2] = {0, -1};
  v[0] = s;
  set_pipestatus_array(v, 1);
  return s;
}

array_ptr save_pipestatus_array() {
  shell_variable *v = find_variable("PIPESTATUS");
  if (!v || !array_p(v) || !array_cell(v))
    return nullptr;
  return array_copy(array_cell(v));
}

void restore_pipestatus_array(array_ptr a) {
  shell_variable *v = find_variable("PIPESTATUS");
  if (!v || !array_p(v) || !array_cell(v))
    return;
  var_setarray(v, std::move(a));
}
