// Interim: declare_builtin, local_builtin, export_builtin and readonly_builtin, which only perform
// the assignments among their arguments (no options, attributes or listings yet), so that the
// parser and scripts see these names as the assignment builtins they are.
#include "builtins/builtins.h"

#include "command.h"
#include "subst.h"

namespace {

int assign_arguments(word_list *list) {
  int status = 0;
  for (word_list *l = list; l; l = l->next.get())
    if (l->word->text.find('=') != std::string::npos &&
        !do_assignment_no_expand(l->word->text))
      status = 1;
  return status;
}

} // namespace

int declare_builtin(word_list *list) { return assign_arguments(list); }
int local_builtin(word_list *list) { return assign_arguments(list); }
int export_builtin(word_list *list) { return assign_arguments(list); }
int readonly_builtin(word_list *list) { return assign_arguments(list); }
