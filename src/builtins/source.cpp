// The `.` builtin's search settings.
#include "builtins/common.h"

int source_uses_path = 1;
int source_searches_cwd = 1;
