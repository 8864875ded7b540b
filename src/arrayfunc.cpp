// Array variables: subscripted names, subscript evaluation, element assignment and unset,
// values and keys for expansion, the printed assignment form, and compound assignment.
#include "arrayfunc.h"

#include <cstdio>
#include <libintl.h>
#include <utility>

#include "array.h"
#include "assoc.h"
#include "builtins/common.h"
#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "expr.h"
#include "general.h"
#include "lib/sh/mbutil.h"
#include "make_cmd.h"
#include "parse/parse.h"
#include "quit.h"
#include "sig.h"
#include "subst.h"
#include "variables.h"

// Turns text such as a[3] into a variable and a subscript, then reads, assigns or unsets what they
// name. Subscripts of indexed arrays are evaluated as arithmetic and negative ones resolved
// against the largest index, while associative keys are expanded as strings. Assignments to a
// named element meet in bind_array_var_internal, which computes the value and hands it to the
// variable's hook, its hash table or its element list. Compound assignments become a word list
// first and are then stored word by word. Throughout, a subscript view starts after the opening
// bracket and its length includes the closing one.
#define _(s) gettext(s)

const char *const yosk_badsub_errmsg = "bad array subscript";

namespace {

// Keeps a missing value distinct from an empty one on the way to the hooks and containers.
opt_value as_value(const std::optional<std::string> &s) { return s ? opt_value(*s) : std::nullopt; }

// Gives -1 when there is no array, so adding one yields 0, the first free index.
std::int64_t var_max_index(const shell_variable *var) {
  const array *a = array_cell(var);
  return a ? a->max_index : -1;
}

// Creates the container on first use; an existing one is returned with its elements untouched.
array *ensure_array(shell_variable *var) {
  if (array_cell(var) == nullptr)
    var_setarray(var, array_create());
  return array_cell(var);
}

assoc_table *ensure_assoc(shell_variable *var) {
  if (assoc_cell(var) == nullptr)
    var_setassoc(var, hash_create<std::optional<std::string>>(0));
  return assoc_cell(var);
}

// The view need not end in a null byte, so a terminated copy is made for the C-string interface.
void badarraysub(std::string_view text) { err_badarraysub(std::string(text).c_str()); }

// The offset of the first `[` that is a character of its own, not part of a multibyte one.
std::size_t find_bracket(std::string_view s) {
  const char *p = mbschr(s, '[');
  return p ? static_cast<std::size_t>(p - s.data()) : std::string_view::npos;
}

// The length includes the closing bracket: for a[@] the view begins with "@]" and len is 2.
bool all_subscript(std::string_view sub, int len) {
  return len == 2 && (sub[0] == '@' || sub[0] == '*');
}

// Joins a list of values as "$@" or, for [*] in double quotes, as "$*" would be joined.
std::string join_all(word_list *list, int which, int quoted) {
  if (which == '*' && (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC)))
    return quote_string(string_list_dollar_star(list));
  return string_list_dollar_at(list, quoted);
}

} // namespace

// Accepts a legal name followed by a closed, non-blank subscript. So a[1] passes, while a[], a[ ]
// and 1a[0] do not. Nothing is evaluated and no error is printed.
int valid_array_reference(std::string_view name) {
  std::size_t t = find_bracket(name);
  if (t == std::string_view::npos || !legal_identifier(name.substr(0, t)))
    return 0;
  std::size_t len = skipsubscript(name, t, 0);
  if (len >= name.size() || name[len] != ']' || len == t + 1)
    return 0;
  for (std::size_t r = t + 1; r < len; r++)
    if (name[r] != ' ' && name[r] != '\t')
      return 1;
  return 0;
}

// Splits a[10] into the name "a", the view "10]" and the length 3. Without a bracket it fails
// silently; an empty or unclosed subscript is reported. The view points into s, so s must outlive
// it.
std::optional<std::string> array_variable_name(std::string_view s, std::string_view *subp,
                                               int *lenp) {
  std::size_t t = find_bracket(s);
  if (t == std::string_view::npos) {
    if (subp)
      *subp = std::string_view();
    if (lenp)
      *lenp = 0;
    return std::nullopt;
  }
  std::size_t ni = skipsubscript(s, t, 0);
  if (ni <= t + 1 || ni >= s.size() || s[ni] != ']') {
    badarraysub(s);
    if (subp)
      *subp = s.substr(t);
    if (lenp)
      *lenp = 0;
    return std::nullopt;
  }
  if (subp)
    *subp = s.substr(t + 1, ni - t);
  if (lenp)
    *lenp = static_cast<int>(ni - t);
  return std::string(s.substr(0, t));
}

