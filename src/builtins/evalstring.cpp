// The re-entrant string evaluator: parsing a string's commands without running them.
#include "builtins/evalstring.h"

#include <cstdio>

#include "dispose_cmd.h"
#include "error.h"
#include "eval.h"
#include "input.h"
#include "parse/parse.h"
#include "parse/parse_text.h"
#include "parse/shell_input.h"
#include "shell.h"
#include "sig.h"
#include "variables.h"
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

int import_function_definition(std::string_view name, const std::string &text) {
  // Only parsed, never run: an environment entry may carry anything after the function.
  parse_text_result parsed = parse_text(text, name);
  if (!parsed.errors.empty())
    std::fputs(parsed.errors.c_str(), stderr);
  if (parsed.status != 0 || parsed.commands.size() != 1)
    return 0;
  const command *c = parsed.commands.front().get();
  if (c->kind != CK_FUNCTION_DEF || !c->value.Function_def->name ||
      c->value.Function_def->name->text != name)
    return 0;
  return bind_function(name, c->value.Function_def->body.get()) != nullptr;
}
