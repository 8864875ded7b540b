// Locale state shared by the multibyte-aware units.
#include "locale.h"

#include <cstdlib>

#include "sh/unicode.h"

// The process starts in the "C" locale until start-up applies the environment's.
int locale_mb_cur_max = 1;

void locale_update_ctype() {
  locale_mb_cur_max = static_cast<int>(MB_CUR_MAX);
  u32reset();
}
