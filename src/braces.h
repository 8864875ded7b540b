// Brace expansion: alternatives {a,b} and sequences {x..y[..incr]} turned into several words,
// on the raw text of a word before any other expansion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/sh/strvec.h"

// The separator of alternatives.
inline constexpr char brace_arg_separator = ',';

// Kinds of sequence terms.
inline constexpr int ST_BAD = 0;
inline constexpr int ST_INT = 1;
inline constexpr int ST_CHAR = 2;
inline constexpr int ST_ZINT = 3;

// The expansions of text in order; at least one element (text itself when nothing expands).
string_vector brace_expand(std::string_view text);
// The comma-separated alternatives of the text between braces, each brace-expanded; flags are
// ignored. Empty after a refusal that has been reported.
string_vector expand_amble(std::string_view text, std::size_t tlen, int flags);
// The sequence a term between braces stands for; empty when it is not a valid sequence term or
// the sequence cannot be generated.
string_vector expand_seqterm(std::string_view text, std::size_t tlen);
string_vector mkseq(std::int64_t start, std::int64_t end, std::int64_t incr, int type, int width);
// Scans from *indx to the first occurrence of satisfy that counts (outside quotes,
// substitutions and nested braces); returns it, or 0 at the end, with *indx left there.
int brace_gobbler(std::string_view text, std::size_t tlen, std::size_t *indx, int satisfy);
// Every element of a followed by every element of b, a's order outermost.
string_vector array_concat(string_vector a, string_vector b);