// Null can mean bad text or simply an unset variable. The length tells them apart: it is 0 for
// text that could not be split and positive otherwise.
shell_variable *array_variable_part(std::string_view s, std::string_view *subp, int *lenp) {
  std::optional<std::string> name = array_variable_name(s, subp, lenp);
  if (!name)
    return nullptr;
  return find_variable(*name);
}

// Drops the closing bracket, expands the rest and evaluates it. An invalid expression abandons the
// whole command through jump_to_top_level. The value may be negative, and each caller resolves
// that against its own variable.
std::int64_t array_expand_index(shell_variable *, std::string_view s, int len) {
  std::optional<std::string> t = expand_arith_string(s.substr(0, len - 1), 0);
  this_command_name = nullptr;
  int valid;
  std::int64_t val = evalexp(t ? std::string_view(*t) : std::string_view(), &valid);
  if (!valid) {
    last_command_exit_value = 1;
    top_level_cleanup();
    jump_to_top_level(TL_DROP_COMMAND);
  }
  return val;
}

namespace {

// The steps both conversions share once the new container holds the old value.
void finish_conversion(shell_variable *var, int attribute) {
  // The hooks and the cached export text belong to the scalar that has just been replaced, so none
  // of them may outlive the conversion.
  var->get_hook = nullptr;
  var->assign_hook = nullptr;
  var->export_string.reset();
  if (exported_p(var))
    array_needs_making = 1;
  var->attributes &= ~ATTR_INVISIBLE;
  var->attributes |= attribute;
}

} // namespace

// A scalar value becomes element 0; a variable without a value becomes an empty array.
shell_variable *convert_var_to_array(shell_variable *var) {
  array_ptr a = array_create();
  // The old text is copied into the new array before var_setarray replaces the variable's storage,
  // so v is not used after that.
  if (const std::string *v = value_cell(var))
    array_insert(a.get(), 0, *v);
  var_setarray(var, std::move(a));
  finish_conversion(var, ATTR_ARRAY);
  return var;
}

// Works like the indexed conversion, with the old scalar value going under the key "0".
shell_variable *convert_var_to_assoc(shell_variable *var) {
  assoc_ptr h = hash_create<std::optional<std::string>>(0);
  if (const std::string *v = value_cell(var))
    assoc_insert(h.get(), "0", *v);
  var_setassoc(var, std::move(h));
  finish_conversion(var, ATTR_ASSOC);
  return var;
}

// Works out the value to store without storing it. Plain assignments use the variable directly,
// and only an append needs the old element.
std::optional<std::string> make_array_variable_value(shell_variable *entry, std::int64_t ind,
                                                     std::optional<std::string_view> key,
                                                     std::optional<std::string_view> value,
                                                     int flags) {
  if (!(flags & ASSIGN_APPEND))
    return make_variable_value(entry, value, flags);
  // Appending works on the element alone, as if it were a scalar with the array's attributes.
  shell_variable dentry;
  dentry.name = entry->name;
  const std::string *current = nullptr;
  if (assoc_p(entry))
    current = assoc_reference(assoc_cell(entry), key.value_or(std::string_view()));
  else
    current = array_reference(array_cell(entry), ind);
  // An element that does not exist yet is appended to as if it were empty.
  var_setvalue(&dentry, current ? std::string_view(*current) : std::string_view());
  // The temporary must look like a scalar, so the array bits are masked out. Other attributes
  // stay, so they still shape the result.
  dentry.attributes = entry->attributes & ~(ATTR_ARRAY | ATTR_ASSOC | ATTR_EXPORTED);
  return make_variable_value(&dentry, value, flags);
}

