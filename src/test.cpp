// The test and [ builtins' expression evaluator: the operator sets.
#include "test.h"

#include <cstring>

int test_unop(std::string_view op) {
  if (op.size() != 2 || op[0] != '-')
    return 0;
  return op[1] != 0 && std::strchr("GLNORSabcdefghknoprstuvwxz", op[1]) != nullptr;
}

int test_binop(std::string_view op) {
  static const char *const binops[] = {"=",   "<",   ">",   "==",  "!=",  "-eq", "-ne",
                                       "-lt", "-le", "-gt", "-ge", "-nt", "-ot", "-ef"};
  for (const char *b : binops)
    if (op == b)
      return 1;
  return 0;
}
