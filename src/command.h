// The records every part of the shell shares: words and word lists, the command tree with its
// kind records, [[ ]] expression nodes, case clauses and redirections, with their flags and kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "record_cache.h"

// Word flags.
inline constexpr int WF_HAS_DOLLAR = 0x1;
inline constexpr int WF_QUOTED = 0x2;
inline constexpr int WF_ASSIGNMENT = 0x4;
inline constexpr int WF_SPLIT_SPACE = 0x8;
inline constexpr int WF_NO_SPLIT = 0x10;
inline constexpr int WF_NO_GLOB = 0x20;
inline constexpr int WF_NO_SPLIT_EXCEPT_AT = 0x40;
inline constexpr int WF_TILDE_IN_ASSIGN = 0x80;
inline constexpr int WF_DOLLAR_AT = 0x100;
inline constexpr int WF_NO_COMSUB = 0x400;
inline constexpr int WF_ASSIGN_RHS = 0x800;
inline constexpr int WF_NO_TILDE = 0x1000;
inline constexpr int WF_TILDE_OK = 0x2000;
inline constexpr int WF_NO_EXPAND = 0x4000;
inline constexpr int WF_COMPOUND_ASSIGN = 0x8000;
inline constexpr int WF_ASSIGN_BUILTIN = 0x10000;
inline constexpr int WF_ASSIGN_ARG = 0x20000;
inline constexpr int WF_HAS_QUOTED_NULL = 0x40000;
inline constexpr int WF_AS_DQUOTED = 0x80000;
inline constexpr int WF_NO_PROCSUB = 0x100000;
inline constexpr int WF_HAS_LITERAL_ESCAPE = 0x200000;
inline constexpr int WF_ASSIGN_ASSOC = 0x400000;
inline constexpr int WF_ASSIGN_ARRAY = 0x800000;
inline constexpr int WF_ARRAY_INDEX = 0x1000000;
inline constexpr int WF_ASSIGN_GLOBAL = 0x2000000;
inline constexpr int WF_NO_BRACE = 0x4000000;
inline constexpr int WF_ASSIGN_INTEGER = 0x8000000;

// The flags of the words of (( )) and of the three expressions of an arithmetic for.
inline constexpr int WF_ARITH_WORD = WF_AS_DQUOTED | WF_NO_GLOB | WF_NO_SPLIT | WF_QUOTED;
static_assert(WF_ARITH_WORD == 0x80032);

// How deeply the copier and the printer follow the nesting of compound commands and of [[ ]]
// expressions (each nested command or expression node counts one; lists and pipelines of any
// length count once); beyond it they report an error rather than exhaust the stack.
inline constexpr int max_command_depth = 5000;

// A stack of released records of one size waiting for reuse.
struct object_cache {
  void **cells = nullptr;
  int capacity = 0;
  int count = 0;
};

// Released word_desc records and word_list cells.
extern object_cache wdcache;
extern object_cache wlcache;

// One word as the lexer read it. Allocation goes through wdcache.
struct word_desc {
  std::string text;
  int flags = 0;

  static void *operator new(std::size_t size);
  static void operator delete(void *p) noexcept;
};

// One cell of a list of words. Allocation goes through wlcache; the destructor walks the
// list iteratively.
struct word_list {
  std::unique_ptr<word_list> next;
  std::unique_ptr<word_desc> word;

  word_list() = default;
  word_list(const word_list &) = delete;
  word_list &operator=(const word_list &) = delete;
  ~word_list();

  static void *operator new(std::size_t size);
  static void operator delete(void *p) noexcept;
};

// Command kinds.
inline constexpr int CK_FOR = 0;
inline constexpr int CK_CASE = 1;
inline constexpr int CK_WHILE = 2;
inline constexpr int CK_IF = 3;
inline constexpr int CK_SIMPLE = 4;
inline constexpr int CK_SELECT = 5;
inline constexpr int CK_CONNECTION = 6;
inline constexpr int CK_FUNCTION_DEF = 7;
inline constexpr int CK_UNTIL = 8;
inline constexpr int CK_GROUP = 9;
inline constexpr int CK_ARITH = 10;
inline constexpr int CK_COND = 11;
inline constexpr int CK_ARITH_FOR = 12;
inline constexpr int CK_SUBSHELL = 13;
inline constexpr int CK_COPROC = 14;

