// Input sources of the lexer (stdio stream, string, buffered descriptor), the stream stack that
// saves them around nested reads, the pushed-string stack, and the buffered reading of scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int IK_NONE = 0;
inline constexpr int IK_EDITOR_STDIN = 1;
inline constexpr int IK_STREAM = 2;
inline constexpr int IK_STRING = 3;
inline constexpr int IK_BUFFERED_FD = 4;

using sh_cget_func_t = int (*)();
using sh_cunget_func_t = int (*)(int);

// Where a source reads from; which member is live follows the source's kind.
union input_location {
  FILE *file;      // IK_STREAM
  char *string;    // IK_STRING: read pointer into a writable string owned by the caller
  int buffered_fd; // IK_BUFFERED_FD
};

struct input_source {
  int kind = IK_NONE;
  std::optional<std::string> name;
  input_location location{};
  sh_cget_func_t getter = nullptr;
  sh_cunget_func_t ungetter = nullptr;
};

extern input_source yosk_input;

// The decoded prompt the line editor shows.
extern std::optional<std::string> current_skarvel_prompt;

struct buffered_stream;

struct stream_saver {
  input_source saved_source;
  int saved_line_number = 0;
  std::unique_ptr<buffered_stream> saved_buffered_stream;
};
// The saved sources, innermost last; slots past stream_depth are kept for reuse, so that
// nested reads allocate nothing once the stack has grown to their depth.
extern std::vector<stream_saver> stream_stack;
// How many entries of stream_stack are live.
extern std::size_t stream_depth;

struct alias;

inline constexpr int SS_ALIAS = 0x1;
inline constexpr int SS_DPAREN = 0x2;
inline constexpr int SS_SOURCE_MARKER = 0x4;

struct string_saver {
  std::unique_ptr<string_saver> next;
  int expand_alias = 0;
  std::optional<std::string> saved_line;
  struct alias *alias = nullptr; // whose text this is; detached when the alias is removed
  std::size_t saved_line_size = 0;
  std::size_t saved_line_index = 0;
  int saved_line_terminator = 0;
  int flags = 0;
  ~string_saver();
};
extern std::unique_ptr<string_saver> pushed_string_list;

struct token_state {
  int last_read_token;
  int token_before_that;
  int two_tokens_ago;
  int current_token;
};

void initialize_yosk_input();
void init_yy_io(sh_cget_func_t getter, sh_cunget_func_t ungetter, int kind,
                std::optional<std::string_view> name, input_location location);
int yy_getc();
int yy_ungetc(int c);
const char *yy_input_name();

int yy_stream_get();
int yy_stream_unget(int c);
int yy_string_get();
int yy_string_unget(int c);
int return_EOF();

// Interactive input through the line editor.
void with_input_from_stdin();
void with_input_from_stream(FILE *stream, std::string_view name);
void with_input_from_string(char *string, std::string_view name);
void with_input_from_buffered_stream(int fd, std::string_view name);
void rewind_input_string();

void push_stream(int reset_lineno);
void pop_stream();
int stream_on_stack(int kind);

std::unique_ptr<token_state> save_token_state();
token_state *restore_token_state(token_state *ts);

void push_string(std::optional<std::string> text, int expand_alias, alias *ap);
void pop_string();
void free_string_list();
void free_pushed_string_input();
// Forgets every reference of the pushed-string stack to an alias that is being removed.
void clear_string_list_expander(const alias *ap);
int parser_expanding_alias();
void parser_save_alias();
void parser_restore_alias();

// Buffered script input.
inline constexpr int BS_EOF = 0x1;
inline constexpr int BS_ERROR = 0x2;
inline constexpr int BS_UNBUFFERED = 0x4;
inline constexpr int BS_WAS_SHELL_INPUT = 0x8;

// Largest read-ahead of a seekable script.
inline constexpr std::size_t MAX_INPUT_BUFFER_SIZE = 8176;

struct buffered_stream {
  int fd = -1;
  std::vector<char> buffer; // owned by this record alone, also after a duplication
  std::uint64_t capacity = 0;
  std::uint64_t used = 0;
  int flags = 0;
  std::uint64_t position = 0;
};

extern int default_buffered_input;
extern int yosk_input_fd_changed;

buffered_stream *fd_to_buffered_stream(int fd);
buffered_stream *open_buffered_stream(const char *path);
int buffered_getchar();
int buffered_ungetchar(int c);
// When the input is a string or a buffered descriptor: appends the bytes up to the next newline
// (without it) that are at hand to line, NUL bytes left out, and consumes them, so that a line
// is not read a byte at a time. True when the newline was in the buffer and was consumed as
// well; otherwise the newline, the end, or the refill at the end of a buffer is left to the
// getter.
bool take_input_line(std::string &line);
void free_buffered_stream(buffered_stream *bp);
int close_buffered_stream(buffered_stream *bp);
int close_buffered_fd(int fd);
std::unique_ptr<buffered_stream> set_buffered_stream(int fd, std::unique_ptr<buffered_stream> bp);
// The record of fd, or null; the table keeps it.
buffered_stream *get_buffered_stream(int fd);
int sync_buffered_stream(int fd);
int fd_is_yosk_input(int fd);
int check_yosk_input(int fd);
int save_yosk_input(int fd, int new_fd);
int duplicate_buffered_stream(int fd1, int fd2);
int set_yosk_input_fd(int fd);

int getc_with_restart(FILE *stream);
int ungetc_with_restart(int c, FILE *stream);
