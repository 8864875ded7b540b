// Array variables: subscripted names, subscript evaluation, element assignment and unset,
// values and keys for expansion, the printed assignment form, and compound assignment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command.h"

struct shell_variable;

// Flags of array_value and get_array_value.
inline constexpr int AV_ALLOW_ALL = 0x1;
inline constexpr int AV_USE_INDEX = 0x4;

// What a subscript referred to.
inline constexpr int ARRAY_REF_ELEMENT = 0;
inline constexpr int ARRAY_REF_STAR = 1;
inline constexpr int ARRAY_REF_AT = 2;

// The flags of find_or_make_array_variable.
inline constexpr int FMAV_REFUSE_READONLY = 0x1;
inline constexpr int FMAV_ASSOC = 0x2;

// "bad array subscript", shared with the arithmetic evaluator.
extern const char *const yosk_badsub_errmsg;

// Subscripts: `*subp` receives the text just past the `[`, `*lenp` the subscript's length
// counting its closing bracket (so the subscript itself is *lenp - 1 characters).
int valid_array_reference(std::string_view name);
std::optional<std::string> array_variable_name(std::string_view s, std::string_view *subp,
                                               int *lenp);
shell_variable *array_variable_part(std::string_view s, std::string_view *subp, int *lenp);
// Abandons the command (to the top level) when the subscript does not evaluate.
std::int64_t array_expand_index(shell_variable *var, std::string_view s, int len);

shell_variable *convert_var_to_array(shell_variable *var);
shell_variable *convert_var_to_assoc(shell_variable *var);

std::optional<std::string> make_array_variable_value(shell_variable *entry, std::int64_t ind,
                                                     std::optional<std::string_view> key,
                                                     std::optional<std::string_view> value,
                                                     int flags);
// The key, when given, is handed over to the associative table.
shell_variable *bind_array_var_internal(shell_variable *entry, std::int64_t ind,
                                        std::optional<std::string> key,
                                        std::optional<std::string_view> value, int flags);
shell_variable *bind_array_variable(std::string_view name, std::int64_t ind,
                                    std::optional<std::string_view> value, int flags);
shell_variable *bind_array_element(shell_variable *entry, std::int64_t ind,
                                   std::optional<std::string_view> value, int flags);
shell_variable *bind_assoc_variable(shell_variable *entry, std::string_view name, std::string key,
                                    std::optional<std::string_view> value, int flags);
shell_variable *assign_array_element(std::string_view name, std::optional<std::string_view> value,
                                     int flags);
shell_variable *assign_array_element_internal(shell_variable *entry, std::string_view name,
                                              std::string_view vname, std::string_view sub,
                                              int sublen, std::optional<std::string_view> value,
                                              int flags);
shell_variable *assign_array_var_from_word_list(shell_variable *var, const word_list *list,
                                                int flags);
// `sub` is the text just past the `[`, closing bracket included.
int unbind_array_element(shell_variable *var, std::string_view sub);

// Values for expansion: one element, or for [@] and [*] all values joined as "$@" or "$*"
// would be under the quoting flags `quoted`.
std::optional<std::string> array_value_internal(std::string_view s, int quoted, int flags,
                                                int *rtype, std::int64_t *indp);
std::optional<std::string> array_value(std::string_view s, int quoted, int flags, int *rtype,
                                       std::int64_t *indp);
std::optional<std::string> get_array_value(std::string_view s, int flags, int *rtype,
                                           std::int64_t *indp);
std::optional<std::string> array_keys(std::string_view s, int quoted);

void print_array_assignment(shell_variable *var, int quoted);
void print_assoc_assignment(shell_variable *var, int quoted);

// Compound assignment: name=( ... ) and name+=( ... ).
shell_variable *find_or_make_array_variable(std::string_view name, int flags);
shell_variable *assign_array_from_string(std::string_view name, std::string_view value, int flags);
shell_variable *assign_array_var_from_string(shell_variable *var,
                                             std::optional<std::string_view> value, int flags);
std::unique_ptr<word_list> expand_compound_array_assignment(shell_variable *var,
                                                            std::string_view value, int flags);
shell_variable *assign_compound_array_list(shell_variable *var, const word_list *nlist, int flags);
void quote_array_assignment_chars(word_list *list);
std::string quote_assign(std::string_view string);
