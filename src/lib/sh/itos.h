// Decimal text of 64-bit integers: the forms that $$, $LINENO, array indices, integer
// variables and message line numbers need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Base 10 into the caller's buffer (22 bytes always suffice); see fmtulong.
char *inttostr(std::int64_t i, char *buf, std::size_t len);
char *uinttostr(std::uint64_t i, char *buf, std::size_t len);

std::string itos(std::int64_t i);
// Memory shortage is fatal for every allocation in this shell, so this is itos under the
// name that the callers which expected a non-fatal allocator use.
std::string mitos(std::int64_t i);
std::string uitos(std::uint64_t i);
