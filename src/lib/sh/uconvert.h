// Parsing a decimal count of seconds with a fraction, as read -t and TMOUT give it, into
// whole seconds and microseconds without floating point.
#pragma once

#include <string_view>

// 1 when text is an optionally signed decimal number with an optional fraction; 0 at the
// first invalid character, with what was read so far stored. The sign applies to the seconds
// only; a seventh fraction digit of 5 or more rounds the microseconds up. seconds and
// microseconds may be null.
int uconvert(std::string_view text, long *seconds, long *microseconds);
