// Saving the parser's globals and the current input line around a nested parse, and the two
// re-parsers that run the tokenizer over a string or the rest of a compound assignment and
// return words instead of commands.
#include "alias.h"
#include "builtins/common.h"
#include "dispose_cmd.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "input.h"
#include "list.h"
#include "make_cmd.h"
#include "parse.tab.hpp"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "prompt.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "variables.h"
#include "yoskhist.h"

#include <libintl.h>
#define _(s) gettext(s)

// Most settings are copied, but the token buffer, the token state and the pending redirections are
// taken over, so the nested parse begins without them. A null ps gets a new record;
// restore_parser_state does not delete it, so it stays the caller's to free.
parser_state_rec *save_parser_state(parser_state_rec *ps) {
  if (!ps)
    ps = new parser_state_rec;
  // The pending flag itself is not saved and restoring clears it, so its outcome must be settled
  // before parser_state is copied.
  if (assign_ok_pending)
    settle_assign_ok();
  ps->parser_state = parser_state;
  ps->token_state = save_token_state();
  ps->token = std::move(token);
  // A moved-from string has no specified content; the assignment makes the buffer surely empty.
  token = std::string();
  ps->input_line_terminator = shell_input_line_terminator;
  ps->eof_encountered = eof_encountered;
  ps->prompt_string_pointer = prompt_string_pointer;
  ps->current_command_line_count = current_command_line_count;
  ps->remember_on_history = remember_on_history;
  ps->history_expansion_inhibited = history_expansion_inhibited;
  ps->last_command_exit_value = last_command_exit_value;
  ps->pipestatus = save_pipestatus_array();
  ps->last_shell_builtin = last_shell_builtin;
  ps->this_shell_builtin = this_shell_builtin;
  ps->expand_aliases = expand_aliases;
  ps->echo_input_at_read = echo_input_at_read;
  ps->need_here_doc = need_here_doc;
  // The pending here-documents belong to the interrupted parse; the nested one keeps its own.
  ps->redir_stack = std::move(redir_stack);
  redir_stack.clear();
  return ps;
}

// Puts a record back once: the token state, the token and the redirections are moved out, so a
// second call with the same record would install empty ones. A null record changes nothing.
parser_state_rec *restore_parser_state(parser_state_rec *ps) {
  if (!ps)
    return nullptr;
  parser_state = ps->parser_state;
  // Any decision still pending here belongs to the nested parse; the saved parser_state already
  // holds the outer one's settled outcome.
  assign_ok_pending = false;
  if (ps->token_state) {
    restore_token_state(ps->token_state.get());
    ps->token_state.reset();
  }
  token = std::move(ps->token);
  shell_input_line_terminator = ps->input_line_terminator;
  eof_encountered = ps->eof_encountered;
  prompt_string_pointer = ps->prompt_string_pointer;
  current_command_line_count = ps->current_command_line_count;
  remember_on_history = ps->remember_on_history;
  history_expansion_inhibited = ps->history_expansion_inhibited;
  last_command_exit_value = ps->last_command_exit_value;
  restore_pipestatus_array(std::move(ps->pipestatus));
  last_shell_builtin = ps->last_shell_builtin;
  this_shell_builtin = ps->this_shell_builtin;
  expand_aliases = ps->expand_aliases;
  echo_input_at_read = ps->echo_input_at_read;
  need_here_doc = ps->need_here_doc;
  redir_stack = std::move(ps->redir_stack);
  return ps;
}

// Takes the current line away and leaves no line held, so the reader fetches a fresh one from
// whatever source is current. The index and sizes must travel with the text, since they describe
// that very buffer.
input_line_state *save_input_line_state(input_line_state *ls) {
  if (!ls)
    ls = new input_line_state;
  ls->input_line = std::move(shell_input_line);
  // Moving from an optional leaves it engaged, and an engaged empty string would pass for a line
  // being held.
  shell_input_line.reset();
  ls->input_line_index = shell_input_line_index;
  ls->input_line_size = shell_input_line_size;
  ls->input_line_len = shell_input_line_len;
  shell_input_line_index = 0;
  shell_input_line_size = 0;
  shell_input_line_len = 0;
  return ls;
}

