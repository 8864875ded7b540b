// Interim: with_input_from_stdin, which reads standard input as a stream, without the line
// editor, until the editor exists.
// Input sources of the lexer, the stream stack, the pushed-string stack, and the buffered
// reading of scripts from file descriptors.
#include "input.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libintl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alias.h"
#include "error.h"
#include "general.h"
#include "lib/sh/zread.h"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "quit.h"
#include "read_ahead.h"
#include "shell.h"
#include "trap.h"

#define _(s) gettext(s)

input_source yosk_input;
std::optional<std::string> current_skarvel_prompt;
std::vector<stream_saver> stream_stack;
std::size_t stream_depth = 0;
// A released name buffer that the next source name is written into.
namespace {
std::string spare_input_name;
}
std::unique_ptr<string_saver> pushed_string_list;
int default_buffered_input = -1;
int yosk_input_fd_changed = 0;

// Long stacks must not be released by recursion through the next pointers.
string_saver::~string_saver() {
  while (next)
    next = std::move(next->next);
}

void initialize_yosk_input() {
  yosk_input.kind = IK_NONE;
  yosk_input.name.reset();
  yosk_input.location = input_location{};
  yosk_input.getter = nullptr;
  yosk_input.ungetter = nullptr;
}

void init_yy_io(sh_cget_func_t getter, sh_cunget_func_t ungetter, int kind,
                std::optional<std::string_view> name, input_location location) {
  yosk_input.kind = kind;
  if (name) {
    // Reuse the current or the spare buffer rather than allocating a new name.
    if (!yosk_input.name) {
      yosk_input.name.emplace(std::move(spare_input_name));
      spare_input_name.clear();
    }
    yosk_input.name->assign(*name);
  } else {
    yosk_input.name.reset();
  }
  yosk_input.location = location;
  yosk_input.getter = getter;
  yosk_input.ungetter = ungetter;
}

int yy_getc() { return yosk_input.getter ? yosk_input.getter() : EOF; }

int yy_ungetc(int c) { return yosk_input.ungetter ? yosk_input.ungetter(c) : EOF; }

const char *yy_input_name() { return yosk_input.name ? yosk_input.name->c_str() : "stdin"; }

int return_EOF() { return EOF; }

int yy_string_get() {
  char *s = yosk_input.location.string;
  if (s == nullptr || *s == '\0')
    return EOF;
  yosk_input.location.string = s + 1;
  return static_cast<unsigned char>(*s);
}

int yy_string_unget(int c) {
  // The getter did not move past the end, so there is nothing to give back for EOF.
  if (c == EOF)
    return EOF;
  *--yosk_input.location.string = static_cast<char>(c);
  return c;
}

int yy_stream_get() {
  FILE *stream = yosk_input.location.file;
  return stream ? getc_with_restart(stream) : EOF;
}

int yy_stream_unget(int c) { return ungetc_with_restart(c, yosk_input.location.file); }

void with_input_from_stream(FILE *stream, std::string_view name) {
  input_location location{};
  location.file = stream;
  init_yy_io(yy_stream_get, yy_stream_unget, IK_STREAM, name, location);
}

void with_input_from_stdin() {
  no_line_editing = 1;
  with_input_from_stream(stdin, "yosk");
}

void with_input_from_string(char *string, std::string_view name) {
  input_location location{};
  location.string = string;
  init_yy_io(yy_string_get, yy_string_unget, IK_STRING, name, location);
}

void rewind_input_string() {
  if (yosk_input.kind != IK_STRING || yosk_input.location.string == nullptr)
    return;
  // The line counters are unsigned, and a line that has handed out its appended newline
  // has an index past its length; only a positive distance moves the pointer.
  auto n = static_cast<std::ptrdiff_t>(shell_input_line_len) -
           static_cast<std::ptrdiff_t>(shell_input_line_index);
  if (yosk_input.location.string[-1] == '\n')
    n++;
  if (n > 0)
    yosk_input.location.string -= n;
}

namespace {

// Everything of an input source but its name, which moves between the stack's slots.
void copy_source_fields(input_source &to, const input_source &from) {
  to.kind = from.kind;
  to.location = from.location;
  to.getter = from.getter;
  to.ungetter = from.ungetter;
}

} // namespace

