// Prompts: choosing PS1 or PS2, decoding their backslash escapes, and expanding the result.
#include "prompt.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "builtins/common.h"
#include "eval.h"
#include "execute_cmd.h"
#include "general.h"
#include "input.h"
#include "jobs.h"
#include "lib/sh/itos.h"
#include "lib/sh/shquote.h"
#include "parse/parse.h"
#include "shell.h"
#include "subst.h"
#include "variables.h"
#include "version.h"
#include "yoskhist.h"

// Turns PS1 or PS2 into the text shown to the user. prompt_again re-reads both variables, decodes
// the one prompt_string_pointer selects and then points it at PS2, so continuation lines follow
// until something selects PS1 again. decode_prompt_string works in two passes: it first replaces
// the backslash escapes, then expands the whole result as if in double quotes, or only dequotes
// it. Text inserted by the first pass must therefore be quoted to suit the second.
const char *const primary_prompt = "\\s-\\v\\$ ";
const char *const secondary_prompt = "> ";
const std::string *ps1_prompt = nullptr;
const std::string *ps2_prompt = nullptr;
const std::string **prompt_string_pointer = nullptr;
const std::string *current_prompt_string = nullptr;
std::string current_decoded_prompt;
int promptvars = 1;

namespace {

// The escapes that add quoting and the final pass that removes it both ask this, so they must see
// the same answer. POSIX mode turns expansion on even with promptvars off.
bool expanding_prompts() { return promptvars || posixly_correct; }

// Text from outside (a directory, a host or user name, a date) goes into the prompt before it is
// expanded; quoted, it can never start an expansion of its own.
std::string quoted_for_expansion(std::string text) {
  return expanding_prompts() ? sh_backslash_quote_for_double_quotes(text) : text;
}

// Gives an empty string when the local time cannot be had or the result does not fit in the
// buffer, since strftime then returns 0. With refresh_tz, sv_tz runs before the conversion to
// local time.
std::string format_time(const char *format, bool refresh_tz) {
  if (refresh_tz)
    sv_tz("TZ");
  std::time_t now = std::time(nullptr);
  struct tm *tm = std::localtime(&now);
  char buf[128];
  std::size_t n = tm ? std::strftime(buf, sizeof buf, format, tm) : 0;
  return std::string(buf, n);
}

std::string working_directory(bool last_component_only) {
  std::string dir;
  if (const std::string *pwd = get_string_value("PWD")) {
    dir = pwd->substr(0, 1023);
  } else {
    char buf[1024];
    dir = getcwd(buf, sizeof buf) ? buf : ".";
  }
  // The home directory takes the polite_directory_format path even when only the last component is
  // wanted. Otherwise /usr/lib shortens to lib, while / and // stay whole because nothing follows
  // their last slash.
  const std::string *home = get_string_value("HOME");
  bool at_home = home && *home == dir;
  if (last_component_only && !at_home) {
    if (dir != "/" && dir != "//") {
      std::size_t slash = dir.rfind('/');
      if (slash != std::string::npos)
        dir = dir.substr(slash + 1);
    }
  } else {
    dir = polite_directory_format(dir);
  }
  trim_pathname(dir, 1023);
  return quoted_for_expansion(std::move(dir));
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

} // namespace

void prompt_again() {
  if (interactive == 0 || (pushed_string_list && (pushed_string_list->flags & SS_ALIAS)))
    return;
  ps1_prompt = get_string_value("PS1");
  ps2_prompt = get_string_value("PS2");
  if (prompt_string_pointer == nullptr)
    prompt_string_pointer = &ps1_prompt;
  // Read only after both variables are refreshed, because the pointer normally leads to one of the
  // two globals just assigned. An unset variable gives an empty prompt.
  const std::string *undecoded = *prompt_string_pointer;
  std::string decoded = undecoded ? decode_prompt_string(*undecoded) : std::string();
  current_prompt_string = undecoded;
  prompt_string_pointer = &ps2_prompt;
  if (no_line_editing)
    current_decoded_prompt = std::move(decoded);
  else
    current_skarvel_prompt = std::move(decoded);
}

// Covers only the case without line editing; otherwise prompt_again stores the text in
// current_skarvel_prompt.
void print_prompt() {
  std::fprintf(stderr, "%s", current_decoded_prompt.c_str());
  std::fflush(stderr);
}

// Compares addresses, not text: PS1 and PS2 with equal values are still told apart. With no
// current prompt the answer is 1.
int get_current_prompt_level() {
  return current_prompt_string && current_prompt_string == get_string_value("PS2") ? 2 : 1;
}

void set_current_prompt_level(int level) {
  prompt_string_pointer = level == 2 ? &ps2_prompt : &ps1_prompt;
  current_prompt_string = *prompt_string_pointer;
}

std::string decode_prompt_string(std::string_view string) {
  std::string result;
  result.reserve(48);
  const std::size_t n = string.size();
  for (std::size_t i = 0; i < n; i++) {
    char c = string[i];
    // In POSIX mode a bare ! is the history number and !! a literal one: with history number 12,
    // "a!!b!" becomes "a!b12".
    if (posixly_correct && c == '!') {
      if (i + 1 < n && string[i + 1] == '!') {
        result += '!';
        i++;
      } else {
        result += itos(history_number());
      }
      continue;
    }
    if (c != '\\') {
      result += c;
      continue;
    }
    if (i + 1 >= n) {
      result += '\\';
      continue;
    }
    char e = string[++i];
    switch (e) {
    case 'a':
      result += '\a';
      break;
    case 'e':
      result += '\033';
      break;
    case 'r':
      result += '\r';
      break;
    case '\\':
      result += '\\';
      break;
    case 'n':
      result += no_line_editing ? "\n" : "\r\n";
      break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      std::size_t len = std::min<std::size_t>(3, n - i);
      // Takes at most three characters, fewer at the end of the string. For \101 the value is 65,
      // so "A" is added; i moves on by two here and the loop's own increment passes the last
      // digit.
      int value = read_octal(string.substr(i, len));
      if (value < 0) {
        // The digits that follow are copied as they stand.
        result += '\\';
        i--;
        break;
      }
      std::size_t digits = 0;
      while (digits < len && is_octal_digit(string[i + digits]))
        digits++;
      i += digits - 1;
      char byte = static_cast<char>(value & 0xff);
      if (byte == '\001' || byte == '\177')
        result += quote_escape_char;
      // A zero byte adds nothing, though its digits are consumed. The mask makes \400 (256) zero
      // as well.
      if (byte != '\0')
        result += byte;
      break;
    }
    case 'd':
      result += format_time("%a %b %d", true);
      break;
    case 't':
      result += format_time("%H:%M:%S", true);
      break;
    case 'T':
      result += format_time("%I:%M:%S", true);
      break;
    case '@':
      result += format_time("%I:%M %p", true);
      break;
    case 'A':
      result += format_time("%H:%M", true);
      break;
    case 'D': {
      if (i + 1 >= n || string[i + 1] != '{') {
        result += '\\';
        result += e;
        break;
      }
      std::size_t start = i + 2;
      // Without a closing brace the rest of the string is the format, and i is set to the last
      // character so that the loop ends.
      std::size_t close = string.find('}', start);
      std::size_t end = close == std::string_view::npos ? n : close;
      std::string format(string.substr(start, end - start));
      if (format.empty())
        format = "%X";
      result += quoted_for_expansion(format_time(format.c_str(), false));
      i = close == std::string_view::npos ? n - 1 : close;
      break;
    }
    case 's':
      result += quoted_for_expansion(std::string(base_pathname(shell_name ? shell_name : "yosk")));
      break;
    case 'v':
      result += dist_version;
      break;
    case 'V':
      result += dist_version;
      result += '.';
      result += itos(patch_level);
      break;
    case 'w':
    case 'W':
      result += working_directory(e == 'W');
      break;
    case 'u':
      get_current_user_info();
      result += quoted_for_expansion(current_user.user_name ? *current_user.user_name : "");
      break;
    case 'h':
    case 'H': {
      std::string host = current_host_name ? current_host_name : "";
      // Cuts at the first dot; a name without one stays whole, because find then returns npos.
      if (e == 'h')
        host = host.substr(0, host.find('.'));
      result += quoted_for_expansion(std::move(host));
      break;
    }
    case '#':
      result += itos(current_command_number);
      break;
    case '!':
      result += itos(history_number());
      break;
    case '$':
      if (geteuid() == 0) {
        result += '#';
      } else {
        // The backslash keeps the dollar sign from starting an expansion in the second pass, which
        // removes it again.
        if (expanding_prompts())
          result += '\\';
        result += '$';
      }
      break;
    case 'j':
      result += itos(count_all_jobs());
      break;
    case 'l': {
      const char *tty = ttyname(0);
      result += quoted_for_expansion(tty ? std::string(base_pathname(tty)) : std::string("tty"));
      break;
    }
    case '[':
    case ']':
      // These markers are meant for the line editor; without it both escapes vanish from the
      // prompt.
      if (!no_line_editing) {
        if (e == '[') {
          result += quote_escape_char;
          result += '\001';
        } else {
          result += '\002';
        }
      }
      break;
    default:
      result += '\\';
      result += e;
      break;
    }
  }

  // Quotes still open in the command being read must not affect the prompt's expansion.
  delimiter_stack saved_dstack = std::move(dstack);
  dstack = delimiter_stack{};
  std::string text;
  if (expanding_prompts()) {
    // Command substitutions in the prompt may change these two, and showing a prompt must not
    // alter the $? that the next command sees.
    int saved_status = last_command_exit_value;
    pid_t saved_subst_pid = last_command_subst_pid;
    std::unique_ptr<word_list> words = expand_prompt_string(result, QF_DOUBLE_QUOTES, 0);
    std::optional<std::string> joined = string_list(words.get());
    text = joined ? std::move(*joined) : std::string();
    last_command_exit_value = saved_status;
    last_command_subst_pid = saved_subst_pid;
  } else {
    // Decoding may have inserted quote_escape_char, so the text is dequoted even when nothing is
    // expanded.
    text = dequote_string(result);
  }
  dstack = std::move(saved_dstack);
  return text;
}