// Computes the value, then stores it in one place: a hook, if present, replaces the write to the
// container. Readonly is not tested here, so callers that need the test must make it first, as
// bind_array_variable does.
shell_variable *bind_array_var_internal(shell_variable *entry, std::int64_t ind,
                                        std::optional<std::string> key,
                                        std::optional<std::string_view> value, int flags) {
  std::optional<std::string> newval = make_array_variable_value(entry, ind, key, value, flags);
  if (entry->assign_hook)
    entry->assign_hook(entry, as_value(newval), ind, as_value(key));
  else if (assoc_p(entry))
    assoc_insert(ensure_assoc(entry), std::move(key).value_or(std::string()), as_value(newval));
  else
    array_insert(ensure_array(entry), ind, as_value(newval));
  // A declared but invisible variable becomes visible with its first element.
  entry->attributes &= ~ATTR_INVISIBLE;
  return entry;
}

shell_variable *bind_array_variable(std::string_view name, std::int64_t ind,
                                    std::optional<std::string_view> value, int flags) {
  shell_variable *entry = find_shell_variable(name);
  if (entry == nullptr) {
    // A reference to a variable that is not set yet: the array goes under the name it refers
    // to, never beside the reference under the same name.
    shell_variable *ref = find_variable_last_nameref(name);
    const std::string *target = ref && nameref_p(ref) ? value_cell(ref) : nullptr;
    entry = make_new_array_variable(target && !target->empty() ? std::string_view(*target) : name);
  } else if (readonly_p(entry) || noassign_p(entry)) {
    // A noassign variable ignores the assignment without a message. Either way the unchanged
    // variable is returned, so a non-null result does not prove that anything was stored.
    if (readonly_p(entry))
      err_readonly(std::string(name).c_str());
    return entry;
  } else if (!array_p(entry)) {
    // assign_array_element_internal sends associative arrays elsewhere, so what it passes on to
    // this conversion is a scalar.
    entry = convert_var_to_array(entry);
  }
  return bind_array_var_internal(entry, ind, std::nullopt, value, flags);
}

shell_variable *bind_array_element(shell_variable *entry, std::int64_t ind,
                                   std::optional<std::string_view> value, int flags) {
  return bind_array_var_internal(entry, ind, std::nullopt, value, flags);
}

// The index of 0 is a placeholder, because the key selects the entry. The caller must already know
// that the variable is associative.
shell_variable *bind_assoc_variable(shell_variable *entry, std::string_view name, std::string key,
                                    std::optional<std::string_view> value, int flags) {
  if (readonly_p(entry) || noassign_p(entry)) {
    if (readonly_p(entry))
      err_readonly(std::string(name).c_str());
    return entry;
  }
  return bind_array_var_internal(entry, 0, std::move(key), value, flags);
}

shell_variable *assign_array_element(std::string_view name, std::optional<std::string_view> value,
                                     int flags) {
  std::string_view sub;
  int sublen;
  std::optional<std::string> vname = array_variable_name(name, &sub, &sublen);
  if (!vname)
    return nullptr;
  // A single value cannot be assigned to a[@] or a[*], so this is refused before the variable is
  // looked up.
  if (all_subscript(sub, sublen)) {
    badarraysub(name);
    return nullptr;
  }
  // This may be null for a name not yet set; the variable is then created further down, in
  // bind_array_variable.
  shell_variable *entry = find_variable(*vname);
  return assign_array_element_internal(entry, name, *vname, sub, sublen, value, flags);
}

// The kind of variable decides how the subscript is read: an associative key is expanded as text
// and must not be empty, anything else is arithmetic.
shell_variable *assign_array_element_internal(shell_variable *entry, std::string_view name,
                                              std::string_view vname, std::string_view sub,
                                              int sublen, std::optional<std::string_view> value,
                                              int flags) {
  if (entry && assoc_p(entry)) {
    std::optional<std::string> akey =
        expand_assignment_string_to_string(sub.substr(0, sublen - 1), 0);
    if (!akey || akey->empty()) {
      badarraysub(name);
      return nullptr;
    }
    return bind_assoc_variable(entry, vname, std::move(*akey), value, flags);
  }
  std::int64_t ind = array_expand_index(entry, sub, sublen);
  // A negative index counts back from the end; a scalar counts as one element.
  if (entry && ind < 0)
    ind = index_add(ind, array_p(entry) ? index_add(var_max_index(entry), 1) : 1);
  // With a largest index of 4, -1 has become 4 by now, while -6 has become -1 and is refused. An
  // unset variable has no end to count from, so any negative subscript fails.
  if (ind < 0) {
    badarraysub(name);
    return nullptr;
  }
  return bind_array_variable(vname, ind, value, flags);
}