input_line_state *restore_input_line_state(input_line_state *ls) {
  shell_input_line = std::move(ls->input_line);
  ls->input_line.reset();
  shell_input_line_index = ls->input_line_index;
  shell_input_line_size = ls->input_line_size;
  shell_input_line_len = ls->input_line_len;
  // The character properties are kept for one line at a time and still describe the nested input,
  // so they are worked out again for this one.
  set_line_mbstate();
  return ls;
}

// A syntax error in a re-parsed text abandons the command that held it.
[[noreturn]] static void abandon_reparse() {
  last_command_exit_value = 1;
  // Only a non-interactive shell in POSIX mode ends its input here; an interactive one, POSIX mode
  // or not, drops just the current command.
  jump_to_top_level(!interactive_shell && posixly_correct ? TL_END_INPUT : TL_DROP_COMMAND);
}

namespace {

// Releases the value of a token that no word list takes.
void discard_token_value(int tok) {
  // The lexer hands values over as raw pointers released from their owners, and the token tells
  // which yylval member holds one. Operators such as ';' carry nothing to free.
  if (tok == TOK_WORD || tok == TOK_ASSIGNMENT_WORD || tok == TOK_REDIR_VARNAME)
    dispose_word(std::unique_ptr<word_desc>(yylval.word));
  else if (tok == TOK_ARITH_COMMAND || tok == TOK_ARITH_FOR_EXPRS)
    dispose_words(std::unique_ptr<word_list>(yylval.words));
  else if (tok == TOK_COND_COMMAND)
    dispose_command(std::unique_ptr<command>(yylval.cmd));
}

} // namespace

// Calls read_token directly, without the grammar, until the text runs out. Bit 0 of flags marks
// the text as the inside of a compound assignment. Null means no words were found; after a syntax
// error the function does not return but jumps to the top level.
std::unique_ptr<word_list> parse_string_to_word_list(std::string_view string, int flags,
                                                     std::string_view name) {
  if (string.empty())
    return nullptr;
  // The string source reads (and gives bytes back) in place, so it gets its own copy.
  std::string text(string);

  int orig_remember = remember_on_history;
  int orig_inhibited = history_expansion_inhibited;
  yosk_history_disable();
  int orig_line_number = line_number;
  int orig_line_count = current_command_line_count;
  int orig_terminator = shell_input_line_terminator;
  int orig_echo = echo_input_at_read;
  int orig_expand_aliases = expand_aliases;

  push_stream(1);
  // Only next_token moves last_read_token on, so it stays TOK_WORD for the whole loop and each
  // word is judged as following another word, not as standing where a command begins.
  last_read_token = TOK_WORD;
  current_command_line_count = 0;
  echo_input_at_read = 0;
  expand_aliases = 0;
  with_input_from_string(text.data(), name);
  if (flags & 1)
    parser_state |= PS_COMPOUND_ASSIGN | PS_REPARSE;

  std::unique_ptr<word_list> words;
  bool failed = false;
  {
    // Whatever way the reading ends, the caller's input and settings come back.
    struct restore_guard {
      int flags, remember, inhibited, line, count, terminator, echo, aliases;
      // Runs on normal exit and when an exception passes through. The settings are written after
      // pop_stream so that the caller's values have the last word.
      ~restore_guard() {
        last_read_token = '\n';
        pop_stream();
        remember_on_history = remember;
        history_expansion_inhibited = inhibited;
        echo_input_at_read = echo;
        current_command_line_count = count;
        shell_input_line_terminator = terminator;
        expand_aliases = aliases;
        line_number = line;
        if (flags & 1)
          parser_state &= ~(PS_COMPOUND_ASSIGN | PS_REPARSE);
      }
    } guard{flags,           orig_remember,   orig_inhibited, orig_line_number,
            orig_line_count, orig_terminator, orig_echo,      orig_expand_aliases};

    for (;;) {
      int tok = read_token(0);
      if (tok == TOK_EOF)
        break;
      if (tok == '\n') {
        // The reader ends the last line with a newline even if the text has none, so this is where
        // reading normally stops. In "a\nb" the first newline still has b waiting and merely
        // separates words.
        if (yosk_input.kind == IK_STRING && yosk_input.location.string &&
            *yosk_input.location.string == '\0')
          break;
        continue;
      }
      if (tok == TOK_WORD || tok == TOK_ASSIGNMENT_WORD) {
        // Each word goes in front of the list, which avoids walking to its end; the order is
        // turned round once after the loop.
        words = make_word_list(std::unique_ptr<word_desc>(yylval.word), std::move(words));
        continue;
      }
      line_number = orig_line_number + line_number - 1;
      // yyerror names the offending token from current_token and yylval, so the token is set first
      // and its value freed only afterwards. yyerror also resets current_token, hence the saved
      // copy.
      int saved_current = current_token;
      current_token = tok;
      yyerror(nullptr);
      current_token = saved_current;
      discard_token_value(tok);
      failed = true;
      break;
    }
  }

  // The jump waits until the guard's block has closed, so the caller's stream and settings are
  // already back when control leaves.
  if (failed) {
    words.reset();
    abandon_reparse();
  }
  if (words && words->next)
    words = list_reverse(std::move(words));
  return words;
}

