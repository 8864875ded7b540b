// Terminal modes for the read builtin and the terminal's window size.
#include "lib/sh/shtty.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "jobs.h"
#include "lib/skarvel/skarvel.h"
#include "variables.h"

namespace {

// The attributes of descriptors 0 and 1 as ttsave found them.
struct termios ttin;
struct termios ttout;
// 1 while ttin and ttout hold saved attributes.
int ttsaved = 0;

// The saved attributes of descriptor 0, edited by `edit` and set on it.
int set_stdin_mode(int (*edit)(struct termios *)) {
  if (ttsaved == 0)
    return -1;
  // Editing a copy keeps ttin as ttsave found it, so ttrestore can still put it back. Edits do not
  // add up either: ttnoecho after ttonechar starts again from the saved modes and undoes the
  // one-character mode.
  struct termios tt = ttin;
  edit(&tt);
  return ttsetattr(0, &tt);
}

} // namespace

int ttgetattr(int fd, struct termios *ttp) { return tcgetattr(fd, ttp); }

// TCSADRAIN lets written output finish under the old modes and does not discard input typed ahead.
int ttsetattr(int fd, const struct termios *ttp) { return tcsetattr(fd, TCSADRAIN, ttp); }

void ttsave() {
  // A second save would record modes already changed by the edits and lose the original ones.
  if (ttsaved)
    return;
  ttgetattr(0, &ttin);
  ttgetattr(1, &ttout);
  ttsaved = 1;
}

void ttrestore() {
  if (ttsaved == 0)
    return;
  ttsetattr(0, &ttin);
  ttsetattr(1, &ttout);
  // Clearing the flag makes a repeated restore do nothing and lets the next ttsave take a fresh
  // record.
  ttsaved = 0;
}

// Returns the saved record itself, not a copy: a change made through the pointer alters what
// ttrestore applies.
struct termios *ttattr(int fd) {
  if (ttsaved == 0)
    return nullptr;
  if (fd == 0)
    return &ttin;
  if (fd == 1)
    return &ttout;
  return nullptr;
}

int tt_setonechar(struct termios *ttp) {
  // Without ICANON, input arrives without waiting for a whole line, while ISIG keeps the interrupt
  // keys working.
  ttp->c_lflag &= ~ICANON;
  ttp->c_lflag |= ISIG | IEXTEN;
  // The Enter key's carriage return is read as a newline, and a newline is left as it is.
  ttp->c_iflag |= ICRNL;
  ttp->c_iflag &= ~INLCR;
  ttp->c_oflag |= OPOST | ONLCR;
  ttp->c_oflag &= ~(OCRNL | ONOCR | ONLRET);
  // A read blocks until at least one byte is there, with no timeout.
  ttp->c_cc[VMIN] = 1;
  ttp->c_cc[VTIME] = 0;
  return 0;
}

int tt_setnoecho(struct termios *ttp) {
  // ECHONL has to go as well, since in canonical mode it echoes newlines even when ECHO is off.
  ttp->c_lflag &= ~(ECHO | ECHOK | ECHONL);
  return 0;
}

int tt_seteightbit(struct termios *ttp) {
  ttp->c_iflag &= ~ISTRIP;
  // CSIZE is the mask of the character-size field, so it must be cleared before CS8 is put in.
  ttp->c_cflag &= ~(CSIZE | PARENB);
  ttp->c_cflag |= CS8;
  return 0;
}

// Unlike tt_setonechar, this leaves VMIN, VTIME and the newline translations as the record has
// them.
int tt_setnocanon(struct termios *ttp) {
  ttp->c_lflag &= ~ICANON;
  return 0;
}

int tt_setcbreak(struct termios *ttp) {
  tt_setonechar(ttp);
  tt_setnoecho(ttp);
  return 0;
}

// The caller's record is edited in place, here and in the other ttfd_ functions, so it keeps the
// edit even when ttsetattr fails.
int ttfd_onechar(int fd, struct termios *ttp) {
  tt_setonechar(ttp);
  return ttsetattr(fd, ttp);
}

int ttfd_noecho(int fd, struct termios *ttp) {
  tt_setnoecho(ttp);
  return ttsetattr(fd, ttp);
}

int ttfd_eightbit(int fd, struct termios *ttp) {
  tt_seteightbit(ttp);
  return ttsetattr(fd, ttp);
}

int ttfd_nocanon(int fd, struct termios *ttp) {
  tt_setnocanon(ttp);
  return ttsetattr(fd, ttp);
}

int ttfd_cbreak(int fd, struct termios *ttp) {
  tt_setcbreak(ttp);
  return ttsetattr(fd, ttp);
}

int ttonechar() { return set_stdin_mode(tt_setonechar); }
int ttnoecho() { return set_stdin_mode(tt_setnoecho); }
int tteightbit() { return set_stdin_mode(tt_seteightbit); }
int ttnocanon() { return set_stdin_mode(tt_setnocanon); }
int ttcbreak() { return set_stdin_mode(tt_setcbreak); }

void get_new_window_size(int, int *rp, int *cp) {
  int tty = shell_tty != -1 ? shell_tty : STDERR_FILENO;
  struct winsize win {};
  if (tty < 0 || ioctl(tty, TIOCGWINSZ, &win) < 0 || win.ws_row == 0 || win.ws_col == 0)
    return;
  sh_set_lines_and_columns(win.ws_row, win.ws_col);
  sk_set_screen_size(win.ws_row, win.ws_col);
  if (rp)
    *rp = win.ws_row;
  if (cp)
    *cp = win.ws_col;
}