// Command flags.
inline constexpr int CF_WANT_SUBSHELL = 0x1;
inline constexpr int CF_FORCE_SUBSHELL = 0x2;
inline constexpr int CF_INVERT_STATUS = 0x4;
inline constexpr int CF_IGNORE_ERREXIT = 0x8;
inline constexpr int CF_NO_FUNCTIONS = 0x10;
inline constexpr int CF_NO_EXPANSION = 0x20;
inline constexpr int CF_NO_FORK = 0x40;
inline constexpr int CF_TIME_PIPELINE = 0x80;
inline constexpr int CF_TIME_POSIX = 0x100;
inline constexpr int CF_ASYNC = 0x200;
inline constexpr int CF_STDIN_NULL = 0x400;
inline constexpr int CF_COMMAND_BUILTIN = 0x800;
inline constexpr int CF_COPROC_SUBSHELL = 0x1000;
inline constexpr int CF_LASTPIPE = 0x2000;

// Case clause flags.
inline constexpr int PF_FALLTHROUGH = 0x1;
inline constexpr int PF_TEST_NEXT = 0x2;

// [[ ]] expression node kinds.
inline constexpr int CN_AND = 1;
inline constexpr int CN_OR = 2;
inline constexpr int CN_UNARY = 3;
inline constexpr int CN_BINARY = 4;
inline constexpr int CN_TERM = 5;
inline constexpr int CN_EXPR = 6;

// Redirection flags.
inline constexpr int RF_VARNAME = 0x1;

// Redirection instructions.
inline constexpr int RI_OUTPUT = 0;
inline constexpr int RI_INPUT = 1;
inline constexpr int RI_INPUT_NULL = 2;
inline constexpr int RI_APPEND = 3;
inline constexpr int RI_HEREDOC = 4;
inline constexpr int RI_HERESTRING = 5;
inline constexpr int RI_DUP_INPUT = 6;
inline constexpr int RI_DUP_OUTPUT = 7;
inline constexpr int RI_HEREDOC_STRIP = 8;
inline constexpr int RI_CLOSE = 9;
inline constexpr int RI_ERR_AND_OUT = 10;
inline constexpr int RI_INPUT_OUTPUT = 11;
inline constexpr int RI_OUTPUT_FORCE = 12;
inline constexpr int RI_DUP_INPUT_WORD = 13;
inline constexpr int RI_DUP_OUTPUT_WORD = 14;
inline constexpr int RI_MOVE_INPUT = 15;
inline constexpr int RI_MOVE_OUTPUT = 16;
inline constexpr int RI_MOVE_INPUT_WORD = 17;
inline constexpr int RI_MOVE_OUTPUT_WORD = 18;
inline constexpr int RI_APPEND_ERR_AND_OUT = 19;

struct command;
struct redirect;
struct pattern_list;
struct cond_node;

// Either a descriptor number or a word; the instruction and the flags of the redirection decide
// which one is meant. The word, when there is one, is owned.
struct redirect_operand {
  int dest = 0;
  std::unique_ptr<word_desc> filename;

  redirect_operand() = default;
  redirect_operand(int number) : dest(number) {}
  redirect_operand(std::unique_ptr<word_desc> word) : filename(std::move(word)) {}
};

// One redirection; a chain in source order through next, released iteratively.
struct redirect {
  std::unique_ptr<redirect> next;
  redirect_operand source;
  int redir_flags = 0;
  int open_flags = 0;
  int instruction = 0;
  redirect_operand target;
  std::optional<std::string> heredoc_delimiter;

  redirect() = default;
  redirect(const redirect &) = delete;
  redirect &operator=(const redirect &) = delete;
  ~redirect();
};

// for and select.
struct for_record {
  int flags = 0;
  int line = 0;
  std::unique_ptr<word_desc> name;
  std::unique_ptr<word_list> words;
  std::unique_ptr<command> action;

