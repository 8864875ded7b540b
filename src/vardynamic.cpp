// Dynamic variables: values computed when read (SECONDS, RANDOM, LINENO, ...), assignments
// that act on shell state, the call-stack arrays, and the random-number generator.
#include <cstdlib>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "alias.h"
#include "builtins/common.h"
#include "command.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "hashcmd.h"
#include "parse/shell_input.h"
#include "shell.h"
#include "variables.h"
#include "yoskhist.h"
#include "yoskline.h"

// Makes special shell variables act on live shell state through hooks. A getter typically computes
// the value and stores it in the variable just before it is read, and a setter passes an assigned
// value on to the state behind it. The initializers at the end attach these hooks to named
// variables. Variables that mirror a table or list, such as the aliases, are rebuilt from it when
// read, so the shell's own table stays the real store. The random numbers run on globals that a
// forked child inherits, so a process id check gives each subshell a sequence of its own.
std::uint64_t rseed = 1;
// The value RANDOM gave last, or 0 after seeding; get_random_number() does not return it twice
// running.
int last_random_value = 0;
// Process id of the subshell that last seeded the generator. A nested subshell inherits the number
// but has another id, so it does not count as seeded.
int seeded_subshell = 0;
// What SECONDS counts up from; the time elapsed since shell_start_time is added to it on each
// read.
std::intmax_t seconds_value_assigned = 0;

namespace {
void set_number(shell_variable *var, std::intmax_t n) { var_takevalue(var, std::to_string(n)); }

// A legal number, or 0.
std::intmax_t number_or_zero(opt_value value) {
  // A missing value also gives 0, and n is reset on failure so that nothing depends on what
  // legal_number() left in it.
  std::intmax_t n = 0;
  if (!value || !legal_number(*value, &n))
    n = 0;
  return n;
}

// Swallows an assignment: the value is dropped and the variable is returned as if it had been
// assigned.
shell_variable *null_assign(shell_variable *self, opt_value, std::int64_t, opt_value) {
  return self;
}
shell_variable *null_array_assign(shell_variable *self, opt_value, std::int64_t, opt_value) {
  return self;
}
// For arrays whose stored contents are already what a reader should see.
shell_variable *get_self(shell_variable *self) { return self; }

shell_variable *get_seconds(shell_variable *var) {
  std::time_t time_since_start = std::time(nullptr) - shell_start_time;
  // A huge assigned value wraps as shell arithmetic does instead of overflowing.
  set_number(var, static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds_value_assigned) +
                                            static_cast<std::uint64_t>(time_since_start)));
  var->attributes |= ATTR_INTEGER;
  return var;
}

shell_variable *assign_seconds(shell_variable *self, opt_value value, std::int64_t, opt_value) {
  // Both halves must change together. After SECONDS=100 the clock restarts, so a read five seconds
  // later gives 100 + 5 = 105; text that is not a number counts from 0.
  seconds_value_assigned = number_or_zero(value);
  shell_start_time = std::time(nullptr);
  return self;
}

shell_variable *get_yosk_command(shell_variable *var) {
  // With no command recorded the variable reads as empty rather than keeping its previous text.
  var_takevalue(var, the_printed_command_except_trap ? std::string(*the_printed_command_except_trap)
                                                     : std::string());
  return var;
}

shell_variable *get_subshell(shell_variable *var) {
  set_number(var, subshell_level);
  return var;
}

shell_variable *assign_subshell(shell_variable *var, opt_value value, std::int64_t, opt_value) {
  subshell_level = static_cast<int>(number_or_zero(value));
  return var;
}

shell_variable *get_random(shell_variable *var) {
  int rv = get_random_number();
  // Recorded here and not in get_random_number(), so the check for repeats is against the last
  // value RANDOM showed.
  last_random_value = rv;
  set_number(var, rv);
  var->attributes |= ATTR_INTEGER;
  return var;
}

shell_variable *assign_random(shell_variable *self, opt_value value, std::int64_t, opt_value) {
  std::string text = value ? std::string(*value) : std::string();
  // Text without leading digits parses as 0, so RANDOM=abc seeds just as RANDOM=0 does. In a
  // subshell the process id is then noted, or the next read would reseed and lose the sequence
  // asked for.
  sbrand(std::strtoull(text.c_str(), nullptr, 10));
  if (subshell_environment)
    seeded_subshell = getpid();
  return self;
}

