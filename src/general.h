// Small services used throughout the shell: number and name validation, assignment words,
// descriptor moving and pipes, file and path predicates, prompt path shortening, PATH lists,
// tilde-expansion glue, the group list, POSIX-mode switches and resource-limit text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

struct word_desc;

int legal_number(std::string_view string, std::intmax_t *result);
int all_digits(std::string_view string);
int legal_identifier(std::string_view name);
int check_identifier(const word_desc *word, int check_word);
int legal_alias_name(std::string_view name);
int assignment(std::string_view string, int flags);

int move_to_high_fd(int fd, int check_new, int maxfd);
int sh_openpipe(int fds[2]);
int sh_closepipe(int fds[2]);
int sh_unset_nodelay_mode(int fd);
int sh_validfd(int fd);
int fd_ispipe(int fd);
void check_dev_tty();
int check_binary_file(const char *sample, int length);

int same_file(const std::string &path1, const std::string &path2, struct stat *stp1,
              struct stat *stp2);
int file_exists(const std::string &path);
int file_isdir(const std::string &path);
int file_iswdir(const std::string &path);
int path_dot_or_dotdot(std::string_view path);
int absolute_pathname(std::string_view path);
int absolute_program(std::string_view name);
std::string_view base_pathname(std::string_view path);
std::string make_absolute(std::string_view name, std::optional<std::string_view> directory);
std::string full_pathname(std::string_view name);
std::string polite_directory_format(std::string_view path);
std::string &trim_pathname(std::string &path, int size);
std::optional<std::string> extract_colon_unit(std::string_view list, int *index);

inline constexpr int TM_PLAIN = 0;
inline constexpr int TM_ASSIGNMENT = 1;
inline constexpr int TM_ASSIGNMENT_VALUE = 2;

void tilde_initialize();
std::optional<std::string> yosk_special_tilde_expansions(std::string_view text);
std::string yosk_tilde_expand(std::string_view word, int tilde_mode);
std::string yosk_tilde_find_word(std::string_view word, int flags, int *length);

// The C library declares a function of this name; the shell's own takes its place.
extern "C" int group_member(gid_t gid) noexcept;
// The cached group ids in decimal, or null when there are none.
const std::vector<std::string> *get_group_list(int *count);
const gid_t *get_group_array(int *count);

void posix_initialize(int on);
rlim_t string_to_rlimtype(std::string_view string);
void print_rlimtype(rlim_t value, int newline);