shell_variable *assign_array_var_from_word_list(shell_variable *var, const word_list *list,
                                                int flags) {
  array *a = ensure_array(var);
  // Appending starts after the largest index, not in the first gap. Otherwise numbering starts at
  // 0 without a flush, so older elements beyond the list remain.
  std::int64_t i = (flags & ASSIGN_APPEND) ? a->max_index + 1 : 0;
  for (const word_list *l = list; l; l = l->next.get(), i++) {
    if (var->assign_hook)
      var->assign_hook(var, l->word->text, i, std::nullopt);
    else
      array_insert(a, i, l->word->text);
  }
  return var;
}

// Takes the text after the opening bracket, as in "3]" for a[3]. Returns 0 even if no such element
// existed, and -1 for a bad subscript.
int unbind_array_element(shell_variable *var, std::string_view sub) {
  // The text starts after the opening bracket; scan it as the subscript it is.
  std::string bracketed = "[" + std::string(sub);
  std::size_t close = skipsubscript(bracketed, 0, 0);
  if (close >= bracketed.size() || bracketed[close] != ']' || close == 1) {
    builtin_error(_("%s[%s: %s"), var->name.c_str(), std::string(sub).c_str(),
                  _(yosk_badsub_errmsg));
    return -1;
  }
  // close counts the added bracket: "[3]" has close 2, which leaves a length of 1 for "3". Adding
  // one again below restores the convention array_expand_index expects.
  int len = static_cast<int>(close - 1);
  std::string s(sub.substr(0, len));
  if (s == "@" || s == "*") {
    // Copied because unbinding may destroy the variable, and the name inside it along with it.
    std::string name = var->name;
    unbind_variable(name);
    return 0;
  }
  if (assoc_p(var)) {
    std::optional<std::string> akey = expand_assignment_string_to_string(s, 0);
    if (!akey || akey->empty()) {
      builtin_error(_("[%s]: %s"), s.c_str(), _(yosk_badsub_errmsg));
      return -1;
    }
    assoc_remove(assoc_cell(var), *akey);
    return 0;
  }
  std::int64_t ind = array_expand_index(var, sub, len + 1);
  if (ind < 0)
    ind = index_add(ind, index_add(var_max_index(var), 1));
  if (ind < 0) {
    builtin_error(_("[%s]: %s"), s.c_str(), _(yosk_badsub_errmsg));
    return -1;
  }
  array_dispose_element(array_remove(array_cell(var), ind));
  return 0;
}

// Null covers bad text, an unset variable and a missing element alike. rtype tells the caller
// whether a whole array or one element was asked for; it is not written when the text cannot be
// split.
std::optional<std::string> array_value_internal(std::string_view s, int quoted, int flags,
                                                int *rtype, std::int64_t *indp) {
  std::string_view t;
  int len;
  shell_variable *var = array_variable_part(s, &t, &len);
  if (len == 0)
    return std::nullopt;

  if (all_subscript(t, len)) {
    if (rtype)
      *rtype = t[0] == '@' ? ARRAY_REF_AT : ARRAY_REF_STAR;
    // The reference type is already stored at this point, so the caller can still see that the
    // subscript was @ or *.
    if (!(flags & AV_ALLOW_ALL)) {
      badarraysub(s);
      return std::nullopt;
    }
    if (var == nullptr || var_isnull(var))
      return std::nullopt;
    std::unique_ptr<word_list> list;
    if (array_p(var))
      list = array_to_word_list(array_cell(var));
    else if (assoc_p(var))
      list = assoc_to_word_list(assoc_cell(var));
    else if (const std::string *v = value_cell(var))
      list = make_word_list(make_bare_word(*v), nullptr);
    if (!list)
      return std::nullopt;
    return join_all(list.get(), t[0], quoted);
  }

  if (rtype)
    *rtype = ARRAY_REF_ELEMENT;
  if (var && assoc_p(var)) {
    std::optional<std::string> akey = expand_assignment_string_to_string(t.substr(0, len - 1), 0);
    if (!akey || akey->empty()) {
      badarraysub(var->name);
      return std::nullopt;
    }
    const std::string *r = assoc_reference(assoc_cell(var), *akey);
    return r ? std::optional<std::string>(*r) : std::nullopt;
  }

  std::int64_t ind;
  // A caller that already has the index can pass it in, so that a subscript such as i++ is not
  // evaluated a second time.
  if ((flags & AV_USE_INDEX) && indp) {
    ind = *indp;
  } else {
    ind = array_expand_index(var, t, len);
    // Only an indexed array has its end counted here; a negative subscript on a scalar or unset
    // variable falls into the error below.
    if (ind < 0 && var && array_p(var))
      ind = index_add(ind, index_add(var_max_index(var), 1));
    if (ind < 0) {
      // Without a variable the name for the message comes from the text before the bracket.
      badarraysub(var ? std::string_view(var->name) : s.substr(0, find_bracket(s)));
      return std::nullopt;
    }
  }
  // Handed back before the variable is checked, so the caller gets the evaluated index even when
  // nothing is set there.
  if (indp)
    *indp = ind;
  if (var == nullptr || var_isnull(var))
    return std::nullopt;
  if (array_p(var)) {
    const std::string *r = array_reference(array_cell(var), ind);
    return r ? std::optional<std::string>(*r) : std::nullopt;
  }
  const std::string *v = value_cell(var);
  // A scalar acts as an array of one, so index 0 gives its value and other indices give nothing.
  return (ind == 0 && v) ? std::optional<std::string>(*v) : std::nullopt;
}

