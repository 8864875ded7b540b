// The shell's binding to the line editor: completion word breaks, host names, POSIX mode.
#pragma once

#include <optional>
#include <string>

#include "lib/skarvel/skarvel.h"

// The line editor has been set up.
extern int yosk_skarvel_initialized;
// Host-name completion is on.
extern int perform_hostname_completion;
// The host-name list is read again at the next host-name completion while this is 0.
extern int hostname_list_initialized;

void clear_hostname_list();
// Turns host-name completion on or off; the previous setting.
int enable_hostname_completion(int on_or_off);
void reset_completer_word_break_chars();
void posix_skarvel_initialize(int on_or_off);

// Restores the shell's line-editing hooks after a jump to the top level.
void yoskline_reset();
// Makes the line editor call back into the shell as soon as it regains control after a signal.
void yoskline_set_event_hook();
// Makes the next use of line editing initialise the editor again.
void yoskline_reinitialize();
