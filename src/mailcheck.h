// Mail checking: the mail files and when they were last looked at.
#pragma once

void reset_mail_timer();
void free_mail_files();
void remember_mail_dates();

// 1 when MAILCHECK says the mail files are due for a check.
int time_to_check_mail();
// Checks the mail files and prints their messages.
void check_mail();

// Records the mail files' dates at interactive start-up.
void init_mail_dates();