// Permits @ and * as subscripts; get_array_value leaves that to its flags and joins without
// quoting.
std::optional<std::string> array_value(std::string_view s, int quoted, int flags, int *rtype,
                                       std::int64_t *indp) {
  return array_value_internal(s, quoted, flags | AV_ALLOW_ALL, rtype, indp);
}

std::optional<std::string> get_array_value(std::string_view s, int flags, int *rtype,
                                           std::int64_t *indp) {
  return array_value_internal(s, 0, flags, rtype, indp);
}

// Works for [@] and [*] only. A visible scalar that has a value reports the single key "0"; unset
// and invisible variables report nothing.
std::optional<std::string> array_keys(std::string_view s, int quoted) {
  std::string_view t;
  int len;
  shell_variable *var = array_variable_part(s, &t, &len);
  if (var == nullptr || !all_subscript(t, len) || var_isnull(var) || invisible_p(var))
    return std::nullopt;
  std::unique_ptr<word_list> list;
  if (assoc_p(var))
    list = assoc_keys_to_word_list(assoc_cell(var));
  else if (array_p(var))
    list = array_keys_to_word_list(array_cell(var));
  else
    list = make_word_list(make_bare_word("0"), nullptr);
  if (!list)
    return std::nullopt;
  return join_all(list.get(), t[0], quoted);
}

void print_array_assignment(shell_variable *var, int quoted) {
  // An empty array yields no text, so the parentheses are supplied here, inside single quotes when
  // quoting is asked for.
  std::optional<std::string> vstr = array_to_assign(array_cell(var), quoted);
  std::printf("%s=%s\n", var->name.c_str(), vstr ? vstr->c_str() : (quoted ? "'()'" : "()"));
}

void print_assoc_assignment(shell_variable *var, int quoted) {
  std::optional<std::string> vstr = assoc_to_assign(assoc_cell(var), quoted);
  std::printf("%s=%s\n", var->name.c_str(), vstr ? vstr->c_str() : (quoted ? "'()'" : "()"));
}

// Returns a variable ready to hold elements, or null after a refusal. A reference to an unset name
// creates the array under the name it refers to.
shell_variable *find_or_make_array_variable(std::string_view name, int flags) {
  shell_variable *var = find_variable(name);
  if (var == nullptr) {
    var = find_variable_last_nameref(name);
    if (var && nameref_p(var)) {
      std::string target = value_cell(var) ? *value_cell(var) : std::string(name);
      var =
          (flags & FMAV_ASSOC) ? make_new_assoc_variable(target) : make_new_array_variable(target);
    }
  }
  if (var == nullptr)
    return (flags & FMAV_ASSOC) ? make_new_assoc_variable(name) : make_new_array_variable(name);
  // Without FMAV_REFUSE_READONLY a protected variable is returned like any other, and the check is
  // left to the caller.
  if ((flags & FMAV_REFUSE_READONLY) && (readonly_p(var) || noassign_p(var))) {
    if (readonly_p(var))
      err_readonly(std::string(name).c_str());
    return nullptr;
  }
  if ((flags & FMAV_ASSOC) && array_p(var)) {
    last_command_exit_value = 1;
    report_error(_("%s: cannot convert indexed to associative array"), std::string(name).c_str());
    return nullptr;
  }
  // An associative array comes back even if FMAV_ASSOC was not given, so callers must test the
  // kind before they use a container.
  if (array_p(var) || assoc_p(var))
    return var;
  return convert_var_to_array(var);
}