  static void *operator new(std::size_t size) { return record_cache<for_record>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<for_record>::give(p); }
};

// One case clause; clauses are chained through next and released iteratively.
struct pattern_list {
  std::unique_ptr<pattern_list> next;
  std::unique_ptr<word_list> patterns;
  std::unique_ptr<command> action;
  int flags = 0;

  pattern_list() = default;
  pattern_list(const pattern_list &) = delete;
  pattern_list &operator=(const pattern_list &) = delete;
  ~pattern_list();
};

struct case_record {
  int flags = 0;
  int line = 0;
  std::unique_ptr<word_desc> subject;
  std::unique_ptr<pattern_list> clauses;
};

// while and until.
struct while_record {
  int flags = 0;
  std::unique_ptr<command> test;
  std::unique_ptr<command> action;

  static void *operator new(std::size_t size) { return record_cache<while_record>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<while_record>::give(p); }
};

struct if_record {
  int flags = 0;
  std::unique_ptr<command> test;
  std::unique_ptr<command> then_part;
  std::unique_ptr<command> else_part;

  static void *operator new(std::size_t size) { return record_cache<if_record>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<if_record>::give(p); }
};

struct simple_record {
  int flags = 0;
  int line = 0;
  std::unique_ptr<word_list> words;
  std::unique_ptr<redirect> redirects;

  static void *operator new(std::size_t size) { return record_cache<simple_record>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<simple_record>::give(p); }
};

// connector holds the token number: '&', ';', '|', or those of && and ||.
struct connection {
  int flags = 0;
  std::unique_ptr<command> first;
  std::unique_ptr<command> second;
  int connector = 0;

  static void *operator new(std::size_t size) { return record_cache<connection>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<connection>::give(p); }
};

struct function_def {
  int flags = 0;
  int line = 0;
  std::unique_ptr<word_desc> name;
  std::unique_ptr<command> body;
  std::optional<std::string> defining_file;
};

struct group_record {
  int flags = 0;
  std::unique_ptr<command> body;

  static void *operator new(std::size_t size) { return record_cache<group_record>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<group_record>::give(p); }
};

struct arith_record {
  int flags = 0;
  int line = 0;
  std::unique_ptr<word_list> expression;
};

// One node of a [[ ]] expression; the destructor releases deep trees without recursing.
struct cond_node {
  int flags = 0;
  int line = 0;
  int kind = 0;
  std::unique_ptr<word_desc> op;
  std::unique_ptr<cond_node> left;
  std::unique_ptr<cond_node> right;

  cond_node() = default;
  cond_node(const cond_node &) = delete;
  cond_node &operator=(const cond_node &) = delete;
  ~cond_node();
};

struct arith_for_record {
  int flags = 0;
  int line = 0;
  std::unique_ptr<word_list> init;
  std::unique_ptr<word_list> test;
  std::unique_ptr<word_list> step;
  std::unique_ptr<command> action;
};

struct subshell_record {
  int flags = 0;
  std::unique_ptr<command> body;
};

struct coproc_record {
  int flags = 0;
  std::string name;
  std::unique_ptr<command> body;
};

// The kind record of a command; kind says which member is in use (For also serves CK_SELECT,
// While also CK_UNTIL). The command owns it.
union command_value {
  for_record *For;
  case_record *Case;
  while_record *While;
  if_record *If;
  simple_record *Simple;
  connection *Connection;
  function_def *Function_def;
  group_record *Group;
  arith_record *Arith;
  cond_node *Cond;
  arith_for_record *ArithFor;
  subshell_record *Subshell;
  coproc_record *Coproc;
};

// One node of the command tree. The destructor releases the kind record and every subtree
// without recursing, so that trees of any depth can be released.
struct command {
  int kind = 0;
  int flags = 0;
  int line = 0;
  std::unique_ptr<redirect> redirects;
  command_value value{};

  command() = default;
  command(const command &) = delete;
  command &operator=(const command &) = delete;
  ~command();

  static void *operator new(std::size_t size) { return record_cache<command>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<command>::give(p); }
};
