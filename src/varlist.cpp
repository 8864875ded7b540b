// Listing variables: collecting them from the scopes with inner names hiding outer ones,
// filtering and sorting them, and printing variables and functions in re-readable form.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "arrayfunc.h"
#include "error.h"
#include "lib/sh/shquote.h"
#include "lib/sh/strtrans.h"
#include "print_cmd.h"
#include "shell.h"
#include "variables.h"

// Builds lists of variables or functions by walking hash tables, then filters, sorts and prints
// them. Map_over goes from the innermost scope outwards and hands each table to flatten, which
// applies a filter and passes what survives to vlist_add. As vlist_add drops a name already
// present, the scope walked first wins. Vapply and fapply add the sorting, and most of the named
// queries are one of these two with a fixed filter. The lists hold plain pointers to variables
// owned by the tables, so a list must not be used after one of its variables is destroyed.
std::unique_ptr<vlist> vlist_alloc(int nentries) {
  auto l = std::make_unique<vlist>();
  l->capacity = nentries;
  l->items.reserve(static_cast<std::size_t>(nentries));
  return l;
}

// Takes ownership of the list and hands it back, so callers must keep the result. A null list
// becomes a new one, and a smaller n never shrinks the capacity.
std::unique_ptr<vlist> vlist_realloc(std::unique_ptr<vlist> vl, int n) {
  if (!vl)
    return vlist_alloc(n);
  if (n > vl->capacity) {
    vl->capacity = n;
    vl->items.reserve(static_cast<std::size_t>(n));
  }
  return vl;
}

// The earlier entry stays when a name comes twice, which is what makes walking order matter in
// map_over. Comparing first bytes spares a full string comparison for most names.
void vlist_add(vlist *vl, shell_variable *var) {
  for (shell_variable *v : vl->items)
    if (v->name[0] == var->name[0] && v->name == var->name)
      return;
  if (vl->count == vl->capacity) {
    vl->capacity += 16;
    vl->items.reserve(static_cast<std::size_t>(vl->capacity));
  }
  vl->items.push_back(var);
  vl->count++;
}

// With a null vl the walk still calls func on each variable, so it can serve for func's effects
// alone. A null func accepts everything.
void flatten(var_table *var_hash_table, sh_var_map_func_t func, vlist *vl) {
  if (!var_hash_table || hash_size(var_hash_table) == 0 || (!vl && !func))
    return;
  hash_walk(var_hash_table, [&](hash_entry<std::unique_ptr<shell_variable>> *e) {
    shell_variable *var = e->data.get();
    // The filter runs before the add, so a variable it rejects does not reserve its name, and one
    // of that name in an outer scope can still be listed.
    if (var && (!func || func(var)) && vl)
      vlist_add(vl, var);
    return 0;
  });
}

// No value means that the scopes hold no entries at all; when the filter rejects every entry the
// result is an empty list instead.
std::optional<var_list> map_over(sh_var_map_func_t function, var_context *vc) {
  int nentries = 0;
  // The sum counts hidden duplicates too, so it is an upper bound and vlist_add does not have to
  // grow the list.
  for (var_context *v = vc; v; v = v->down)
    nentries += hash_size(v->table.get());
  if (nentries == 0)
    return std::nullopt;
  std::unique_ptr<vlist> vl = vlist_alloc(nentries);
  for (var_context *v = vc; v; v = v->down)
    flatten(v->table.get(), function, vl.get());
  return std::move(vl->items);
}

std::optional<var_list> map_over_funcs(sh_var_map_func_t function) {
  if (!shell_functions || hash_size(shell_functions.get()) == 0)
    return std::nullopt;
  std::unique_ptr<vlist> vl = vlist_alloc(hash_size(shell_functions.get()));
  flatten(shell_functions.get(), function, vl.get());
  return std::move(vl->items);
}

void sort_variables(var_list &array) {
  std::sort(array.begin(), array.end(), [](const shell_variable *a, const shell_variable *b) {
    // First bytes as signed chars decide; equal first bytes compare the whole names.
    int r =
        static_cast<signed char>(a->name.c_str()[0]) - static_cast<signed char>(b->name.c_str()[0]);
    // A first byte of 0xC3 counts as -61 here and sorts before 'A' (65), while strcmp, used only
    // within equal first bytes, compares later bytes as unsigned.
    if (r == 0)
      r = std::strcmp(a->name.c_str(), b->name.c_str());
    return r < 0;
  });
}

std::optional<var_list> vapply(sh_var_map_func_t func) {
  std::optional<var_list> list = map_over(func, shell_variables);
  if (list)
    sort_variables(*list);
  return list;
}

std::optional<var_list> fapply(sh_var_map_func_t func) {
  std::optional<var_list> list = map_over_funcs(func);
  if (list)
    sort_variables(*list);
  return list;
}

int visible_var(shell_variable *var) { return !invisible_p(var); }

