// The hash function of the shell's one hash table; the table itself is a template in the header.
#include "hashlib.h"

std::uint32_t hash_string(std::string_view key) {
  std::uint32_t h = 0;
  for (char c : key) {
    // Bytes are widened as signed chars, so 0xE9 enters as 0xFFFFFFE9.
    auto byte = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    h = (h * 16777619u) ^ byte;
  }
  return h;
}