void push_stream(int reset_lineno) {
  if (stream_depth == stream_stack.size())
    stream_stack.emplace_back();
  stream_saver &saver = stream_stack[stream_depth++];
  input_source &dst = saver.saved_source;
  copy_source_fields(dst, yosk_input);
  // The slot may still hold the name of the source read at this level last time: keep its
  // buffer as the spare for the name of the source about to be set up.
  dst.name.swap(yosk_input.name);
  if (yosk_input.name) {
    if (spare_input_name.capacity() < yosk_input.name->capacity())
      spare_input_name.swap(*yosk_input.name);
    yosk_input.name.reset();
  }
  if (dst.kind == IK_BUFFERED_FD && dst.location.buffered_fd >= 0)
    saver.saved_buffered_stream = set_buffered_stream(dst.location.buffered_fd, nullptr);
  saver.saved_line_number = line_number;
  EOF_Reached = 0;
  if (reset_lineno)
    line_number = 0;
}

void pop_stream() {
  if (stream_depth == 0) {
    EOF_Reached = 1;
    return;
  }
  EOF_Reached = 0;
  stream_saver &saver = stream_stack[--stream_depth];
  input_source &src = saver.saved_source;
  copy_source_fields(yosk_input, src);
  // The name of the source being left stays in the slot for the next push to reuse.
  yosk_input.name.swap(src.name);
  if (src.kind == IK_BUFFERED_FD && src.location.buffered_fd >= 0) {
    if (yosk_input_fd_changed) {
      yosk_input_fd_changed = 0;
      if (default_buffered_input >= 0) {
        yosk_input.location.buffered_fd = default_buffered_input;
        if (saver.saved_buffered_stream)
          saver.saved_buffered_stream->fd = default_buffered_input;
        fcntl(default_buffered_input, F_SETFD, FD_CLOEXEC);
      }
    }
    set_buffered_stream(yosk_input.location.buffered_fd, std::move(saver.saved_buffered_stream));
  }
  saver.saved_buffered_stream.reset();
  line_number = saver.saved_line_number;
}

int stream_on_stack(int kind) {
  for (std::size_t i = 0; i < stream_depth; i++)
    if (stream_stack[i].saved_source.kind == kind)
      return 1;
  return 0;
}

std::unique_ptr<token_state> save_token_state() {
  auto ts = std::make_unique<token_state>();
  ts->last_read_token = last_read_token;
  ts->token_before_that = token_before_that;
  ts->two_tokens_ago = two_tokens_ago;
  ts->current_token = current_token;
  return ts;
}

token_state *restore_token_state(token_state *ts) {
  if (ts) {
    last_read_token = ts->last_read_token;
    token_before_that = ts->token_before_that;
    two_tokens_ago = ts->two_tokens_ago;
    current_token = ts->current_token;
  }
  return ts;
}

void push_string(std::optional<std::string> text, int expand_alias, alias *ap) {
  auto saver = std::make_unique<string_saver>();
  saver->expand_alias = expand_alias;
  saver->saved_line = std::move(shell_input_line);
  saver->saved_line_size = shell_input_line_size;
  saver->saved_line_index = shell_input_line_index;
  saver->saved_line_terminator = shell_input_line_terminator;
  saver->flags = ap ? SS_ALIAS : 0;
  saver->alias = ap;
  saver->next = std::move(pushed_string_list);
  pushed_string_list = std::move(saver);
  if (ap)
    ap->flags |= AF_BEING_EXPANDED;

  shell_input_line = std::move(text);
  shell_input_line_size = shell_input_line ? shell_input_line->size() : 0;
  shell_input_line_index = 0;
  shell_input_line_terminator = 0;
  set_line_mbstate();
}

void pop_string() {
  std::unique_ptr<string_saver> saver = std::move(pushed_string_list);
  shell_input_line = std::move(saver->saved_line);
  shell_input_line_index = saver->saved_line_index;
  shell_input_line_size = saver->saved_line_size;
  shell_input_line_terminator = saver->saved_line_terminator;
  if (saver->expand_alias)
    parser_state |= PS_ALIAS_NEXT;
  else
    parser_state &= ~PS_ALIAS_NEXT;
  pushed_string_list = std::move(saver->next);
  if (saver->alias)
    saver->alias->flags &= ~AF_BEING_EXPANDED;
  saver.reset();
  set_line_mbstate();
}