shell_variable *assign_array_from_string(std::string_view name, std::string_view value, int flags) {
  int vflags = FMAV_REFUSE_READONLY;
  if (flags & ASSIGN_MAKE_ASSOC)
    vflags |= FMAV_ASSOC;
  shell_variable *var = find_or_make_array_variable(name, vflags);
  if (var == nullptr)
    return nullptr;
  return assign_array_var_from_string(var, value, flags);
}

// A missing value leaves the variable as it is, whereas an empty one clears the array unless
// appending.
shell_variable *assign_array_var_from_string(shell_variable *var,
                                             std::optional<std::string_view> value, int flags) {
  if (!value)
    return var;
  // The list is built before the old contents are flushed. For an indexed array the words are
  // already expanded too, so a=("${a[@]}" x) still sees the old elements.
  std::unique_ptr<word_list> nlist = expand_compound_array_assignment(var, *value, flags);
  assign_compound_array_list(var, nlist.get(), flags);
  return var;
}

// Accepts the list with or without its outer parentheses. Null means an unfinished list or one
// without words.
std::unique_ptr<word_list> expand_compound_array_assignment(shell_variable *var,
                                                            std::string_view value, int) {
  std::string val;
  if (!value.empty() && value[0] == '(') {
    std::size_t ni = 1;
    std::optional<std::string> inner = extract_array_assignment_list(value, &ni);
    if (!inner)
      return nullptr;
    val = std::move(*inner);
  } else {
    val = std::string(value);
  }
  std::unique_ptr<word_list> list = parse_string_to_word_list(val, 1, "array assign");
  // Associative keys and values are expanded one by one as they are assigned.
  if (var && assoc_p(var))
    return list;
  // This must precede the expansion, or the brackets of a word such as [1]=x could be taken for a
  // pattern.
  quote_array_assignment_chars(list.get());
  return expand_words_no_vars(list.get());
}

