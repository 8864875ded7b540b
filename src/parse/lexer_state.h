// The lexer's shared state that the input layer reads and writes; the parser unit declares it.
#ifndef YOSK_LEXER_STATE_H
#define YOSK_LEXER_STATE_H

#include "flags.h"
#include "parse.h"
#include "syntax.h"

#endif
