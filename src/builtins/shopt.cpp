// Interim: set_compatibility_opts, with no compatibility options to set.
// The shopt builtin and the shell options it sets.
#include "builtins/common.h"

int shell_compatibility_level = 43;

void set_compatibility_opts() {}
