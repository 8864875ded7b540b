// Interim: do_redirections, for <, >, >>, >|, &> and n>&m with undo and nothing else, and
// stdin_redirects.
// Redirections: performing a command's redirection list, with undo records.
#include "redir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "error.h"
#include "subst.h"

std::unique_ptr<redirect> redirection_undo_list;
std::unique_ptr<redirect> exec_redirection_undo_list;

namespace {
void add_undo(int fd) {
  auto r = std::make_unique<redirect>();
  int saved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  if (saved < 0) {
    r->instruction = RI_CLOSE;
    r->source.dest = fd;
  } else {
    r->instruction = RI_MOVE_OUTPUT;
    r->source.dest = fd;
    r->target.dest = saved;
  }
  r->next = std::move(redirection_undo_list);
  redirection_undo_list = std::move(r);
}

int one(redirect *r, int flags) {
  int fd = r->source.dest;
  switch (r->instruction) {
  case RI_CLOSE:
    close(fd);
    return 0;
  case RI_MOVE_OUTPUT:
    dup2(r->target.dest, fd);
    close(r->target.dest);
    return 0;
  case RI_DUP_OUTPUT:
  case RI_DUP_INPUT:
    if (flags & RDF_UNDOABLE)
      add_undo(fd);
    if (dup2(r->target.dest, fd) < 0) {
      internal_error("%d: %s", r->target.dest, std::strerror(errno));
      return 1;
    }
    return 0;
  case RI_OUTPUT:
  case RI_OUTPUT_FORCE:
  case RI_APPEND:
  case RI_INPUT:
  case RI_ERR_AND_OUT: {
    std::string name = string_quote_removal(r->target.filename->text, 0);
    int nfd = open(name.c_str(), r->open_flags, 0666);
    if (nfd < 0) {
      internal_error("%s: %s", name.c_str(), std::strerror(errno));
      return 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2] = {fd, 2};
    for (int i = 0; i < (r->instruction == RI_ERR_AND_OUT ? 2 : 1); i++) {
      if (flags & RDF_UNDOABLE)
        add_undo(fds[i]);
      dup2(nfd, fds[i]);
    }
    close(nfd);
    return 0;
  }
  default:
    internal_error("this redirection is not supported yet");
    return 1;
  }
}
} // namespace

int do_redirections(redirect *list, int flags) {
  if (flags & RDF_UNDOABLE)
    redirection_undo_list.reset();
  for (redirect *r = list; r; r = r->next.get())
    if (int e = one(r, flags))
      return e;
  return 0;
}

int stdin_redirects(const redirect *list) {
  int n = 0;
  for (; list; list = list->next.get())
    if (list->instruction == RI_INPUT || list->instruction == RI_HEREDOC ||
        list->instruction == RI_HERESTRING || list->instruction == RI_HEREDOC_STRIP ||
        list->instruction == RI_INPUT_OUTPUT || list->instruction == RI_INPUT_NULL)
      n++;
  return n;
}
