// Test helpers: build command trees with the constructors, the way the parser would.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "list.h"
#include "make_cmd.h"

inline constexpr int tok_and_and = 288;
inline constexpr int tok_or_or = 289;

inline std::unique_ptr<word_list> words(std::initializer_list<const char *> texts) {
  std::unique_ptr<word_list> list;
  for (const char *t : texts)
    list = make_word_list(make_word(t), std::move(list));
  return list_reverse(std::move(list));
}

// A simple command from its words and an optional redirection chain, finished as the parser
// finishes one.
inline std::unique_ptr<command> simple(std::initializer_list<const char *> texts,
                                       std::unique_ptr<redirect> redirects = nullptr) {
  std::unique_ptr<command> c;
  for (const char *t : texts)
    c = make_simple_command(element{make_word(t), nullptr}, std::move(c));
  // One element per redirection, in source order, as the grammar hands them over.
  while (redirects) {
    auto rest = std::move(redirects->next);
    c = make_simple_command(element{nullptr, std::move(redirects)}, std::move(c));
    redirects = std::move(rest);
  }
  if (!c)
    c = make_bare_simple_command();
  return clean_simple_command(std::move(c));
}

inline std::unique_ptr<redirect> redir(redirect_operand source, int instruction,
                                       redirect_operand target, int flags = 0) {
  return make_redirection(std::move(source), instruction, std::move(target), flags);
}

inline std::unique_ptr<redirect> redir_to(int source, int instruction, const char *target) {
  return make_redirection(source, instruction, make_word(target), 0);
}

// A here-document as the lexer leaves it once its body has been read.
inline std::unique_ptr<redirect> heredoc(const char *delimiter_as_written, const char *delimiter,
                                         const char *body, int source = 0,
                                         int instruction = RI_HEREDOC) {
  auto r = make_redirection(source, instruction, make_word(delimiter_as_written), 0);
  r->target.filename->text = body;
  r->heredoc_delimiter = delimiter;
  return r;
}

inline std::unique_ptr<redirect> chain(std::unique_ptr<redirect> a, std::unique_ptr<redirect> b) {
  redirect *last = a.get();
  while (last->next)
    last = last->next.get();
  last->next = std::move(b);
  return a;
}

inline std::unique_ptr<command> seq(std::unique_ptr<command> a, std::unique_ptr<command> b) {
  return command_connect(std::move(a), std::move(b), ';');
}

inline std::unique_ptr<cond_node> term(const char *text) {
  return make_cond_node(CN_TERM, make_word(text), nullptr, nullptr);
}
