// The arithmetic evaluator: every arithmetic expression of the shell ($(( )), (( )), let,
// subscripts, integer variables, test operators) is computed here, in 64-bit wrapping integers.
#pragma once

#include <cstdint>
#include <string_view>

// The value of `expr`. On an error the message has been printed, *validp (when given) is 0
// and the result is 0; otherwise *validp is 1.
std::int64_t evalexp(std::string_view expr, int *validp);
