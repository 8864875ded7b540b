// The caller builtin: the line, function and file of a frame of the function-call stack.
#include <cstdio>

#include "array.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "general.h"
#include "shell.h"
#include "variables.h"

namespace {

// The indexed array named name, or null when it is missing, not an array or empty.
array *call_stack_array(const char *name) {
  shell_variable *var = find_variable(name);
  if (var == nullptr || !array_p(var) || invisible_p(var))
    return nullptr;
  array *a = array_cell(var);
  return a && !array_empty(a) ? a : nullptr;
}

// A missing array or element becomes the text "NULL", so the caller can pass the result straight
// to a %s conversion.
const char *element_or_null(array *a, std::int64_t i) {
  const std::string *s = a ? array_reference(a, i) : nullptr;
  return s ? s->c_str() : "NULL";
}

} // namespace

int caller_builtin(word_list *list) {
  array *funcname_a = call_stack_array("FUNCNAME");
  array *source_a = call_stack_array("YOSK_SOURCE");
  array *lineno_a = call_stack_array("YOSK_LINENO");
  // A null funcname_a is let through here, because the form without an operand prints no function
  // name; only the numbered form below needs it.
  if (lineno_a == nullptr || source_a == nullptr)
    return EXIT_FAILURE;

  if (no_options(list))
    return STATUS_USAGE;
  list = loptend;

  if (list == nullptr) {
    // With just one source entry, index 1 is absent and the output reads like "12 NULL", still
    // with success.
    std::printf("%s %s\n", element_or_null(lineno_a, 0), element_or_null(source_a, 1));
    return sh_chkwrite(EXIT_SUCCESS);
  }

  if (funcname_a == nullptr)
    return EXIT_FAILURE;
  std::intmax_t num;
  if (!legal_number(list->word->text, &num)) {
    sh_invalidnum(list->word->text.c_str());
    builtin_usage();
    return STATUS_USAGE;
  }
  const std::string *line = array_reference(lineno_a, num);
  const std::string *func = array_reference(funcname_a, num + 1);
  const std::string *file = array_reference(source_a, num + 1);
  // A frame number beyond the stack fails without a message, so a script can count up from 0 until
  // caller fails.
  if (line == nullptr || func == nullptr || file == nullptr)
    return EXIT_FAILURE;
  std::printf("%s %s %s\n", line->c_str(), func->c_str(), file->c_str());
  return sh_chkwrite(EXIT_SUCCESS);
}