shell_variable *assign_compound_array_list(shell_variable *var, const word_list *nlist, int flags) {
  bool assoc = assoc_p(var);
  // Replacing empties the container before the first word is stored, so negative subscripts in the
  // list count from what the list itself has added so far.
  if (!(flags & ASSIGN_APPEND)) {
    if (assoc)
      assoc_flush(assoc_cell(var));
    else
      array_flush(array_cell(var));
  }
  std::int64_t last_ind =
      (!assoc && (flags & ASSIGN_APPEND)) ? index_add(var_max_index(var), 1) : 0;

  for (const word_list *list = nlist; list; list = list->next.get()) {
    // Reset for each word, so that += on one element does not make the following ones append.
    int iflags = flags;
    const std::string &w = list->word->text;
    std::optional<std::string> key;
    std::string_view val = w;

    if ((list->word->flags & WF_ASSIGNMENT) && !w.empty() && w[0] == '[') {
      std::size_t len = skipsubscript(w, 0, 0);
      // Only a subscript followed by = or += names an element. Otherwise a word such as [abc] is a
      // plain value that goes to the next index.
      bool has_eq = len < w.size() && w[len] == ']' &&
                    (w.compare(len + 1, 1, "=") == 0 || w.compare(len + 1, 2, "+=") == 0);
      if (!has_eq) {
        if (assoc) {
          badarraysub(w);
          continue;
        }
        // Past the largest index there is no next element.
        if (last_ind < 0) {
          badarraysub(w);
          continue;
        }
        std::optional<std::string> text = make_variable_value(var, w, flags);
        if (var->assign_hook)
          var->assign_hook(var, as_value(text), last_ind, std::nullopt);
        else
          array_insert(ensure_array(var), last_ind, as_value(text));
        last_ind = index_add(last_ind, 1);
        continue;
      }
      if (len == 1) {
        badarraysub(w);
        continue;
      }
      if (len == 2 && (w[1] == '@' || w[1] == '*')) {
        last_command_exit_value = 1;
        report_error(assoc ? _("%s: invalid associative array key")
                           : _("%s: cannot assign to non-numeric index"),
                     w.c_str());
        continue;
      }
      if (assoc) {
        key = expand_assignment_string_to_string(std::string_view(w).substr(1, len - 1), 0);
        if (!key || key->empty()) {
          badarraysub(w);
          continue;
        }
      } else {
        // For [5]=x, len is 2 and the view starts at "5", so those two characters are the number
        // and its closing bracket.
        std::int64_t ind =
            array_expand_index(var, std::string_view(w).substr(1), static_cast<int>(len));
        // In ([0]=a [-1]=b) the largest index is 0 by the second word, so -1 becomes 0 and b
        // replaces a.
        if (ind < 0)
          ind = index_add(ind, index_add(var_max_index(var), 1));
        if (ind < 0) {
          badarraysub(w);
          continue;
        }
        // Words without a subscript continue from here: ([5]=a b) puts b at index 6.
        last_ind = ind;
      }
      // With len 2, [5]=x has its value at offset 4 and [5]+=x at offset 5.
      if (w[len + 1] == '+') {
        iflags |= ASSIGN_APPEND;
        val = std::string_view(w).substr(len + 3);
      } else {
        val = std::string_view(w).substr(len + 2);
      }
    } else if (assoc) {
      // An associative array has no next key, so a bare word is reported and skipped while the
      // rest of the list is still assigned.
      last_command_exit_value = 1;
      report_error(_("%s: %s: must use subscript when assigning associative array"),
                   var->name.c_str(), w.c_str());
      continue;
    }

    // Declared outside the block below because val becomes a view into it and is read by the bind
    // at the end.
    std::optional<std::string> expanded;
    if (assoc) {
      expanded = expand_assignment_string_to_string(val, 0);
      val = expanded ? std::string_view(*expanded) : std::string_view();
    }
    if (integer_p(var))
      this_command_name = nullptr;
    if (!assoc && last_ind < 0) {
      badarraysub(w);
      continue;
    }
    // For an associative array the key decides and the running index is ignored.
    bind_array_var_internal(var, last_ind, std::move(key), val, iflags);
    last_ind = index_add(last_ind, 1);
  }
  return var;
}

// Escapes what stands before the first = outside brackets and copies the rest unchanged: [a*]=x*
// becomes \[a*\]=x*. The text between the brackets gets no escapes of its own.
std::string quote_assign(std::string_view string) {
  std::string result;
  result.reserve(string.size() * 2);
  const std::string *ifs_value = get_string_value("IFS");
  // An unset IFS counts as blank, tab and newline, whereas an empty one adds no characters to
  // escape.
  std::string_view ifs = ifs_value ? std::string_view(*ifs_value) : std::string_view(" \t\n");
  std::mbstate_t state{};
  for (std::size_t i = 0; i < string.size();) {
    char c = string[i];
    if (c == '=') {
      result.append(string.substr(i));
      break;
    }
    if (c == '[') {
      std::size_t close = skipsubscript(string, i, 0);
      result += '\\';
      result.append(string.substr(i, close - i));
      if (close < string.size()) {
        result += '\\';
        result += ']';
        close++;
      }
      i = close;
      continue;
    }
    if (glob_char_p(string.substr(i)) || ifs.find(c) != std::string_view::npos)
      result += '\\';
    // A multibyte character is copied whole, so its later bytes are not mistaken for special ones.
    std::size_t n = mb_char_length(string, i, state);
    result.append(string.substr(i, n));
    i += n;
  }
  return result;
}

// Changes words of the form [subscript]=value in place and marks them as not to be globbed. Other
// words keep their text and flags and are expanded as usual.
void quote_array_assignment_chars(word_list *list) {
  for (word_list *l = list; l; l = l->next.get()) {
    word_desc *w = l->word.get();
    if ((w->flags & WF_ASSIGNMENT) && !w->text.empty() && w->text[0] == '[' &&
        mbschr(w->text, '=') != nullptr) {
      w->text = quote_assign(w->text);
      w->flags |= WF_NO_GLOB;
    }
  }
}
