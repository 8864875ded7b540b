// The lexer's shared state that the input layer reads and writes (the parser unit owns it).
#ifndef YOSK_LEXER_STATE_H
#define YOSK_LEXER_STATE_H

#include <cstdint>

inline constexpr int SYN_BREAK = 0x0002;
inline constexpr int SYN_QUOTING = 0x0400;
extern std::uint32_t sh_syntaxtab[256];

inline constexpr int PS_ALIAS_NEXT = 0x2;
inline constexpr int PS_HEREDOC_BODY = 0x20000;

extern int parser_state;
extern int current_token, last_read_token, token_before_that, two_tokens_ago;
extern int token_to_read;
extern int shell_eof_token;
extern int EOF_Reached;
extern char *shell_input_line_property;
void set_line_mbstate();
int current_delimiter();
const char *history_delimiting_chars(const char *line);

#endif
