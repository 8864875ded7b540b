// Redirections: performing a command's redirection list, the undo records that put the
// descriptors back, the {name} variables, network names and the failure messages.
#include "redir.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arrayfunc.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "input.h"
#include "lib/sh/fpurge.h"
#include "lib/sh/itos.h"
#include "lib/sh/netopen.h"
#include "make_cmd.h"
#include "print_cmd.h"
#include "quit.h"
#include "read_ahead.h"
#include "shell.h"
#include "stringlib.h"
#include "subst.h"
#include "variables.h"

#define _(s) gettext(s)

std::unique_ptr<redirect> redirection_undo_list;
std::unique_ptr<redirect> exec_redirection_undo_list;

namespace {
// Lookups differ while a redirection is expanded only by not seeing the temporary environment:
// without one, the word-splitting state is the same on both sides.
bool lookups_change() { return temporary_env && temporary_env->entry_count > 0; }
} // namespace

expanding_redir_scope::expanding_redir_scope() {
  expanding_redir = 1;
  if (lookups_change())
    sv_ifs("IFS");
}

expanding_redir_scope::~expanding_redir_scope() {
  expanding_redir = 0;
  if (!lookups_change())
    return;
  int saved = executing_builtin;
  executing_builtin = 1;
  sv_ifs("IFS");
  executing_builtin = saved;
}