int visible_and_exported(shell_variable *var) { return !invisible_p(var) && exported_p(var); }

// An invisible variable still qualifies if it was both exported and imported.
int export_environment_candidate(shell_variable *var) {
  return exported_p(var) && (!invisible_p(var) || imported_p(var));
}

int local_and_exported(shell_variable *var) {
  return !invisible_p(var) && local_p(var) && var->context == variable_context && exported_p(var);
}

// Comparing the context with variable_context leaves out locals that belong to calling functions.
int variable_in_context(shell_variable *var) {
  return !invisible_p(var) && local_p(var) && var->context == variable_context;
}

int visible_array_vars(shell_variable *var) { return !invisible_p(var) && array_p(var); }

std::optional<var_list> all_shell_variables() { return vapply(nullptr); }
std::optional<var_list> all_visible_variables() { return vapply(visible_var); }
std::optional<var_list> all_exported_variables() { return vapply(visible_and_exported); }
std::optional<var_list> local_exported_variables() { return vapply(local_and_exported); }
std::optional<var_list> all_array_variables() { return vapply(visible_array_vars); }
std::optional<var_list> all_shell_functions() { return fapply(nullptr); }
std::optional<var_list> all_visible_functions() { return fapply(visible_var); }

std::optional<var_list> all_local_variables() {
  var_context *vc = shell_variables;
  // Stops at the nearest function scope whose depth equals the current one. Running out of scopes
  // is reported as an internal error.
  for (; vc; vc = vc->down)
    if ((vc->flags & CTX_FUNCTION_ENV) && vc->scope == variable_context)
      break;
  if (!vc) {
    internal_error("all_local_variables: no function context at current scope");
    return std::nullopt;
  }
  if (!vc->table || hash_size(vc->table.get()) == 0 || !(vc->flags & CTX_HAS_LOCALS))
    return std::nullopt;
  std::unique_ptr<vlist> vl = vlist_alloc(hash_size(vc->table.get()));
  flatten(vc->table.get(), variable_in_context, vl.get());
  sort_variables(vl->items);
  return std::move(vl->items);
}

// A missing or empty prefix matches every visible variable. No visible variables gives no value,
// but a prefix that matches none of them gives an empty vector. Names come out in sort_variables
// order.
std::optional<std::vector<std::string>> all_variables_matching_prefix(opt_value prefix) {
  std::string_view p = prefix ? *prefix : std::string_view();
  std::optional<var_list> varlist = all_visible_variables();
  if (!varlist || varlist->empty())
    return std::nullopt;
  std::vector<std::string> rlist;
  rlist.reserve(varlist->size());
  for (shell_variable *v : *varlist)
    if (p.empty() || (v->name[0] == p[0] && v->name.compare(0, p.size(), p) == 0))
      rlist.push_back(v->name);
  return rlist;
}

void print_var_list(const var_list *list) {
  if (!list)
    return;
  for (shell_variable *var : *list)
    if (!invisible_p(var))
      print_assignment(var);
}

void print_func_list(const var_list *list) {
  if (!list)
    return;
  for (shell_variable *var : *list) {
    std::printf("%s ", var->name.c_str());
    print_var_function(var);
    std::printf("\n");
  }
}

// Functions are tested first, then the two array kinds, and what is left prints as name=value with
// quoting. A variable without a value prints nothing, not even its name.
void print_assignment(shell_variable *var) {
  if (var_isnull(var))
    return;
  if (function_p(var)) {
    std::printf("%s", var->name.c_str());
    print_var_function(var);
    std::printf("\n");
  } else if (array_p(var)) {
    print_array_assignment(var, 0);
  } else if (assoc_p(var)) {
    print_assoc_assignment(var, 0);
  } else {
    std::printf("%s=", var->name.c_str());
    print_var_value(var, 1);
    std::printf("\n");
  }
}

void print_var_value(shell_variable *var, int quote) {
  const std::string *value = value_cell(var);
  if (!value)
    return;
  // ANSI-C quoting is skipped in posix mode, where such a value goes on to the metacharacter test
  // instead.
  if (quote && !posixly_correct && ansic_shouldquote(*value)) {
    std::optional<std::string> t = ansic_quote(*value, 0);
    std::fputs(t ? t->c_str() : value->c_str(), stdout);
  } else if (quote && sh_contains_shell_metas(*value)) {
    std::fputs(sh_single_quote(*value).c_str(), stdout);
  } else {
    // Writing by size keeps zero bytes inside the value, where fputs would stop at the first one.
    std::fwrite(value->data(), 1, value->size(), stdout);
  }
}

// The empty name passed here leaves the name to the caller, so print_func_list and
// print_assignment print it beforehand.
void print_var_function(shell_variable *var) {
  if (function_p(var) && function_cell(var))
    std::fputs(named_function_string("", function_cell(var), FNS_MULTILINE | FNS_EXTERNAL).c_str(),
               stdout);
}
