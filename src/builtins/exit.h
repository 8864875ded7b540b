// The exit and logout builtins, the logout file, and the name `exec -a` leaves for a script.
#pragma once

#include <optional>
#include <string>

struct word_list;

// The name given by `exec -a`; taken as $0 by a script run in place of the failed program.
extern std::optional<std::string> exec_argv0;
// shopt checkjobs: exit also warns about running jobs.
extern int check_jobs_at_exit;

int exit_builtin(word_list *list);
int logout_builtin(word_list *list);
// Leaves the shell; returns 1 only when it refused to (jobs are stopped or running).
int exit_or_logout(word_list *list);
// Runs "~/.yosk_logout" once, in a login shell outside a subshell.
void yosk_logout();