// Reads on from the caller's own input, possibly over several lines, up to the closing parenthesis
// and returns the words joined as text. An empty list gives no string and a length of 0.
std::optional<std::string> parse_compound_assignment(int *retlenp) {
  std::string saved_token = std::move(token);
  token = std::string();
  int orig_line_number = line_number;
  int orig_last_token = last_read_token;
  if (assign_ok_pending)
    settle_assign_ok();
  // Taken after settling, because the end of the function consults PS_ASSIGN_OK in this copy.
  int orig_parser_state = parser_state;

  last_read_token = TOK_WORD;
  parser_state |= PS_COMPOUND_ASSIGN;

  std::unique_ptr<word_list> words;
  bool failed = false;
  {
    struct restore_guard {
      std::string &saved;
      ~restore_guard() {
        token = std::move(saved);
        parser_state &= ~PS_COMPOUND_ASSIGN;
      }
    } guard{saved_token};

    for (;;) {
      int tok = read_token(0);
      if (tok == ')')
        break;
      if (tok == '\n') {
        if (interactive && (yosk_input.kind == IK_EDITOR_STDIN || yosk_input.kind == IK_STREAM))
          prompt_again();
        continue;
      }
      if (tok == TOK_WORD || tok == TOK_ASSIGNMENT_WORD) {
        words = make_word_list(std::unique_ptr<word_desc>(yylval.word), std::move(words));
        continue;
      }
      current_token = tok;
      // End of input is reported at the line where the assignment began, not where the text ran
      // out. A negative token, as read_token returns after cond_error, adds no second message.
      if (tok == TOK_EOF || tok < 0) {
        if (tok == TOK_EOF)
          parser_error(orig_line_number, "%s", _("unexpected EOF while looking for matching `)'"));
      } else {
        yyerror(nullptr);
        discard_token_value(tok);
      }
      failed = true;
      break;
    }
  }

  if (failed) {
    words.reset();
    // The command is being dropped, so the next word must count as the start of a new one instead
    // of following the old token.
    last_read_token = '\n';
    abandon_reparse();
  }

  last_read_token = orig_last_token;

  std::optional<std::string> result;
  if (words) {
    if (words->next)
      words = list_reverse(std::move(words));
    result = string_list(words.get());
  }
  if (retlenp)
    *retlenp = result ? static_cast<int>(result->size()) : 0;
  // Newlines and operators read inside the parentheses call clear_assign_ok, so a permission the
  // caller held is put back.
  if (orig_parser_state & PS_ASSIGN_OK)
    parser_state |= PS_ASSIGN_OK;
  return result;
}
