// The re-entrant string evaluator: parsing a string's commands without running them.
#include "evalstring.h"

#include "dispose_cmd.h"
#include "error.h"
#include "eval.h"
#include "input.h"
#include "parse.h"
#include "shell.h"
#include "shell_input.h"
#include "sig.h"
#include "yoskhist.h"

int parse_and_execute_level = 0;

int parse_string(char *string, const char *from_file, int flags, char **endp) {
  int saved_interactive = interactive;
  int saved_line_number = line_number;
  int saved_remember = remember_on_history;
  int saved_inhibited = history_expansion_inhibited;
  if (flags & (PE_NONINTERACTIVE | PE_INTERACTIVE))
    interactive = (flags & PE_NONINTERACTIVE) ? 0 : 1;
  if (flags & PE_NO_HISTORY)
    yosk_history_disable();

  push_stream(0);
  bool saved_alias = parser_expanding_alias() != 0;
  if (saved_alias)
    parser_save_alias();

  command *saved_global = global_command;
  with_input_from_string(string, from_file ? from_file : "");

  int pending = TL_NONE;
  while (yosk_input.location.string && *yosk_input.location.string) {
    try {
      if (parse_command() != 0) {
        if (flags & PE_NO_LONGJMP)
          reset_parser();
        else
          pending = TL_DROP_COMMAND;
        break;
      }
    } catch (const top_level_unwind &jump) {
      pending = jump.code;
      break;
    }
    dispose_command(std::unique_ptr<command>(global_command));
    global_command = nullptr;
    if (current_token == TOK_EOF || current_token == shell_eof_token)
      break;
  }

  global_command = saved_global;
  char *stop = yosk_input.location.string ? yosk_input.location.string : string;
  int consumed = static_cast<int>(stop - string);
  if (endp)
    *endp = stop;

  if (saved_alias)
    parser_restore_alias();
  pop_stream();
  interactive = saved_interactive;
  line_number = saved_line_number;
  remember_on_history = saved_remember;
  history_expansion_inhibited = saved_inhibited;

  if (pending != TL_NONE)
    jump_to_top_level(pending);
  return consumed;
}