void free_string_list() {
  while (pushed_string_list) {
    std::unique_ptr<string_saver> saver = std::move(pushed_string_list);
    pushed_string_list = std::move(saver->next);
    if (saver->alias)
      saver->alias->flags &= ~AF_BEING_EXPANDED;
  }
}

void free_pushed_string_input() { free_string_list(); }

void clear_string_list_expander(const alias *ap) {
  for (string_saver *s = pushed_string_list.get(); s; s = s->next.get())
    if (s->alias == ap)
      s->alias = nullptr;
}

int parser_expanding_alias() { return pushed_string_list && pushed_string_list->alias ? 1 : 0; }

void parser_save_alias() {
  push_string(std::nullopt, 0, nullptr);
  pushed_string_list->flags = SS_SOURCE_MARKER;
}

void parser_restore_alias() {
  if (pushed_string_list)
    pop_string();
}

// ---------------------------------------------------------------------------------------
// Buffered script input.

namespace {

// Records indexed by descriptor; a descriptor past the end has none.
std::vector<std::unique_ptr<buffered_stream>> buffers;

void allocate_buffers(int fd) {
  if (fd >= static_cast<int>(buffers.size()))
    buffers.resize(static_cast<std::size_t>(fd) + 20);
}

buffered_stream *make_buffered_stream(int fd, std::size_t size) {
  allocate_buffers(fd);
  auto bp = std::make_unique<buffered_stream>();
  bp->fd = fd;
  bp->buffer.resize(size);
  bp->capacity = size;
  bp->flags = size == 1 ? BS_UNBUFFERED : 0;
  buffers[static_cast<std::size_t>(fd)] = std::move(bp);
  return buffers[static_cast<std::size_t>(fd)].get();
}

int b_fill_buffer(buffered_stream *bp) {
  check_termsig();
  ssize_t n = zread(bp->fd, bp->buffer.data(), static_cast<std::size_t>(bp->capacity));
  if (n <= 0) {
    bp->used = 0;
    bp->buffer[0] = '\0';
    bp->flags |= n == 0 ? BS_EOF : BS_ERROR;
    return EOF;
  }
  bp->used = static_cast<std::uint64_t>(n);
  bp->position = 1;
  return static_cast<unsigned char>(bp->buffer[0]);
}

int bufstream_ungetc(int c, buffered_stream *bp) {
  if (c == EOF || bp == nullptr || bp->position == 0)
    return EOF;
  bp->buffer[--bp->position] = static_cast<char>(c);
  return c;
}

} // namespace

buffered_stream *get_buffered_stream(int fd) {
  if (fd < 0 || fd >= static_cast<int>(buffers.size()))
    return nullptr;
  return buffers[static_cast<std::size_t>(fd)].get();
}

buffered_stream *fd_to_buffered_stream(int fd) {
  struct stat sb;
  if (fstat(fd, &sb) < 0) {
    close(fd);
    return nullptr;
  }
  std::size_t size = 1;
  // A descriptor that cannot seek is read a byte at a time, so that nothing meant for a
  // command the script starts is read ahead.
  if (lseek(fd, 0, SEEK_CUR) >= 0)
    size = std::min(static_cast<std::size_t>(sb.st_size), MAX_INPUT_BUFFER_SIZE);
  if (size == 0)
    size = 1;
  return make_buffered_stream(fd, size);
}

buffered_stream *open_buffered_stream(const char *path) {
  int fd = open(path, O_RDONLY);
  return fd >= 0 ? fd_to_buffered_stream(fd) : nullptr;
}

void with_input_from_buffered_stream(int fd, std::string_view name) {
  buffered_stream *bp = fd_to_buffered_stream(fd);
  input_location location{};
  location.buffered_fd = fd;
  init_yy_io(bp ? buffered_getchar : return_EOF, buffered_ungetchar, IK_BUFFERED_FD, name,
             location);
}

int buffered_getchar() {
  check_termsig();
  buffered_stream *bp = get_buffered_stream(yosk_input.location.buffered_fd);
  if (bp == nullptr)
    return EOF;
  if (bp->position == bp->used || bp->used == 0)
    return b_fill_buffer(bp);
  return static_cast<unsigned char>(bp->buffer[bp->position++]);
}

