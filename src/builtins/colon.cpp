// The builtins that only give a status: `:` and `true` succeed, `false` fails.
#include "builtins/builtins.h"

int colon_builtin(word_list *) { return 0; }

int false_builtin(word_list *) { return 1; }
