// The cd and pwd builtins and the directory changing that the directory stack shares.
#pragma once

#include <optional>
#include <string>

// cd -e was given (meaningful only with -P).
extern int eflag;
// cd -@ was given.
extern int xattrflag;
// The open extended-attribute directory the shell is in, or -1.
extern int xattrfd;
// pwd prints the physical directory.
extern int verbatim_pwd;

// 1 after changing to newdir (physically with nolinks), 0 with errno set.
int change_to_directory(const std::string &newdir, int nolinks, int xattr);
// Sets OLDPWD and PWD after a change; 1 when one of them is readonly.
int bindpwd(int no_symlinks);
// Binds PWD; 1 when it is readonly.
int setpwd(const std::string &dirname);
// The current directory recomputed from the system, or none after a message naming caller.
std::optional<std::string> resetpwd(const char *caller);
// Enters the extended-attribute directory of dir: 0, or -1 with errno set.
int cdxattr(const std::string &dir, std::string *newname);
// Closes the extended-attribute directory descriptor.
void resetxattr();
