// Locale state shared by the multibyte-aware units.
#include "locale.h"

#include <cstdlib>
#include <cstring>
#include <langinfo.h>

#include "sh/unicode.h"

// The process starts in the "C" locale until start-up applies the environment's.
int locale_mb_cur_max = 1;
int locale_utf8locale = 0;

void locale_update_ctype() {
  locale_mb_cur_max = static_cast<int>(MB_CUR_MAX);
  const char *codeset = nl_langinfo(CODESET);
  locale_utf8locale = codeset != nullptr &&
                      (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  u32reset();
}
