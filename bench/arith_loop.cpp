// Arithmetic on a shell variable, a million times over: the cost of one `i+=1` evaluation
// through the evaluator and the variable store, without the parser or the executor.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "expr.h"
#include "variables.h"

int main(int argc, char **argv) {
  long rounds = argc > 1 ? std::atol(argv[1]) : 1000000;
  create_variable_tables();
  bind_variable("i", "0", 0);
  auto start = std::chrono::steady_clock::now();
  int valid = 0;
  for (long n = 0; n < rounds; n++)
    evalexp("i+=1", &valid);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const std::string *i = get_string_value("i");
  std::printf("arith_loop: %ld evaluations of i+=1 in %.3f s (%.0f ns each), i=%s\n", rounds,
              took.count(), took.count() * 1e9 / static_cast<double>(rounds),
              i ? i->c_str() : "(unset)");
  return valid && i && std::atol(i->c_str()) == rounds ? 0 : 1;
}