namespace {

// The mode every file instruction opens with; the umask applies.
constexpr int redir_file_mode = 0666;

// The names that open network connections instead of files.
const alist_entry redir_special_filenames[] = {
    {"/dev/tcp/*/*", REDIR_SPECIAL_TCP},
    {"/dev/udp/*/*", REDIR_SPECIAL_UDP},
    {nullptr, -1},
};

// The text the latest redirection_expand gave, so that a failure is reported with the name that
// was used without expanding the word (and running its substitutions) a second time.
std::optional<std::string> last_redirection_name;

// The target word expanded with extra word flags for this expansion only: the text is kept in
// last_redirection_name until the next expansion; null for no word or several.
const std::string *expand_target(const word_desc *word, int extra_flags) {
  last_redirection_name.reset();
  if (word == nullptr)
    return nullptr;
  auto w = make_bare_word(word->text);
  w->flags = word->flags | extra_flags;
  if (posixly_correct)
    w->flags |= WF_NO_SPLIT;
  std::unique_ptr<word_list> list = make_word_list(std::move(w), nullptr);
  std::unique_ptr<word_list> result;
  {
    expanding_redir_scope scope;
    result = expand_words_no_vars(list.get());
  }
  if (!result || result->next)
    return nullptr;
  last_redirection_name = std::move(result->word->text);
  return &*last_redirection_name;
}

// The failures that set $? on their own report errno, or EINVAL when there is none.
int own_failure() {
  last_command_exit_value = 1;
  return errno ? errno : EINVAL;
}

// A {name} source gets its own descriptor of 10 or above; -1 (after the message) when there is
// none, with fd closed.
int dup_for_varname(int fd) {
  int n = fcntl(fd, F_DUPFD, 10);
  if (n < 0) {
    int e = errno;
    sys_error("%s", _("redirection error: cannot duplicate fd"));
    close(fd);
    errno = e;
  }
  return n;
}

// Before descriptor 1 or 2 is replaced its stream goes out to the old one, and whatever could
// not be written is dropped rather than reaching the new file.
void flush_standard_stream(int fd) {
  std::FILE *stream = fd == 1 ? stdout : fd == 2 ? stderr : nullptr;
  if (stream && fileno(stream) == fd) {
    std::fflush(stream);
    fpurge(stream);
  }
}

void check_script_input(int fd, bool async_exception) {
  if (!(async_exception && fd == 0 && (subshell_environment & SUBENV_ASYNC)))
    check_yosk_input(fd);
}

void set_cloexec(int fd, bool on) {
  int f = fcntl(fd, F_GETFD);
  if (f >= 0)
    fcntl(fd, F_SETFD, on ? (f | FD_CLOEXEC) : (f & ~FD_CLOEXEC));
}

std::unique_ptr<redirect> make_undo_record(int source, int target, int ri, int marks) {
  auto r = std::make_unique<redirect>();
  r->source.dest = source;
  r->target.dest = target;
  r->instruction = ri;
  r->open_flags = RDF_INTERNAL | marks;
  return r;
}

// A close-on-exec copy of fd at 10 or above (above fdbase), else at the lowest free number
// (low is then set); -1 with errno when none can be made, EBADF when fd is not open. Saving
// descriptors never survive an exec, so they are made close-on-exec in the same call.
int dup_saving(int fd, int fdbase, bool *low) {
  *low = false;
  int base = fdbase < 10 ? 10 : fdbase + 1;
  int new_fd = fcntl(fd, F_DUPFD_CLOEXEC, base);
  if (new_fd < 0 && errno != EBADF && base != 10)
    new_fd = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  if (new_fd < 0 && errno != EBADF) {
    new_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    *low = true;
  }
  return new_fd;
}

// The restorer and closer of fd, saved in new_fd, at the head of the undo list, and what must
// still run after `exec` on the exec list.
void record_undo(int fd, int ri, int new_fd, bool low) {
  // Below 3 the state is not kept: standard descriptors always come back open across exec.
  bool clexec = false;
  if (fd >= 3) {
    int fd_flags = fcntl(fd, F_GETFD);
    clexec = fd_flags > 0 && (fd_flags & FD_CLOEXEC);
  }

  auto closer = make_undo_record(new_fd, 0, RI_CLOSE, 0);
  int marks = low ? RDF_SAVED_LOW : 0;
  if (!clexec && fd >= 3 && (new_fd >= 10 || low))
    marks |= RDF_SAVED_CLOEXEC_OFF;
  auto restorer = make_undo_record(fd, new_fd, fd == 0 ? RI_DUP_INPUT : RI_DUP_OUTPUT, marks);
  closer->next = std::move(redirection_undo_list);
  restorer->next = std::move(closer);
  redirection_undo_list = std::move(restorer);

  add_exec_redirect(make_undo_record(new_fd, 0, RI_CLOSE, 0));
  // A descriptor of the shell's own that the user redirected comes back even after exec.
  if (fd >= 10 && ri != RI_CLOSE && clexec)
    add_exec_redirect(make_undo_record(fd, new_fd, RI_DUP_OUTPUT, 0));
}

// Saves fd for undo when it is open: 1 when saved, 0 when fd is not open, -1 (after the
// message) when no descriptor is left to save it in. Whether it is open is learnt from the
// duplication itself.
int save_if_open(int fd, int ri, int fdbase) {
  bool low;
  int new_fd = dup_saving(fd, fdbase, &low);
  if (new_fd < 0) {
    if (errno == EBADF)
      return 0;
    sys_error("%s", _("redirection error: cannot duplicate fd"));
    return -1;
  }
  record_undo(fd, ri, new_fd, low);
  return 1;
}

// The undo record for a descriptor about to be replaced: a saved copy when it is open, else a
// closer; 0 or -1.
int add_undo_for(int redirector, int ri, int fdbase) {
  int saved = save_if_open(redirector, ri, fdbase);
  if (saved == 0)
    return add_undo_close_redirect(redirector);
  return saved < 0 ? -1 : 0;
}

bool is_file_form(int ri) {
  switch (ri) {
  case RI_OUTPUT:
  case RI_INPUT:
  case RI_INPUT_NULL:
  case RI_APPEND:
  case RI_ERR_AND_OUT:
  case RI_INPUT_OUTPUT:
  case RI_OUTPUT_FORCE:
  case RI_APPEND_ERR_AND_OUT:
    return true;
  default:
    return false;
  }
}

bool is_word_form(int ri) {
  return ri == RI_DUP_INPUT_WORD || ri == RI_DUP_OUTPUT_WORD || ri == RI_MOVE_INPUT_WORD ||
         ri == RI_MOVE_OUTPUT_WORD;
}

// Puts the new descriptor fd in the place of the redirected one (a {name} source gets its own of
// 10 or above), with the undo record first; 0 or a failure code. The script's own input is moved
// out of the way, except descriptor 0 in an asynchronous child when async_stdin_ok is set.
int install_descriptor(redirect *r, int flags, int ri, int fd, int *redirector, bool async_stdin_ok,
                       bool copy_buffer) {
  bool varname = r->redir_flags & RF_VARNAME;
  if (varname) {
    *redirector = dup_for_varname(fd);
    if (*redirector < 0)
      return own_failure();
  }
  // A new descriptor that took the number of the redirected one found it closed.
  if ((flags & RDF_UNDOABLE) && !varname &&
      (fd == *redirector ? add_undo_close_redirect(fd) : add_undo_for(*redirector, ri, -1)) < 0) {
    close(fd);
    return own_failure();
  }
  check_script_input(*redirector, async_stdin_ok);
  flush_standard_stream(*redirector);
  if (varname) {
    if (redir_varassign(r, *redirector) < 0) {
      close(*redirector);
      close(fd);
      return REDIR_ERR_VARASSIGN;
    }
  } else if (fd != *redirector && dup2(fd, *redirector) < 0) {
    int e = errno;
    close(fd);
    return e;
  }
  if (copy_buffer)
    duplicate_buffered_stream(fd, *redirector);
  if ((flags & RDF_CLOEXEC) && *redirector > 2)
    set_cloexec(*redirector, true);
  return 0;
}

// The file forms: open the expanded name and move it onto the redirected descriptor.
int file_redirection(redirect *r, int flags, int ri, int redirector,
                     const std::string *given_name) {
  const std::string *name = given_name;
  if (!name) {
    int extra = (posixly_correct && !interactive_shell) ? WF_NO_GLOB : 0;
    name = expand_target(r->target.filename.get(), extra);
    if (!name)
      return REDIR_ERR_AMBIGUOUS;
  }

  if (restricted) {
    bool output = ri == RI_OUTPUT || ri == RI_INPUT_OUTPUT || ri == RI_ERR_AND_OUT ||
                  ri == RI_APPEND || ri == RI_APPEND_ERR_AND_OUT || ri == RI_OUTPUT_FORCE;
    // A two-way socket would let a restricted shell send data out, so the network names are
    // refused for input too.
    if (output || special_filename(*name) >= 0)
      return REDIR_ERR_RESTRICTED;
  }

  int fd = redir_open(*name, r->open_flags, redir_file_mode, ri);
  if (fd == REDIR_ERR_NOCLOBBER)
    return REDIR_ERR_NOCLOBBER;
  if (fd < 0)
    return errno;

  bool input = ri == RI_INPUT || ri == RI_INPUT_NULL || ri == RI_INPUT_OUTPUT;
  if (flags & RDF_ACTIVE) {
    int rc = install_descriptor(r, flags, ri, fd, &redirector, true,
                                ri == RI_INPUT || ri == RI_INPUT_OUTPUT);
    if (rc)
      return rc;
    read_ahead_opened(redirector, r->open_flags);
  }

  if (fd != redirector) {
    if (input)
      close_buffered_fd(fd);
    else
      close(fd);
  }

  if ((ri == RI_ERR_AND_OUT || ri == RI_APPEND_ERR_AND_OUT) && (flags & RDF_ACTIVE)) {
    if (flags & RDF_UNDOABLE)
      add_undo_for(2, ri, -1);
    flush_standard_stream(2);
    if (dup2(1, 2) < 0)
      return errno;
  }
  return 0;
}

int heredoc_redirection(redirect *r, int flags, int ri, int redirector) {
  if (r->target.filename == nullptr)
    return 0;
  int fd = here_document_to_fd(r->target.filename.get(), ri);
  if (fd < 0) {
    heredoc_errno = errno;
    return REDIR_ERR_HEREDOC_TEMP;
  }
  if (flags & RDF_ACTIVE) {
    int rc = install_descriptor(r, flags, ri, fd, &redirector, false, true);
    if (rc)
      return rc;
  }
  if (fd != redirector)
    close_buffered_fd(fd);
  return 0;
}

int dup_redirection(redirect *r, int flags, int ri, int redirector, int redir_fd) {
  bool varname = r->redir_flags & RF_VARNAME;
  if ((flags & RDF_ACTIVE) && varname) {
    redirector = fcntl(redir_fd, F_DUPFD, 10);
    if (redirector < 0) {
      sys_error("%s", _("redirection error: cannot duplicate fd"));
      return own_failure();
    }
  }
  if (!(flags & RDF_ACTIVE) || redir_fd == redirector)
    return 0;

  bool move = ri == RI_MOVE_INPUT || ri == RI_MOVE_OUTPUT;
  if ((flags & RDF_UNDOABLE) && !varname && add_undo_for(redirector, ri, redir_fd) < 0)
    return own_failure();
  // The move closes the descriptor it copies: that one is given back afterwards whenever it was
  // open, whatever the state of the descriptor it is moved to.
  if ((flags & RDF_UNDOABLE) && move && save_if_open(redir_fd, RI_CLOSE, -1) < 0)
    return own_failure();

  // The new descriptor's close-on-exec state, set by the duplication itself (dup2 leaves it
  // clear). A restored descriptor of 3 or above that was open across exec before the
  // redirection is so again; otherwise a descriptor above 2 copies a close-on-exec target, and
  // the shell's own descriptors restored from 0 or 1 and those asked for with RDF_CLOEXEC are
  // close-on-exec.
  bool reopened = (flags & RDF_INTERNAL) && (r->open_flags & RDF_SAVED_CLOEXEC_OFF) &&
                  redirector >= 3 && (redir_fd >= 10 || (r->open_flags & RDF_SAVED_LOW));
  bool cloexec = false;
  if (redirector > 2 && !reopened) {
    cloexec = (flags & RDF_CLOEXEC) || ((redir_fd == 0 || redir_fd == 1) && (flags & RDF_INTERNAL));
    if (!cloexec) {
      int target_flags = fcntl(redir_fd, F_GETFD);
      cloexec = target_flags > 0 && (target_flags & FD_CLOEXEC);
    }
  }

  check_script_input(redirector, true);
  if (varname) {
    if (redir_varassign(r, redirector) < 0) {
      close(redirector);
      return REDIR_ERR_VARASSIGN;
    }
    if (cloexec)
      set_cloexec(redirector, true);
  } else {
    flush_standard_stream(redirector);
    if ((cloexec ? dup3(redir_fd, redirector, O_CLOEXEC) : dup2(redir_fd, redirector)) < 0)
      return errno;
  }
  if (ri == RI_DUP_INPUT || ri == RI_MOVE_INPUT)
    duplicate_buffered_stream(redir_fd, redirector);

  if (move) {
    xtrace_fdchk(redir_fd);
    close(redir_fd);
    coproc_fdchk(redir_fd);
  }
  return 0;
}

int close_redirection(redirect *r, int flags, int redirector) {
  if (!(flags & RDF_ACTIVE))
    return 0;
  if (r->redir_flags & RF_VARNAME) {
    redirector = redir_varvalue(r);
    if (redirector < 0)
      return REDIR_ERR_AMBIGUOUS;
  }
  if ((flags & RDF_UNDOABLE) && save_if_open(redirector, RI_CLOSE, -1) < 0) {
    close(redirector);
    return own_failure();
  }
  coproc_fdchk(redirector);
  xtrace_fdchk(redirector);
  check_script_input(redirector, true);
  flush_standard_stream(redirector);
  if (close_buffered_fd(redirector) < 0 && (flags & RDF_INTERNAL) &&
      (errno == EIO || errno == ENOSPC))
    return own_failure();
  return 0;
}

} // namespace

