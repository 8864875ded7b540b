// Redirections: opening, duplicating, moving and closing the descriptors a command's redirection
// list asks for, with undo records for commands that run inside the shell, network names,
// {name} descriptors, and here-documents and here-strings.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command.h"

// How do_redirections performs a list.
inline constexpr int RDF_ACTIVE = 0x01;
inline constexpr int RDF_UNDOABLE = 0x02;
inline constexpr int RDF_CLOEXEC = 0x04;
inline constexpr int RDF_INTERNAL = 0x08;
// Markers in the flags word of undo records.
inline constexpr int RDF_SAVED_CLOEXEC_OFF = 0x20;
inline constexpr int RDF_SAVED_LOW = 0x40;

// Failures besides positive errno values.
inline constexpr int REDIR_ERR_AMBIGUOUS = -1;
inline constexpr int REDIR_ERR_NOCLOBBER = -2;
inline constexpr int REDIR_ERR_RESTRICTED = -3;
inline constexpr int REDIR_ERR_HEREDOC_TEMP = -4;
inline constexpr int REDIR_ERR_VARASSIGN = -5;

// The codes of the special file names.
inline constexpr int REDIR_SPECIAL_TCP = 5;
inline constexpr int REDIR_SPECIAL_UDP = 6;

// The records that put back every descriptor the last undoable do_redirections changed; the
// last redirection is undone first.
extern std::unique_ptr<redirect> redirection_undo_list;
// The records that must still run when `exec` throws redirection_undo_list away: closers of the
// saving descriptors, and restorers of the shell's own descriptors the user redirected.
extern std::unique_ptr<redirect> exec_redirection_undo_list;
// The errno of the last failure to make a here-document descriptor.
extern int heredoc_errno;

// Marks the expansion of a redirection word or here-document body for its lifetime, however it
// ends: variable lookups ignore the command's temporary environment meanwhile, and the
// word-splitting state is recomputed on the way in and out.
class [[nodiscard]] expanding_redir_scope {
public:
  expanding_redir_scope();
  ~expanding_redir_scope();
  expanding_redir_scope(const expanding_redir_scope &) = delete;
  expanding_redir_scope &operator=(const expanding_redir_scope &) = delete;
};

// Performs each record of list in order; the first failure is reported and its code returned.
// With RDF_UNDOABLE the current undo lists are disposed first.
int do_redirections(redirect *list, int flags);
// One record: 0, a positive errno or a REDIR_ERR_* code.
int do_redirection_internal(redirect *r, int flags);
// The target word expanded to exactly one string; none for no word or several.
std::optional<std::string> redirection_expand(const word_desc *word);
// 1 for the instructions whose target word is a file name to expand.
int expandable_redirection_filename(const redirect *r);
// The message for a record that failed with error.
void redirection_error(const redirect *r, int error);

// A descriptor, REDIR_ERR_NOCLOBBER, or -1 with errno.
int redir_open(const std::string &path, int flags, int mode, int ri);
int noclobber_open(const std::string &path, int flags, int mode, int ri);
// Which network name (/dev/tcp/HOST/PORT, /dev/udp/HOST/PORT) the path is, or -1.
int special_filename(std::string_view path);
int redir_special_open(int spec, const std::string &path, int flags, int mode, int ri);

// Records that fd, not open now, is to be closed again; 0.
int add_undo_close_redirect(int fd);
void add_exec_redirect(std::unique_ptr<redirect> r);

// Stores fd in the {name} variable of r: 0 or REDIR_ERR_VARASSIGN.
int redir_varassign(const redirect *r, int fd);
// The descriptor the {name} variable of r holds, or -1.
int redir_varvalue(const redirect *r);

// 1 when the instruction replaces standard input.
int stdin_redirection(int ri, int redirector);
// The number of records of list that replace standard input ({name} sources not counted).
int stdin_redirects(const redirect *list);

// A descriptor open for reading at the start of the body (expanded unless quoted), or -1 with
// errno.
int here_document_to_fd(const word_desc *redirectee, int ri);
// 0 or an errno value.
int write_here_document(int fd, const word_desc *redirectee);
int write_here_string(int fd, const word_desc *redirectee);
