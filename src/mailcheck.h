// Mail checking: the mail files an interactive shell watches between commands.
#pragma once

// 1 when MAILCHECK says the mail files are due for a check.
int time_to_check_mail();
// Checks the mail files and prints their messages.
void check_mail();
// Records now as the time of the last check.
void reset_mail_timer();