shell_variable *get_lineno(shell_variable *var) {
  set_number(var, executing_line_number());
  return var;
}

shell_variable *assign_lineno(shell_variable *var, opt_value value, std::int64_t, opt_value) {
  std::intmax_t new_value = 0;
  if (!value || value->empty() || !legal_number(*value, &new_value))
    new_value = 0;
  // The line and its base are set together; an empty or illegal value sets both to 0.
  line_number = line_number_base = static_cast<int>(new_value);
  return var;
}

shell_variable *get_yoskpid(shell_variable *var) {
  // Asked afresh on each read, so a forked child sees its own id, unlike dollar_dollar_pid, which
  // keeps the shell's.
  set_number(var, getpid());
  var->attributes |= ATTR_INTEGER | ATTR_READONLY;
  return var;
}

shell_variable *get_histcmd(shell_variable *var) {
  set_number(var, history_number());
  return var;
}

shell_variable *get_comp_wordbreaks(shell_variable *var) {
  // Tested again below, since the set may still be missing after this call; it then reads as
  // empty.
  if (!sk_completer_word_break_characters && !yosk_skarvel_initialized)
    enable_hostname_completion(perform_hostname_completion);
  var_takevalue(var, sk_completer_word_break_characters
                         ? std::string(*sk_completer_word_break_characters)
                         : std::string());
  return var;
}

shell_variable *assign_comp_wordbreaks(shell_variable *self, opt_value value, std::int64_t,
                                       opt_value) {
  // A missing value stores an empty set, which still counts as set, so the getter does not turn to
  // hostname completion for it.
  sk_completer_word_break_characters = value ? std::string(*value) : std::string();
  return self;
}

shell_variable *get_dirstack(shell_variable *self) {
  std::unique_ptr<word_list> l = get_directory_stack(0);
  // The array is replaced on every read, so changes made to it directly do not last;
  // assign_dirstack() changes the stack itself.
  var_setarray(self, array_from_word_list(l.get()));
  return self;
}

shell_variable *assign_dirstack(shell_variable *self, opt_value value, std::int64_t ind,
                                opt_value) {
  set_dirstack_element(ind, 1, value ? *value : std::string_view());
  return self;
}

shell_variable *get_groupset(shell_variable *self) {
  static bool fetched = false;
  if (fetched)
    return self;
  // Marked before the fetch, so a fetch that yields nothing is not tried again; later reads return
  // the array as it stands.
  fetched = true;
  int ng;
  const std::vector<std::string> *groups = get_group_list(&ng);
  array *a = array_cell(self);
  if (groups && a)
    for (std::size_t i = 0; i < groups->size(); i++)
      array_insert(a, static_cast<std::int64_t>(i), (*groups)[i]);
  return self;
}

shell_variable *get_hashcmd(shell_variable *self) { return build_hashcmd(self); }

shell_variable *assign_hashcmd(shell_variable *self, opt_value value, std::int64_t, opt_value key) {
  // Remembering a path is what `hash -p` does, and a restricted shell refuses it the same way.
  if (restricted) {
    std::string text = value ? std::string(*value) : std::string();
    sh_restricted(text.c_str());
    return nullptr;
  }
  // The path goes into the shell's own table first, and the variable is then rebuilt from it, so
  // the two agree. A missing key or value is passed as empty text.
  phash_insert(key ? *key : std::string_view(), value ? *value : std::string_view(), 0, 0);
  return build_hashcmd(self);
}

shell_variable *get_aliasvar(shell_variable *self) { return build_aliasvar(self); }

shell_variable *assign_aliasvar(shell_variable *self, opt_value value, std::int64_t,
                                opt_value key) {
  // An illegal or missing name adds nothing and reports nothing here; the rebuild then shows the
  // aliases unchanged.
  if (key && legal_alias_name(*key))
    add_alias(*key, value ? *value : std::string_view());
  return build_aliasvar(self);
}

shell_variable *get_funcname(shell_variable *self) { return self; }

// Creates a scalar dynamic variable with its hooks, keeping an imported value.
shell_variable *init_dynamic_var(std::string_view name, sh_var_value_func_t getter,
                                 sh_var_assign_func_t setter, int attrs) {
  shell_variable *v = bind_variable(name, std::nullopt, 0);
  if (!v)
    return nullptr;
  v->get_hook = getter;
  v->assign_hook = setter;
  // Added to the attributes the variable already has, which are not replaced.
  v->attributes |= attrs;
  return v;
}
} // namespace

