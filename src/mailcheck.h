// Mail checking: the mail files and when they were last looked at.
#pragma once

void reset_mail_timer();
void free_mail_files();
void remember_mail_dates();
