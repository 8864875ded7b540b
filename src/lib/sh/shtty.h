// Terminal modes for the read builtin's special reads (a character at a time, without echo),
// the saved modes of standard input and output, and the terminal's window size.
#pragma once

#include <termios.h>

// tcgetattr of fd into *ttp; 0, or -1 on failure.
int ttgetattr(int fd, struct termios *ttp);
// tcsetattr of *ttp to fd once pending output is written; 0, or -1 on failure.
int ttsetattr(int fd, const struct termios *ttp);

// Saves the attributes of descriptors 0 and 1 unless they are saved already.
void ttsave();
// Applies the saved attributes to descriptors 0 and 1 and forgets them.
void ttrestore();
// The saved attributes of descriptor 0 or 1; null when nothing is saved or for another fd.
struct termios *ttattr(int fd);

// Edits of an attribute record; each returns 0.
int tt_setonechar(struct termios *ttp);
int tt_setnoecho(struct termios *ttp);
int tt_seteightbit(struct termios *ttp);
int tt_setnocanon(struct termios *ttp);
int tt_setcbreak(struct termios *ttp);

// The same edits, then the record applied to fd; the result of ttsetattr.
int ttfd_onechar(int fd, struct termios *ttp);
int ttfd_noecho(int fd, struct termios *ttp);
int ttfd_eightbit(int fd, struct termios *ttp);
int ttfd_nocanon(int fd, struct termios *ttp);
int ttfd_cbreak(int fd, struct termios *ttp);

// The edits applied to a copy of the saved attributes of descriptor 0 and set on it; -1 when
// nothing is saved.
int ttonechar();
int ttnoecho();
int tteightbit();
int ttnocanon();
int ttcbreak();

// Asks the shell's terminal (standard error's when there is none) for its size; a size with
// rows and columns both above 0 goes to LINES and COLUMNS, to the line editor and to *rp and
// *cp when they are given. Anything else changes nothing.
void get_new_window_size(int from_sig, int *rp, int *cp);
