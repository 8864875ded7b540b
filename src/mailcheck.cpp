// Interim: every function here, for a shell that watches no mail file.
// Mail checking: the mail files an interactive shell watches between commands.
#include "mailcheck.h"

// No mail file is watched until the interactive front end is built, so a check is never due.
int time_to_check_mail() { return 0; }

void check_mail() {}
void reset_mail_timer() {}
void free_mail_files() {}
void remember_mail_dates() {}

void init_mail_dates() {}
