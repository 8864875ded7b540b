// Interim: parse_command, which runs no pending traps and no PROMPT_COMMAND first.
// The read-execute loop's parsing step.
#include "eval.h"

#include "parse/parse.h"
#include "parse/shell_input.h"

int parse_command() {
  need_here_doc = 0;
  current_command_line_count = 0;
  int result = yyparse();
  if (need_here_doc)
    gather_here_documents();
  return result;
}
