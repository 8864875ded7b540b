// Interim: exit_builtin, which leaves without checking jobs or running the exit trap.
// The exit builtin.
#include <cstdint>

#include "builtins/builtins.h"
#include "command.h"
#include "execute_cmd.h"
#include "general.h"
#include "sig.h"

int exit_builtin(word_list *list) {
  std::intmax_t status;
  if (list && list->word && legal_number(list->word->text, &status))
    last_command_exit_value = static_cast<int>(status & 0xff);
  jump_to_top_level(TL_EXIT_SHELL);
}
