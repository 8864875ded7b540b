// The line reader: fills the line buffer from the current input source a line at a time and
// hands the lexer its bytes, reading pushed alias text first and joining continued lines.
#include "parse/shell_input.h"

#include <cstdio>

#include "flags.h"
#include "input.h"
#include "jobs.h"
#include "parse/parse.h"
#include "prompt.h"
#include "quit.h"
#include "shell.h"
#include "yoskhist.h"

std::optional<std::string> shell_input_line;
std::size_t shell_input_line_index = 0;
std::size_t shell_input_line_size = 0;
std::size_t shell_input_line_len = 0;
int shell_input_line_terminator = 0;
int eol_ungetc_lookahead = 0;
int line_number = 0;
int line_number_base = 0;
int current_command_line_count = 0;

namespace {

// A buffer this large is released before the next line, so that one long line does not keep
// its memory for the life of the shell.
constexpr std::size_t LARGE_LINE_BUFFER = 32768;

bool reading_interactively() {
  return interactive && (yosk_input.kind == IK_EDITOR_STDIN || yosk_input.kind == IK_STREAM);
}

// Alias text keeps its kind when the alias itself is removed while the text is read.
bool top_is_alias_text() { return pushed_string_list && (pushed_string_list->flags & SS_ALIAS); }

bool top_is_source_marker() {
  return pushed_string_list && (pushed_string_list->flags & SS_SOURCE_MARKER);
}

int line_byte(std::size_t i) { return static_cast<unsigned char>((*shell_input_line)[i]); }

// Reads one line from the input source into the line buffer, without its newline.
void read_input_line() {
  quit_check();
  shell_input_line_terminator = 0;

  if (interactive_shell == 0 || reading_interactively())
    notify_and_cleanup();
  if (no_line_editing && reading_interactively())
    print_prompt();
  if (yosk_input.kind == IK_STREAM)
    clearerr(stdin);

  if (!shell_input_line)
    shell_input_line.emplace();
  std::string &line = *shell_input_line;
  line.clear();
  for (;;) {
    int c = take_input_line(line) ? '\n' : yy_getc();
    quit_check();
    if (c == '\0')
      continue;
    if (line.size() + 2 >= shell_input_line_size) {
      while (line.size() + 2 >= shell_input_line_size)
        shell_input_line_size += 256;
      line.reserve(shell_input_line_size);
    }
    if (c == EOF) {
      if (yosk_input.kind == IK_STREAM)
        clearerr(stdin);
      if (line.empty())
        shell_input_line_terminator = EOF;
      break;
    }
    if (c == '\n') {
      current_command_line_count++;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  shell_input_line_index = 0;
  shell_input_line_len = line.size();
}

// Passes a line just read through history expansion and saving.
void history_process_line() {
  if (!remember_on_history || !shell_input_line)
    return;
  if (!shell_input_line->empty()) {
    int old_hist = history_expansion_inhibited;
    if (current_delimiter() == '\'')
      history_expansion_inhibited = 1;
    int r = pre_process_line(*shell_input_line, 1, 1);
    history_expansion_inhibited = old_hist;
    if (r != 0) {
      if (r < 0)
        shell_input_line.reset();
      shell_input_line_len = shell_input_line ? shell_input_line->size() : 0;
      if (shell_input_line_len == 0)
        current_command_line_count--;
      shell_input_line_size = shell_input_line_len;
    }
  } else if (current_command_line_count > 1) {
    if (current_delimiter() != 0) {
      maybe_add_history(*shell_input_line);
    } else {
      const char *hdcs = history_delimiting_chars(*shell_input_line);
      if (hdcs && hdcs[0] == ';')
        maybe_add_history(*shell_input_line);
    }
  }
}

// Reads lines until one survives history processing, then echoes it and appends the newline.
// The character properties of the line are worked out once, for the line as the lexer sees it.
void read_next_line() {
  for (;;) {
    read_input_line();
    history_process_line();
    if (shell_input_line)
      break;
    shell_input_line_size = 0;
    prompt_string_pointer = &current_prompt_string;
    if (reading_interactively())
      prompt_again();
  }
  std::string &line = *shell_input_line;
  if (echo_input_at_read && (!line.empty() || shell_input_line_terminator != EOF) &&
      shell_eof_token == 0)
    std::fprintf(stderr, "%s\n", line.c_str());
  if (shell_input_line_terminator != EOF) {
    if (shell_input_line_len + 3 > shell_input_line_size) {
      shell_input_line_size += 2;
      line.reserve(shell_input_line_size);
    }
    line.resize(shell_input_line_len);
    line.push_back('\n');
  }
  set_line_mbstate();
}

// shell_getc at the end of the line, at a backslash, or before the first line: what follows
// may read lines, pop pushed text and join continued lines.
int shell_getc_at_line_end(int remove_quoted_newline) {
  // A new line is counted, except when it replaces a continued one or comes from more of a
  // string that an alias marker keeps apart.
  bool count_line = true;
  bool need_line =
      !shell_input_line || (line_byte(shell_input_line_index) == '\0' && !pushed_string_list);
  for (;;) {
    if (need_line) {
      if (count_line) {
        line_number++;
        if (shell_input_line_size >= LARGE_LINE_BUFFER) {
          shell_input_line.reset();
          shell_input_line_size = 0;
        }
      }
      read_next_line();
      need_line = false;
      count_line = true;
    }

    int c = line_byte(shell_input_line_index);
    if (c != '\0')
      shell_input_line_index++;

    // Used-up pushed text gives way to the line it was pushed over; nested alias texts may
    // end at the same place.
    while (c == '\0' && pushed_string_list && !top_is_source_marker()) {
      pop_string();
      if (!shell_input_line)
        break;
      c = line_byte(shell_input_line_index);
      if (c != '\0')
        shell_input_line_index++;
    }
    if (!shell_input_line ||
        (c == '\0' && !pushed_string_list && shell_input_line_terminator == 0)) {
      need_line = true;
      continue;
    }

    if (remove_quoted_newline && c == '\\' && line_byte(shell_input_line_index) == '\n' &&
        last_char_single_byte()) {
      if (reading_interactively())
        prompt_again();
      line_number++;
      if (top_is_alias_text()) {
        shell_input_line_index++;
        continue;
      }
      need_line = true;
      count_line = false;
      continue;
    }

    if (c == '\0' && shell_input_line_terminator == EOF)
      return shell_input_line_index != 0 ? '\n' : EOF;

    if (c == '\0' && yosk_input.kind == IK_STRING && yosk_input.location.string &&
        *yosk_input.location.string && top_is_source_marker() && shell_input_line_terminator == 0) {
      shell_input_line_index = 0;
      need_line = true;
      count_line = false;
      continue;
    }
    // A used-up line that a source marker keeps from popping is the end of this input; every
    // reader stops on EOF, not all of them on a zero byte.
    return c == '\0' ? EOF : c;
  }
}

} // namespace

int shell_getc_beyond_plain(int remove_quoted_newline) {
  quit_check();

  if (eol_ungetc_lookahead) {
    int c = eol_ungetc_lookahead;
    eol_ungetc_lookahead = 0;
    return c;
  }
  if (shell_input_line) {
    int c = line_byte(shell_input_line_index);
    if (c != '\0' && c != '\\') {
      shell_input_line_index++;
      return c;
    }
  }
  return shell_getc_at_line_end(remove_quoted_newline);
}

void shell_ungetc(int c) {
  if (shell_input_line && shell_input_line_index)
    (*shell_input_line)[--shell_input_line_index] = static_cast<char>(c);
  else
    eol_ungetc_lookahead = c;
}

void discard_until(int character) {
  int c;
  while ((c = shell_getc(0)) != EOF && c != character)
    ;
  if (c != EOF)
    shell_ungetc(c);
}

namespace {

std::string secondary_line;

const std::string *read_a_line(int remove_quoted_newline) {
  if (no_line_editing && reading_interactively())
    print_prompt();
  secondary_line.clear();
  bool pass_next = false;
  for (;;) {
    quit_check();
    int c = yy_getc();
    if (c == '\0')
      continue;
    if (c == EOF) {
      if (interactive && yosk_input.kind == IK_STREAM)
        clearerr(stdin);
      if (secondary_line.empty())
        return nullptr;
      c = '\n';
    }
    if (pass_next) {
      secondary_line.push_back(static_cast<char>(c));
      pass_next = false;
    } else if (c == '\\' && remove_quoted_newline) {
      quit_check();
      int peekc = yy_getc();
      if (peekc == '\n') {
        line_number++;
        continue;
      }
      yy_ungetc(peekc);
      pass_next = true;
      secondary_line.push_back('\\');
      continue;
    } else {
      secondary_line.push_back(static_cast<char>(c));
    }
    if (c == '\n')
      return &secondary_line;
  }
}

} // namespace

const std::string *read_secondary_line(int remove_quoted_newline) {
  prompt_string_pointer = &ps2_prompt;
  if (reading_interactively())
    prompt_again();
  const std::string *ret = read_a_line(remove_quoted_newline);
  if (ret && remember_on_history && (parser_state & PS_HEREDOC_BODY)) {
    current_command_line_count++;
    maybe_add_history(*ret);
  }
  return ret;
}