int buffered_ungetchar(int c) {
  return bufstream_ungetc(c, get_buffered_stream(yosk_input.location.buffered_fd));
}

namespace {

// The first newline or NUL byte in [p, end), or end: eight bytes at a time while eight are left.
const char *find_newline_or_nul(const char *p, const char *end) {
  constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;
  constexpr std::uint64_t newlines = ones * '\n';
  for (std::uint64_t w; end - p >= 8; p += 8) {
    std::memcpy(&w, p, 8);
    std::uint64_t nl = w ^ newlines;
    // The top bit of each byte that is zero or a newline, exact up to the first such byte (the
    // bytes are in memory order from the low end).
    if (std::uint64_t found = ((w - ones) & ~w & tops) | ((nl - ones) & ~nl & tops)) {
      if constexpr (std::endian::native == std::endian::little)
        return p + (std::countr_zero(found) >> 3);
      break;
    }
  }
  while (p < end && *p != '\n' && *p != '\0')
    p++;
  return p;
}

} // namespace

bool take_input_line(std::string &line) {
  if (yosk_input.getter == yy_string_get) {
    // A string holds no NUL before its end.
    if (char *s = yosk_input.location.string) {
      std::size_t n = std::strcspn(s, "\n");
      line.append(s, n);
      yosk_input.location.string = s + n;
    }
    return false;
  }
  if (yosk_input.getter != buffered_getchar)
    return false;
  buffered_stream *bp = get_buffered_stream(yosk_input.location.buffered_fd);
  if (bp == nullptr || bp->position >= bp->used)
    return false;
  const char *start = bp->buffer.data() + bp->position;
  const char *end = bp->buffer.data() + bp->used;
  // NUL bytes are dropped, as the byte reader drops them.
  const char *p = start;
  for (;;) {
    const char *stop = find_newline_or_nul(p, end);
    line.append(p, static_cast<std::size_t>(stop - p));
    if (stop == end || *stop == '\n') {
      bool newline = stop != end;
      bp->position += static_cast<std::uint64_t>(stop - start) + newline;
      return newline;
    }
    p = stop + 1;
  }
}

void free_buffered_stream(buffered_stream *bp) {
  if (bp == nullptr)
    return;
  if (get_buffered_stream(bp->fd) == bp)
    buffers[static_cast<std::size_t>(bp->fd)].reset();
}

int close_buffered_stream(buffered_stream *bp) {
  if (bp == nullptr)
    return 0;
  int fd = bp->fd;
  free_buffered_stream(bp);
  return close(fd);
}

int close_buffered_fd(int fd) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  buffered_stream *bp = get_buffered_stream(fd);
  return bp ? close_buffered_stream(bp) : close(fd);
}

std::unique_ptr<buffered_stream> set_buffered_stream(int fd, std::unique_ptr<buffered_stream> bp) {
  if (fd < 0)
    return nullptr;
  if (fd >= static_cast<int>(buffers.size())) {
    if (!bp)
      return nullptr;
    allocate_buffers(fd);
  }
  std::unique_ptr<buffered_stream> old = std::move(buffers[static_cast<std::size_t>(fd)]);
  buffers[static_cast<std::size_t>(fd)] = std::move(bp);
  return old;
}

int sync_buffered_stream(int fd) {
  buffered_stream *bp = get_buffered_stream(fd);
  if (bp == nullptr)
    return -1;
  if (bp->used != bp->position)
    lseek(fd, -static_cast<off_t>(bp->used - bp->position), SEEK_CUR);
  bp->used = bp->position = 0;
  return 0;
}

int fd_is_yosk_input(int fd) {
  if (yosk_input.kind == IK_BUFFERED_FD && yosk_input.location.buffered_fd == fd)
    return 1;
  if (interactive_shell == 0 && default_buffered_input == fd)
    return 1;
  return 0;
}

int check_yosk_input(int fd) {
  if (!fd_is_yosk_input(fd))
    return 0;
  if (fd > 0)
    return save_yosk_input(fd, -1) == -1 ? -1 : 0;
  if (fd == 0)
    return sync_buffered_stream(fd) == -1 ? -1 : 0;
  return 0;
}

