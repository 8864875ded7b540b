// Parsing a whole text into command trees without running them, for tests and tools.
#include "parse/parse_text.h"

#include <cstdio>
#include <unistd.h>

#include "eval.h"
#include "input.h"
#include "make_cmd.h"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "shell.h"
#include "sig.h"

namespace {
// Sends standard error to a temporary file for its lifetime and hands back what was written.
class stderr_capture {
public:
  stderr_capture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(STDERR_FILENO);
    if (file_ && saved_ >= 0)
      dup2(fileno(file_), STDERR_FILENO);
  }
  ~stderr_capture() { finish(); }
  stderr_capture(const stderr_capture &) = delete;
  stderr_capture &operator=(const stderr_capture &) = delete;

  std::string finish() {
    std::string text;
    if (!file_)
      return text;
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    std::rewind(file_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
      text.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

private:
  std::FILE *file_ = nullptr;
  int saved_ = -1;
};
} // namespace

parse_text_result parse_text(std::string_view text, std::string_view name) {
  if (!wdcache.cells)
    cmd_init();

  parse_text_result result;
  // The string source reads and gives bytes back in place.
  std::string buffer(text);

  // The caller's parse, if one is in progress, continues afterwards as if nothing had happened.
  int saved_interactive = interactive;
  int saved_line = line_number;
  int saved_eof = EOF_Reached;
  parser_state_rec saved_parser;
  input_line_state saved_input;
  save_parser_state(&saved_parser);
  save_input_line_state(&saved_input);
  interactive = 0;

  stderr_capture capture;
  push_stream(1);
  with_input_from_string(buffer.data(), name);
  reset_parser();
  token_to_read = 0;
  current_token = last_read_token = token_before_that = two_tokens_ago = 0;
  EOF_Reached = 0;
  word_top = -1;
  esacs_needed_count = 0;

  while (!EOF_Reached) {
    int status;
    try {
      status = parse_command();
    } catch (const top_level_unwind &) {
      result.status = -1;
      break;
    }
    result.status = status;
    if (status != 0)
      break;
    if (global_command)
      result.commands.emplace_back(global_command);
    global_command = nullptr;
  }

  reset_parser();
  token_to_read = 0;
  pop_stream();
  result.errors = capture.finish();
  restore_parser_state(&saved_parser);
  restore_input_line_state(&saved_input);
  EOF_Reached = saved_eof;
  interactive = saved_interactive;
  line_number = saved_line;
  return result;
}