// Which network name the path is, or -1. Both patterns start with "/dev/": other names are
// not matched against them.
int special_filename(std::string_view path) {
  // Only the two network prefixes can match: other names skip the pattern matcher.
  if (!path.starts_with("/dev/tcp/") && !path.starts_with("/dev/udp/"))
    return -1;
  return find_string_in_alist(path, redir_special_filenames, 1);
}

int do_redirections(redirect *list, int flags) {
  if (flags & RDF_UNDOABLE) {
    redirection_undo_list.reset();
    exec_redirection_undo_list.reset();
  }
  for (redirect *r = list; r; r = r->next.get()) {
    int error = do_redirection_internal(r, flags);
    if (error) {
      redirection_error(r, error);
      return error;
    }
  }
  return 0;
}

int do_redirection_internal(redirect *r, int flags) {
  read_ahead_redirection(r);
  int ri = r->instruction;
  int redirector = r->source.dest;
  int redir_fd = r->target.dest;
  if (r->open_flags & RDF_INTERNAL)
    flags |= RDF_INTERNAL;
  const std::string *file_name = nullptr;

  if (is_word_form(ri)) {
    const std::string *text = expand_target(r->target.filename.get(), 0);
    if (!text)
      return REDIR_ERR_AMBIGUOUS;
    if (*text == "-") {
      ri = RI_CLOSE;
      redir_fd = 0;
      r->open_flags = 0;
    } else if (all_digits(*text)) {
      std::intmax_t n;
      redir_fd = (legal_number(*text, &n) && n <= INT_MAX) ? static_cast<int>(n) : -1;
      ri = ri == RI_DUP_INPUT_WORD    ? RI_DUP_INPUT
           : ri == RI_DUP_OUTPUT_WORD ? RI_DUP_OUTPUT
           : ri == RI_MOVE_INPUT_WORD ? RI_MOVE_INPUT
                                      : RI_MOVE_OUTPUT;
      r->open_flags = 0;
    } else if (ri == RI_DUP_OUTPUT_WORD && redirector == 1 && !(r->redir_flags & RF_VARNAME)) {
      // ">&word" with a file name means "&>word"; the name is used as it was expanded here.
      ri = RI_ERR_AND_OUT;
      r->open_flags = O_WRONLY | O_CREAT | O_TRUNC;
      file_name = text;
    } else {
      return REDIR_ERR_AMBIGUOUS;
    }
  }

  if (is_file_form(ri))
    return file_redirection(r, flags, ri, redirector, file_name);
  switch (ri) {
  case RI_HEREDOC:
  case RI_HEREDOC_STRIP:
  case RI_HERESTRING:
    return heredoc_redirection(r, flags, ri, redirector);
  case RI_DUP_INPUT:
  case RI_DUP_OUTPUT:
  case RI_MOVE_INPUT:
  case RI_MOVE_OUTPUT:
    return dup_redirection(r, flags, ri, redirector, redir_fd);
  case RI_CLOSE:
    return close_redirection(r, flags, redirector);
  default:
    return 0;
  }
}