shell_variable *build_hashcmd(shell_variable *self) {
  // An empty table clears the variable, so that entries from an earlier read do not linger.
  if (!hashed_filenames || hashed_filenames->entry_count == 0) {
    var_clearvalue(self);
    return self;
  }
  assoc_ptr h = hash_create<std::optional<std::string>>(hashed_filenames->bucket_count);
  hash_walk(static_cast<const phash_table *>(hashed_filenames.get()),
            [&](const hash_entry<std::unique_ptr<path_data>> *e) {
              // An entry without data keeps its key but gets no value.
              assoc_insert(h.get(), e->key, e->data ? opt_value(e->data->path) : std::nullopt);
              return 0;
            });
  var_setassoc(self, std::move(h));
  return self;
}

shell_variable *build_aliasvar(shell_variable *self) {
  if (!aliases || aliases->entry_count == 0) {
    var_clearvalue(self);
    return self;
  }
  // A fresh copy with as many buckets as the alias table; the variable takes ownership of it, and
  // the alias table is only read.
  assoc_ptr h = hash_create<std::optional<std::string>>(aliases->bucket_count);
  hash_walk(static_cast<const hash_table<std::unique_ptr<alias>> *>(aliases.get()),
            [&](const hash_entry<std::unique_ptr<alias>> *e) {
              assoc_insert(h.get(), e->key, e->data ? opt_value(e->data->value) : std::nullopt);
              return 0;
            });
  var_setassoc(self, std::move(h));
  return self;
}

void sbrand(std::uint64_t seed) {
  // Forgetting the last value makes the same seed give the same sequence whatever was read before.
  // It also means that the first number after seeding is never 0.
  rseed = seed;
  last_random_value = 0;
}

int brand() {
  // A state of 0 would stay 0 for good, since both products below would be 0.
  if (rseed == 0)
    rseed = 123459876;
  // From state 1, h is 0 and l is 1, so the new state is 16807 and so is the result. The next
  // state is 16807 * 16807 = 282475249, whose low 15 bits give 15089. Results lie between 0 and
  // 32767.
  std::uint64_t h = rseed / 127773;
  std::uint64_t l = rseed % 127773;
  rseed = 16807 * l - 2836 * h;
  return static_cast<int>(rseed & 32767);
}

void seedrand() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Outside a subshell the process is the shell itself, whose id $$ holds.
  std::intmax_t pid = subshell_environment ? getpid() : dollar_dollar_pid;
  // Mixing in the process id gives different seeds to subshells that start within the same
  // microsecond.
  sbrand(static_cast<std::uint64_t>(tv.tv_sec) ^ static_cast<std::uint64_t>(tv.tv_usec) ^
         static_cast<std::uint64_t>(pid));
}

int get_random_number() {
  // A subshell starts with a copy of its parent's state and would repeat the parent's numbers
  // without this. It reseeds once, on its first draw, unless an assignment to RANDOM has seeded it
  // already.
  if (subshell_environment && seeded_subshell != getpid()) {
    seedrand();
    seeded_subshell = getpid();
  }
  int rv;
  do
    rv = brand();
  while (rv == last_random_value);
  return rv;
}

shell_variable *init_seconds_var() {
  shell_variable *v = find_variable("SECONDS");
  if (v) {
    const std::string *s = value_cell(v);
    std::intmax_t n = 0;
    // An imported SECONDS is where the count goes on from; anything that is not a legal number
    // counts as 0.
    seconds_value_assigned = (s && legal_number(*s, &n)) ? n : 0;
  }
  // A copy of the text, so that bind_variable() is not handed a view into the very cell it is
  // setting.
  std::optional<std::string> keep;
  if (v && value_cell(v))
    keep = *value_cell(v);
  v = bind_variable("SECONDS", keep ? opt_value(*keep) : std::nullopt, 0);
  if (!v)
    return nullptr;
  v->get_hook = get_seconds;
  v->assign_hook = assign_seconds;
  return v;
}

