// Interim: posix_skarvel_initialize, yoskline_reset, yoskline_set_event_hook and
// yoskline_reinitialize, with no line editor to set up.
// The shell's binding to the line editor: completion word breaks, host names, POSIX mode.
#include "yoskline.h"

int yosk_skarvel_initialized = 0;
int perform_hostname_completion = 1;
int hostname_list_initialized = 0;

void clear_hostname_list() { hostname_list_initialized = 0; }

int enable_hostname_completion(int on_or_off) {
  int old = perform_hostname_completion;
  perform_hostname_completion = on_or_off;
  if (!sk_completer_word_break_characters)
    sk_completer_word_break_characters = std::string(sk_basic_word_break_characters);
  return old;
}

void reset_completer_word_break_chars() {
  sk_completer_word_break_characters = std::string(sk_basic_word_break_characters);
}

void posix_skarvel_initialize(int) {}

void yoskline_reset() {}
void yoskline_set_event_hook() {}
void yoskline_reinitialize() { yosk_skarvel_initialized = 0; }
