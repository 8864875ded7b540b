// The builtins' option scanner over word lists.
#include "builtins/getopt.h"

#include <cstring>
#include <string>

#include "builtins/common.h"
#include "command.h"

// Scans one word list at a time, with its position kept in file-level variables between calls.
// lcurrent is the word and sp the offset inside it, so a group of letters is handed out over
// several calls. A list is recognised by its address alone, which is why reset_internal_getopt
// must come before each new loop: otherwise a list at the old address could resume a scan left
// half done.
const char *list_optarg = nullptr;
int list_optopt = 0;
int list_opttype = 0;
word_list *loptend = nullptr;
word_list *lcurrent = nullptr;

namespace {
// The list being scanned; another list, or none, starts a new scan.
word_list *lhead = nullptr;
// The next character to look at inside the current word.
std::size_t sp = 1;
// The introducer and the option character, for the messages.
char errstr[3] = {'-', 0, 0};

void next_word() {
  lcurrent = lcurrent->next.get();
  sp = 1;
}
} // namespace

void reset_internal_getopt() {
  lhead = lcurrent = loptend = nullptr;
  sp = 1;
}

int internal_getopt(word_list *list, const char *opts) {
  bool plus = opts[0] == '+';
  if (plus)
    opts++;

  if (list == nullptr) {
    list_optarg = nullptr;
    loptend = nullptr;
    return -1;
  }
  if (list != lhead || lhead == nullptr) {
    sp = 1;
    lhead = lcurrent = list;
    loptend = nullptr;
  }

  // Only at the start of a word can the options end. An empty word, a lone "-" and a word without
  // an introducer stay in loptend as operands, while "--" is skipped.
  if (sp == 1) {
    const std::string *w = lcurrent ? &lcurrent->word->text : nullptr;
    if (w == nullptr || w->empty() || ((*w)[0] != '-' && !(plus && (*w)[0] == '+')) ||
        w->size() == 1) {
      lhead = nullptr;
      loptend = lcurrent;
      return -1;
    }
    if (*w == "--") {
      lhead = nullptr;
      loptend = lcurrent->next.get();
      return -1;
    }
    errstr[0] = (*w)[0];
    list_opttype = (*w)[0];
  }

  const std::string &word = lcurrent->word->text;
  int c = static_cast<unsigned char>(word[sp]);
  list_optopt = c;
  // A ':' in opts is a marker and not a letter, so it is refused before the search.
  const char *cp = c == ':' ? nullptr : std::strchr(opts, c);

  if (cp == nullptr) {
    errstr[1] = static_cast<char>(c);
    sh_invalidopt(errstr);
    if (++sp >= word.size())
      next_word();
    list_optarg = nullptr;
    if (lcurrent)
      loptend = lcurrent->next.get();
    return '?';
  }

  if (cp[1] == ':' || cp[1] == ';') {
    // With "p:" the word "-p/bin" yields "/bin", and a bare "-p" takes the whole next word, even
    // one like "-x". With "p;" a next word that looks like an option is left alone, but a lone "-"
    // is taken.
    word_list *next = lcurrent->next.get();
    if (sp + 1 < word.size()) {
      list_optarg = word.c_str() + sp + 1;
      lcurrent = next;
    } else if (next && (cp[1] == ':' ||
                        !(next->word->text.size() > 1 &&
                          (next->word->text[0] == '-' || (plus && next->word->text[0] == '+'))))) {
      list_optarg = next->word->text.c_str();
      lcurrent = next->next.get();
    } else if (cp[1] == ';') {
      list_optarg = nullptr;
      lcurrent = next;
    } else {
      errstr[1] = static_cast<char>(c);
      sh_needarg(errstr);
      sp = 1;
      list_optarg = nullptr;
      return '?';
    }
    sp = 1;
    return c;
  }

  // For "-dl" the first call returns 'd' and leaves sp at 2. The second returns 'l', and sp
  // reaches the size 3, so the scan moves to the next word.
  if (++sp >= word.size())
    next_word();
  list_optarg = nullptr;
  return c;
}
