// The read-execute loop's parsing step.
#include "eval.h"

#include "parse.h"
#include "shell_input.h"

int parse_command() {
  need_here_doc = 0;
  current_command_line_count = 0;
  int result = yyparse();
  if (need_here_doc)
    gather_here_documents();
  return result;
}