namespace {
// A dynamic array of either kind; one that exists already is left as it is.
shell_variable *init_dynamic_container(std::string_view name,
                                       shell_variable *(*make)(std::string_view),
                                       sh_var_value_func_t getfunc, sh_var_assign_func_t setfunc,
                                       int attrs) {
  // An existing variable gets no hooks or attributes here, so a second call changes nothing.
  if (shell_variable *v = find_variable(name))
    return v;
  shell_variable *v = make(name);
  v->get_hook = getfunc;
  v->assign_hook = setfunc;
  v->attributes |= attrs;
  return v;
}
} // namespace

shell_variable *init_dynamic_array_var(std::string_view name, sh_var_value_func_t getfunc,
                                       sh_var_assign_func_t setfunc, int attrs) {
  return init_dynamic_container(name, make_new_array_variable, getfunc, setfunc, attrs);
}

namespace {
// The dynamic associative arrays' hooks make a new table whenever they are read or assigned, so
// the one each starts with only ever stands empty: one bucket serves it.
shell_variable *make_dynamic_assoc_variable(std::string_view name) {
  // Made directly in the global table, whatever scope is current.
  shell_variable *v = make_new_variable(name, global_variables->table.get());
  var_setassoc(v, hash_create<std::optional<std::string>>(1));
  v->attributes |= ATTR_ASSOC;
  return v;
}
} // namespace

shell_variable *init_dynamic_assoc_var(std::string_view name, sh_var_value_func_t getfunc,
                                       sh_var_assign_func_t setfunc, int attrs) {
  return init_dynamic_container(name, make_dynamic_assoc_variable, getfunc, setfunc, attrs);
}

shell_variable *init_funcname_var() {
  // Starts out hidden; show_funcname() lifts or restores that mark without touching the contents.
  return init_dynamic_array_var("FUNCNAME", get_funcname, null_array_assign,
                                ATTR_INVISIBLE | ATTR_NO_ASSIGN);
}

void show_funcname(shell_variable *v, bool visible) {
  // A variable without a getter is not the dynamic one, so its visibility is left alone.
  if (!v || !v->get_hook)
    return;
  if (visible)
    v->attributes &= ~ATTR_INVISIBLE;
  else
    v->attributes |= ATTR_INVISIBLE;
}

void make_funcname_visible(int on_or_off) {
  show_funcname(find_variable(hashed_name("FUNCNAME")), on_or_off != 0);
}

void initialize_dynamic_variables() {
  init_seconds_var();
  // With a null setter no hook catches an assignment; the next read simply computes the value
  // again.
  init_dynamic_var("YOSK_COMMAND", get_yosk_command, nullptr, 0);
  init_dynamic_var("YOSK_SUBSHELL", get_subshell, assign_subshell, 0);
  init_dynamic_var("RANDOM", get_random, assign_random, ATTR_INTEGER);
  init_dynamic_var("LINENO", get_lineno, assign_lineno, ATTR_INTEGER);
  init_dynamic_var("YOSKPID", get_yoskpid, null_assign, ATTR_INTEGER | ATTR_READONLY);
  init_dynamic_var("HISTCMD", get_histcmd, nullptr, ATTR_INTEGER);
  init_dynamic_var("COMP_WORDBREAKS", get_comp_wordbreaks, assign_comp_wordbreaks, 0);
  init_dynamic_array_var("DIRSTACK", get_dirstack, assign_dirstack, 0);
  init_dynamic_array_var("GROUPS", get_groupset, null_array_assign, ATTR_NO_ASSIGN);
  init_dynamic_array_var("YOSK_ARGC", get_self, null_array_assign, ATTR_NO_UNSET | ATTR_NO_ASSIGN);
  init_dynamic_array_var("YOSK_ARGV", get_self, null_array_assign, ATTR_NO_UNSET | ATTR_NO_ASSIGN);
  init_dynamic_array_var("YOSK_SOURCE", get_self, null_array_assign,
                         ATTR_NO_UNSET | ATTR_NO_ASSIGN);
  init_dynamic_array_var("YOSK_LINENO", get_self, null_array_assign,
                         ATTR_NO_UNSET | ATTR_NO_ASSIGN);
  init_dynamic_assoc_var("YOSK_CMDS", get_hashcmd, assign_hashcmd, ATTR_NO_FREE);
  init_dynamic_assoc_var("YOSK_ALIASES", get_aliasvar, assign_aliasvar, ATTR_NO_FREE);
  init_funcname_var();
}