std::optional<std::string> redirection_expand(const word_desc *word) {
  const std::string *text = expand_target(word, 0);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

int expandable_redirection_filename(const redirect *r) {
  return is_file_form(r->instruction) || is_word_form(r->instruction);
}

void redirection_error(const redirect *r, int error) {
  std::string name;
  int ri = r->instruction;
  const word_desc *word = r->target.filename.get();
  if (r->redir_flags & RF_VARNAME) {
    name = r->source.filename ? r->source.filename->text : std::string();
  } else if (r->source.dest < 0) {
    name = _("file descriptor out of range");
  } else if (error == EBADF) {
    switch (ri) {
    case RI_DUP_INPUT:
    case RI_DUP_OUTPUT:
    case RI_MOVE_INPUT:
    case RI_MOVE_OUTPUT:
      name = itos(r->target.dest);
      break;
    case RI_DUP_INPUT_WORD:
      name = (r->source.dest == 0 && word) ? word->text : itos(r->source.dest);
      break;
    case RI_DUP_OUTPUT_WORD:
      name = (r->source.dest == 1 && word) ? word->text : itos(r->source.dest);
      break;
    default:
      name = itos(r->source.dest);
      break;
    }
  } else if (expandable_redirection_filename(r)) {
    // The name the failing expansion gave; the word is not expanded again for the message.
    if (last_redirection_name)
      name = *last_redirection_name;
    else if (word)
      name = word->text;
  } else if (r->target.dest < 0) {
    name = _("file descriptor out of range");
  } else {
    name = itos(r->target.dest);
  }

  switch (error) {
  case REDIR_ERR_AMBIGUOUS:
    internal_error(_("%s: ambiguous redirect"), name.c_str());
    break;
  case REDIR_ERR_NOCLOBBER:
    internal_error(_("%s: cannot overwrite existing file"), name.c_str());
    break;
  case REDIR_ERR_RESTRICTED:
    internal_error(_("%s: restricted: cannot redirect output"), name.c_str());
    break;
  case REDIR_ERR_HEREDOC_TEMP:
    internal_error(_("cannot create temp file for here-document: %s"),
                   std::strerror(heredoc_errno));
    break;
  case REDIR_ERR_VARASSIGN:
    internal_error(_("%s: cannot assign fd to variable"), name.c_str());
    break;
  default:
    internal_error("%s: %s", name.c_str(), std::strerror(error));
    break;
  }
}

int redir_open(const std::string &path, int flags, int mode, int ri) {
  int spec = special_filename(path);
  if (spec >= 0)
    return redir_special_open(spec, path, flags, mode, ri);
  if (noclobber && (ri == RI_OUTPUT || ri == RI_ERR_AND_OUT))
    return noclobber_open(path, flags, mode, ri);
  int fd;
  do {
    fd = open(path.c_str(), flags, mode);
    if (fd < 0 && errno == EINTR) {
      int e = errno;
      quit_check();
      errno = e;
    }
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int noclobber_open(const std::string &path, int flags, int mode, int) {
  struct stat finfo;
  int r = stat(path.c_str(), &finfo);
  if (r == 0 && S_ISREG(finfo.st_mode))
    return REDIR_ERR_NOCLOBBER;
  flags &= ~O_TRUNC;
  if (r != 0) {
    int fd = open(path.c_str(), flags | O_EXCL, mode);
    return (fd < 0 && errno == EEXIST) ? REDIR_ERR_NOCLOBBER : fd;
  }
  int fd = open(path.c_str(), flags, mode);
  if (fd < 0)
    return errno == EEXIST ? REDIR_ERR_NOCLOBBER : fd;
  struct stat finfo2;
  if (fstat(fd, &finfo2) == 0 && !S_ISREG(finfo2.st_mode) && !S_ISREG(finfo.st_mode) &&
      same_file(path, path, &finfo, &finfo2))
    return fd;
  close(fd);
  errno = EEXIST;
  return REDIR_ERR_NOCLOBBER;
}

int redir_special_open(int spec, const std::string &path, int, int, int) {
  switch (spec) {
  case REDIR_SPECIAL_TCP:
  case REDIR_SPECIAL_UDP:
    return netopen(path.c_str());
  default:
    return -1;
  }
}

int add_undo_close_redirect(int fd) {
  auto closer = make_undo_record(fd, 0, RI_CLOSE, 0);
  closer->next = std::move(redirection_undo_list);
  redirection_undo_list = std::move(closer);
  return 0;
}

void add_exec_redirect(std::unique_ptr<redirect> r) {
  r->next = std::move(exec_redirection_undo_list);
  exec_redirection_undo_list = std::move(r);
}

int redir_varassign(const redirect *r, int fd) {
  const std::string &name = r->source.filename->text;
  shell_variable *v = bind_var_to_int(name, fd);
  if (v == nullptr || readonly_p(v) || noassign_p(v))
    return REDIR_ERR_VARASSIGN;
  stupidly_hack_special_variables(name);
  return 0;
}

int redir_varvalue(const redirect *r) {
  const std::string &w = r->source.filename->text;
  shell_variable *v;
  bool subscripted = valid_array_reference(w);
  if (subscripted) {
    std::string_view sub;
    int len;
    v = array_variable_part(w, &sub, &len);
  } else {
    v = find_variable(w);
  }
  if (v == nullptr || invisible_p(v))
    return -1;
  std::optional<std::string> value;
  if (subscripted && (array_p(v) || assoc_p(v))) {
    int rtype;
    value = get_array_value(w, 0, &rtype, nullptr);
  } else if (const std::string *s = get_variable_value(v)) {
    value = *s;
  }
  std::intmax_t n;
  if (!value || value->empty() || !legal_number(*value, &n))
    return -1;
  return static_cast<int>(n);
}

int stdin_redirection(int ri, int redirector) {
  switch (ri) {
  case RI_INPUT:
  case RI_INPUT_OUTPUT:
  case RI_INPUT_NULL:
  case RI_HEREDOC:
  case RI_HEREDOC_STRIP:
  case RI_HERESTRING:
    return 1;
  case RI_DUP_INPUT:
  case RI_DUP_INPUT_WORD:
  case RI_CLOSE:
    return redirector == 0;
  default:
    return 0;
  }
}

int stdin_redirects(const redirect *list) {
  int n = 0;
  for (const redirect *r = list; r; r = r->next.get())
    if (!(r->redir_flags & RF_VARNAME))
      n += stdin_redirection(r->instruction, r->source.dest);
  return n;
}
