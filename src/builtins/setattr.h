// export and readonly, and the listing of variables and functions with their attributes in the
// form declare reads back.
#pragma once

#include <string_view>

struct shell_variable;
struct word_list;

// Sets attribute on the names of list (assigning values given with them) or, without names,
// lists what carries it: 0, 1 when something failed, STATUS_BAD_ASSIGN when an assignment or
// a name was refused, STATUS_USAGE for a bad option.
int set_or_show_attributes(word_list *list, int attribute, int nodefs);
// Lists every variable (v 1) or every function (v 0); 1 after a write error.
int show_all_var_attributes(int v, int nodefs);
// Prints one variable or function: as export or readonly list it when pattr is set, names
// instead of function definitions when nodefs is set.
int show_var_attributes(shell_variable *var, int pattr, int nodefs);
// Prints the variable called name (references not followed); 1 when there is none or it has
// no value.
int show_name_attributes(std::string_view name, int nodefs);
// Prints the function called name; 1 when there is none.
int show_func_attributes(std::string_view name, int nodefs);
// Sets (undo 0) or clears (undo 1) attribute on the variable called name, carrying a variable
// of the temporary environment into the scope where it is used.
void set_var_attribute(std::string_view name, int attribute, int undo);
