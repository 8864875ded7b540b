// Looking builtins up, and the builtins the parser runs itself.
#include <string>

#include "command.h"
#include "common.h"
#include "execute_cmd.h"
#include "general.h"
#include "sig.h"

sh_builtin_func_t last_shell_builtin = nullptr;
sh_builtin_func_t this_shell_builtin = nullptr;

// No builtin table has been built into this shell yet, so no name names a builtin.
shell_builtin *builtin_address_internal(std::string_view, int) { return nullptr; }

int exit_builtin(word_list *list) {
  std::intmax_t status;
  if (list && list->word && legal_number(list->word->text, &status))
    last_command_exit_value = static_cast<int>(status & 0xff);
  jump_to_top_level(TL_EXIT_SHELL);
}