int save_yosk_input(int fd, int new_fd) {
  if (get_buffered_stream(fd))
    sync_buffered_stream(fd);
  int nfd = new_fd == -1 ? fcntl(fd, F_DUPFD, 10) : new_fd;
  if (nfd == -1) {
    if (fcntl(fd, F_GETFD, 0) == 0)
      sys_error(_("cannot allocate new file descriptor for yosk input from fd %d"), fd);
    return -1;
  }
  if (buffered_stream *old = get_buffered_stream(nfd)) {
    internal_error(_("save_yosk_input: buffer already exists for new fd %d"), nfd);
    free_buffered_stream(old);
  }
  if (yosk_input.kind == IK_BUFFERED_FD) {
    yosk_input.location.buffered_fd = nfd;
    fd_to_buffered_stream(nfd);
    close_buffered_fd(fd);
  } else {
    yosk_input_fd_changed++;
  }
  if (default_buffered_input == fd)
    default_buffered_input = nfd;
  fcntl(nfd, F_SETFD, FD_CLOEXEC);
  return nfd;
}

int duplicate_buffered_stream(int fd1, int fd2) {
  if (fd1 == fd2)
    return 0;
  if (fd1 < 0 || fd2 < 0)
    return -1;
  allocate_buffers(std::max(fd1, fd2));
  int is_yosk_input = yosk_input.kind == IK_BUFFERED_FD && yosk_input.location.buffered_fd == fd2;
  // The copy gets its own buffer, so releasing either record leaves the other intact.
  buffered_stream *src = get_buffered_stream(fd1);
  std::unique_ptr<buffered_stream> copy;
  if (src) {
    copy = std::make_unique<buffered_stream>(*src);
    copy->fd = fd2;
  }
  buffers[static_cast<std::size_t>(fd2)] = std::move(copy);
  if (is_yosk_input) {
    buffered_stream *bp = get_buffered_stream(fd2);
    if (bp == nullptr)
      bp = fd_to_buffered_stream(fd2);
    if (bp)
      bp->flags |= BS_WAS_SHELL_INPUT;
  }
  return fd2;
}

int set_yosk_input_fd(int fd) {
  if (yosk_input.kind == IK_BUFFERED_FD)
    yosk_input.location.buffered_fd = fd;
  else if (interactive_shell == 0)
    default_buffered_input = fd;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Restartable reading of a stdio stream's descriptor, bypassing stdio's own buffer so that a
// descriptor changed to non-blocking by another program is put right.

namespace {
char localbuf[128];
int local_index = 0;
int local_bufused = 0;

// An interactive shell waiting for its next line acts on signals as they come (a job that
// changed state is reported at once under set -b): it waits on the stream and the signal pipe
// together.
void wait_for_input_or_signal(int fd) {
  if (!interactive || signal_pipe_read_fd < 0)
    return;
  for (;;) {
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {signal_pipe_read_fd, POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0 && errno != EINTR)
      return;
    if (n > 0 && (fds[1].revents & POLLIN))
      drain_signal_pipe();
    quit_check();
    run_pending_traps();
    if (n > 0 && fds[0].revents)
      return;
  }
}
} // namespace

int getc_with_restart(FILE *stream) {
  check_termsig();
  if (local_index == local_bufused || local_bufused == 0) {
    // Only a refill reads the descriptor: bytes already buffered here need no sync.
    read_ahead_sync();
    for (;;) {
      quit_check();
      run_pending_traps();
      wait_for_input_or_signal(fileno(stream));
      local_bufused = static_cast<int>(read(fileno(stream), localbuf, sizeof localbuf));
      if (local_bufused > 0)
        break;
      if (local_bufused == 0) {
        local_index = 0;
        return EOF;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (sh_unset_nodelay_mode(fileno(stream)) < 0) {
          sys_error(_("cannot reset nodelay mode for fd %d"), fileno(stream));
          local_index = local_bufused = 0;
          return EOF;
        }
        continue;
      }
      if (errno != EINTR) {
        local_index = local_bufused = 0;
        return EOF;
      }
      if (interrupt_state || terminating_signal)
        local_index = local_bufused = 0;
    }
    local_index = 0;
  }
  return static_cast<unsigned char>(localbuf[local_index++]);
}

int ungetc_with_restart(int c, FILE *) {
  if (local_index == 0 || c == EOF)
    return EOF;
  localbuf[--local_index] = static_cast<char>(c);
  return c;
}
