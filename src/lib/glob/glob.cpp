// Filename globbing: reading directories level by level, the dot-file rules, dequoting of
// literal components and the "**" walk.
#include "lib/glob/glob.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "lib/glob/byte_sort.h"
#include "lib/glob/gmisc.h"
#include "lib/glob/strmatch.h"
#include "lib/glob/xmbsrtowcs.h"
#include "lib/sh/fnxform.h"
#include "lib/sh/makepath.h"
#include "lib/sh/mbutil.h"
#include "quit.h"
#include "shlocale.h"
#include "sig.h"
#include "subst.h"
#include "trap.h"

int noglob_dot_filenames = 1;
int glob_ignore_case = 0;
string_vector glob_error_return;

namespace {

// Nested extended groups are looked into this deep by the dot-file test; a deeper pattern
// keeps the name and leaves the decision to the matcher.
constexpr int max_skipname_depth = 64;

// Every directory level of a pattern with glob characters nests one call; a pattern of more
// levels than this (far deeper than any real tree) is refused as matching nothing, so that
// the nesting cannot run the stack out.
constexpr int max_glob_levels = 512;
int glob_levels = 0;

class [[nodiscard]] level_guard {
public:
  level_guard() noexcept { glob_levels++; }
  ~level_guard() { glob_levels--; }
  level_guard(const level_guard &) = delete;
  level_guard &operator=(const level_guard &) = delete;
  bool too_deep() const noexcept { return glob_levels > max_glob_levels; }
};

constexpr std::size_t conversion_failed = static_cast<std::size_t>(-1);

glob_result error_result() { return glob_result(&glob_error_return); }

glob_result make_result(string_vector names) {
  return glob_result(new string_vector(std::move(names)));
}

// The vector of the last result released with room for many names, kept so that a glob over a
// large directory in a loop neither grows a vector name by name again nor has the allocator
// hand the room back to the system and fault it in again every round.
string_vector *kept_result = nullptr;
// Results with room for more names than this are freed as usual.
constexpr std::size_t max_kept_names = 65536;
// Nor is a vector kept for a few names: that costs nothing to make.
constexpr std::size_t min_kept_names = 256;

// An empty result, in the kept vector when there is one.
glob_result reused_result() {
  if (string_vector *v = std::exchange(kept_result, nullptr))
    return glob_result(v);
  return glob_result(new string_vector);
}

template <class C> int internal_glob_pattern_p(std::basic_string_view<C> s) {
  bool open_bracket = false;
  for (std::size_t i = 0; i < s.size(); i++) {
    switch (s[i]) {
    case '*':
    case '?':
      return 1;
    case '[':
      open_bracket = true;
      break;
    case ']':
      if (open_bracket)
        return 1;
      break;
    case '+':
    case '@':
    case '!':
      if (i + 1 < s.size() && s[i + 1] == '(')
        return 1;
      break;
    case '\\':
      if (i + 1 == s.size())
        return 0;
      i++;
      break;
    default:
      break;
    }
  }
  return 0;
}

inline const char *patscan_of(const char *s, const char *e, int delim) {
  return glob_patscan(s, e, delim);
}
inline const wchar_t *patscan_of(const wchar_t *s, const wchar_t *e, int delim) {
  return glob_patscan_wc(s, e, delim);
}

bool multibyte_text(std::string_view a, std::string_view b) {
  return locale_mb_cur_max > 1 && (mbsmbchar(a) != nullptr || mbsmbchar(b) != nullptr);
}

template <class C> bool dot_or_dotdot(std::basic_string_view<C> name) {
  return (name.size() == 1 && name[0] == '.') ||
         (name.size() == 2 && name[0] == '.' && name[1] == '.');
}

template <class C> bool begins_with_dot(std::basic_string_view<C> pat) {
  return (!pat.empty() && pat[0] == '.') || (pat.size() > 1 && pat[0] == '\\' && pat[1] == '.');
}

// The plain dot-file test for a pattern that does or does not begin with a dot: true when the
// name is to be passed over.
template <class C> bool dot_name_skipped(bool pattern_dot, std::basic_string_view<C> dname) {
  if (pattern_dot)
    return false;
  if (!noglob_dot_filenames)
    return dot_or_dotdot(dname);
  return !dname.empty() && dname[0] == '.';
}

template <class C> bool chkname(std::basic_string_view<C> pat, std::basic_string_view<C> dname) {
  return dot_name_skipped(begins_with_dot(pat), dname);
}

// Tests each alternative of the extended group that begins `pat`: true when the name is to be
// passed over.
template <class C, class AltTest>
bool extglob_skipname(std::basic_string_view<C> pat, AltTest &&alt_test) {
  const C *b = pat.data();
  const C *e = b + pat.size();
  const C *close = patscan_of(b + 2, e, 0);
  if (close == nullptr)
    return false;
  const C *first_end = patscan_of(b + 2, e, '|');
  if (close == e && first_end == close)
    return alt_test(std::basic_string_view<C>(b + 2, close - 1 - (b + 2)));
  for (const C *psub = b + 2; psub < close;) {
    const C *pnext = patscan_of(psub, e, '|');
    if (pnext == nullptr || pnext > close)
      break;
    if (!alt_test(std::basic_string_view<C>(psub, pnext - 1 - psub)))
      return false;
    psub = pnext;
  }
  return e - close <= 1;
}

bool wchkname(std::wstring_view pat, std::wstring_view dname) {
  if (extglob_pattern_p(pat))
    return extglob_skipname(pat, [&](std::wstring_view alt) { return chkname(alt, dname); });
  return chkname(pat, dname);
}

bool skipname(std::string_view pat, std::string_view dname, int depth);

// The dot-file test on wide forms when either text holds a multibyte character.
bool mbskipname(std::string_view pat, std::string_view dname, int depth) {
  if (multibyte_text(pat, dname)) {
    std::wstring wpat, wname;
    if (xdupmbstowcs(&wpat, nullptr, pat) != conversion_failed &&
        xdupmbstowcs(&wname, nullptr, dname) != conversion_failed)
      return wchkname(wpat, wname);
  }
  return skipname(pat, dname, depth);
}

bool skipname(std::string_view pat, std::string_view dname, int depth) {
  if (depth > max_skipname_depth)
    return false;
  if (extglob_pattern_p(pat))
    return extglob_skipname(
        pat, [&](std::string_view alt) { return mbskipname(alt, dname, depth + 1); });
  return chkname(pat, dname);
}

void udequote_pathname(std::string &s) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && ++i == s.size())
      break;
    s[j++] = s[i];
  }
  s.resize(j);
}

// Dequoting in wide form keeps a backslash byte that is part of a multibyte character.
void wdequote_pathname(std::string &s) {
  std::wstring ws;
  if (xdupmbstowcs(&ws, nullptr, s) == conversion_failed) {
    udequote_pathname(s);
    return;
  }
  std::size_t j = 0;
  for (std::size_t i = 0; i < ws.size(); i++) {
    if (ws[i] == L'\\' && ++i == ws.size())
      break;
    ws[j++] = ws[i];
  }
  ws.resize(j);
  const wchar_t *src = ws.c_str();
  std::mbstate_t state{};
  std::size_t n = std::wcsrtombs(nullptr, &src, 0, &state);
  if (n == conversion_failed) {
    udequote_pathname(s);
    return;
  }
  std::string out(n, '\0');
  src = ws.c_str();
  state = std::mbstate_t{};
  std::wcsrtombs(out.data(), &src, n + 1, &state);
  s = std::move(out);
}

void dequote_pathname(std::string &s) {
  if (s.find('\\') == std::string::npos)
    return;
  if (locale_mb_cur_max > 1)
    wdequote_pathname(s);
  else
    udequote_pathname(s);
}

// 0 when the path names a directory; under GLOBF_ALLDIRS a symbolic link is not followed, so
// that the "**" walk never descends through one.
int glob_testdir(const std::string &dir, int flags) {
  struct stat finfo;
  int r = (flags & GLOBF_ALLDIRS) ? lstat(dir.c_str(), &finfo) : stat(dir.c_str(), &finfo);
  return (r == 0 && S_ISDIR(finfo.st_mode)) ? 0 : -1;
}

bool is_directory(const std::string &path) {
  struct stat finfo;
  return stat(path.c_str(), &finfo) == 0 && S_ISDIR(finfo.st_mode);
}

// glob_testdir's answer for a directory entry. The "**" walk does not follow links, so the
// type the entry reports, when it reports one, answers without a call to lstat.
bool entry_is_directory(const struct dirent *dp, const std::string &path, int flags) {
#ifdef _DIRENT_HAVE_D_TYPE
  if ((flags & GLOBF_ALLDIRS) && !(flags & GLOBF_DIRS_ONLY) && dp->d_type != DT_UNKNOWN)
    return dp->d_type == DT_DIR;
#endif
  return glob_testdir(path, flags) == 0;
}

// The names below one directory of the "**" walk; none when it cannot be read.
string_vector finddirs(const std::string &pat, const std::string &sdir, int flags) {
  glob_result r = glob_vector(pat, sdir, flags);
  if (!r || glob_failed(r))
    return {};
  return std::move(*r);
}

bool walk_stopped() { return interrupt_state || terminating_signal || signal_is_pending(SIGINT); }

#if defined(__linux__) && defined(__GLIBC__)
// A directory's entries read straight from the kernel into a buffer of the size the C library's
// stream uses, and handed out from it without the stream's lock and bookkeeping: a glob over a
// large directory spends a good part of its own time per entry there.
class directory_reader {
public:
  explicit directory_reader(const char *path)
      : fd_(open(path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      buffer_.reset(kept_buffer_ ? std::exchange(kept_buffer_, nullptr) : new char[buffer_size]);
  }
  ~directory_reader() {
    close_now();
    if (buffer_ && kept_buffer_ == nullptr)
      kept_buffer_ = buffer_.release();
  }
  directory_reader(const directory_reader &) = delete;
  directory_reader &operator=(const directory_reader &) = delete;

  bool is_open() const noexcept { return fd_ >= 0; }
  // The next entry; null at the end or on a read error, as with readdir.
  const struct dirent *next() noexcept {
    if (at_ >= filled_) {
      ssize_t n = getdents64(fd_, buffer_.get(), buffer_size);
      if (n <= 0)
        return nullptr;
      filled_ = static_cast<std::size_t>(n);
      at_ = 0;
    }
    const auto *entry = reinterpret_cast<const struct dirent *>(buffer_.get() + at_);
    at_ += entry->d_reclen;
    return entry;
  }
  void close_now() noexcept {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

private:
  static constexpr std::size_t buffer_size = 32768;
  // The kernel's records are laid out as the C library's entries.
  static_assert(sizeof(struct dirent) == sizeof(struct dirent64) &&
                offsetof(struct dirent, d_name) == offsetof(struct dirent64, d_name) &&
                offsetof(struct dirent, d_reclen) == offsetof(struct dirent64, d_reclen) &&
                offsetof(struct dirent, d_type) == offsetof(struct dirent64, d_type));
  // The buffer of the last reader, kept for the next one: a block this large asked of the
  // allocator in every glob would have it sort all its small free blocks each time.
  static inline char *kept_buffer_ = nullptr;
  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};
#else
class directory_reader {
public:
  explicit directory_reader(const char *path) : d_(opendir(path)) {}
  ~directory_reader() { close_now(); }
  directory_reader(const directory_reader &) = delete;
  directory_reader &operator=(const directory_reader &) = delete;

  bool is_open() const noexcept { return d_ != nullptr; }
  const struct dirent *next() noexcept { return readdir(d_); }
  void close_now() noexcept {
    if (d_ != nullptr)
      closedir(d_);
    d_ = nullptr;
  }

private:
  DIR *d_;
};
#endif

// What goes in front of each name of a directory: the directory and a "/" when it does not
// end in one; nothing for the empty directory.
std::string dir_prefix(std::string_view dir) {
  std::string prefix(dir);
  if (!prefix.empty() && prefix.back() != '/')
    prefix += '/';
  return prefix;
}

// Appends a "/" to each name that is a directory, under GLOBF_MARKDIRS.
void mark_directories(string_vector &names, int flags) {
  if (flags & GLOBF_MARKDIRS)
    for (std::string &name : names)
      if (is_directory(name))
        name += '/';
}

std::string prefixed(const std::string &prefix, std::string_view name) {
  std::string path(prefix.size() + name.size(), '\0');
  std::memcpy(path.data(), prefix.data(), prefix.size());
  std::memcpy(path.data() + prefix.size(), name.data(), name.size());
  return path;
}

// The names of one directory gathered for a sorted result: their bytes one after another and
// where each ends, so that they are sorted before any path is made, and the paths are then
// made in their final order, one after another in memory.
class name_table {
public:
  std::size_t size() const noexcept { return ends_.size(); }
  std::string_view operator[](std::size_t i) const noexcept {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_.data() + start, ends_[i] - start);
  }
  void add(std::string_view name) {
    text_.append(name);
    ends_.push_back(text_.size());
  }
  // Worth keeping for the next directory: room for many names, but not for a huge one.
  static bool worth_keeping(const name_table &t) noexcept {
    return t.text_.capacity() <= (std::size_t{1} << 20) && t.ends_.capacity() <= 65536;
  }
  void clear() noexcept {
    text_.clear();
    ends_.clear();
  }

private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

// The table of the last sorted read, kept for the next one for the same reasons as the result
// vector; made when first used.
name_table &kept_table() {
  static name_table table;
  return table;
}

// Acts on the signal that stopped a walk before its failure is handed back.
void glob_signal_check() {
  quit_check();
  run_pending_traps();
}

bool is_starstar(std::string_view s) { return s == "**"; }

} // namespace

void glob_result_deleter::operator()(string_vector *v) const noexcept {
  if (v == &glob_error_return)
    return;
  if (kept_result == nullptr && v->capacity() >= min_kept_names &&
      v->capacity() <= max_kept_names) {
    v->clear();
    kept_result = v;
    return;
  }
  delete v;
}

int glob_pattern_p(std::string_view string) {
  if (locale_mb_cur_max > 1 && mbsmbchar(string) != nullptr) {
    std::wstring ws;
    if (xdupmbstowcs(&ws, nullptr, string) != conversion_failed)
      return internal_glob_pattern_p(std::wstring_view(ws));
  }
  return internal_glob_pattern_p(string);
}

namespace {

// The names of one directory level, each with `prefix` in front, except the whole paths of a
// GLOBF_ALLDIRS walk: this is how the directory is put in front of the names without a second
// copy of each.
glob_result glob_names(std::string_view pat, std::string_view dir, int flags,
                       const std::string &prefix) {
  std::string pattern(pat);
  std::string directory(dir);

  // An empty pattern keeps a directory as it is: this is how "name/" keeps only directories.
  if (pattern.empty()) {
    if (glob_testdir(directory, 0) < 0)
      return error_result();
    return make_result(string_vector{prefix});
  }

  // A literal component costs one lstat and no directory read; a dangling link counts.
  if (!glob_pattern_p(pattern)) {
    if (glob_testdir(directory, 0) < 0)
      return error_result();
    dequote_pathname(pattern);
    std::string path = directory;
    if (path.empty() || path.back() != '/')
      path += '/';
    path += pattern;
    struct stat finfo;
    string_vector names;
    if (lstat(path.c_str(), &finfo) == 0)
      names.push_back(prefixed(prefix, pattern));
    return make_result(std::move(names));
  }

  directory_reader d(directory.c_str());
  if (!d.is_open())
    return error_result();

  int mflags = PAT_PATHNAME;
  if (noglob_dot_filenames)
    mflags |= PAT_PERIOD;
  if (glob_ignore_case)
    mflags |= PAT_CASEFOLD;
  if (extended_glob)
    mflags |= PAT_EXTENDED;
  const bool add_current = (flags & GLOBF_ALLDIRS) && (flags & GLOBF_ADDCURDIR);
  const bool multibyte = locale_mb_cur_max > 1;
  int mkflags = 0;
  if (flags & GLOBF_ALLDIRS)
    mkflags |= MKPATH_DROP_DOT_SLASH;
  if (flags & GLOBF_NULLDIR)
    mkflags |= MKPATH_IGNORE_DOT_DIR;

  // A pattern that does not begin with an extended group meets the dot-file test only through
  // its first characters, and the wide form of the test gives the same answer as the bytes.
  const bool group_first = extglob_pattern_p(pattern) != 0;
  const bool pattern_dot = begins_with_dot(std::string_view(pattern));
  // A "*" alone matches every name the dot-file test keeps, in either form of the matcher.
  const bool match_all = pattern == "*";
  repeated_matcher matcher(pattern.c_str(), mflags);

  const bool walks = (flags & (GLOBF_DIRS_ONLY | GLOBF_ALLDIRS)) != 0;
  // A signal stops the walk: it is looked for before the first entry, every so many entries
  // after it, and at the end.
  constexpr unsigned entries_between_checks = 32;
  unsigned until_check = 0;

  // The paths: in the order found and turned round at the end, the latest name first, unless
  // they are sorted. The vector is the one the last large result left, when there is one, so
  // that its room is there already.
  glob_result result = reused_result();
  string_vector &added = *result;
  // Names to be sorted are gathered in a table first.
  const bool sorted = (flags & GLOBF_BYTE_ORDER) && !walks;
  kept_lease<name_table> lease(kept_table(), name_table::worth_keeping);
  name_table &table = lease.get();
  for (;;) {
    if (until_check-- == 0) {
      if (walk_stopped())
        return glob_result();
      until_check = entries_between_checks - 1;
    }
    const struct dirent *dp = d.next();
    if (dp == nullptr) {
      if (walk_stopped())
        return glob_result();
      break;
    }
    if (dp->d_ino == 0)
      continue;
    std::string_view name(dp->d_name);
    if (group_first ? skipname(pattern, name, 0) || (multibyte && mbskipname(pattern, name, 0))
                    : dot_name_skipped(pattern_dot, name))
      continue;
    if (walks) {
      std::string subdir = sh_makepath(directory, name, mkflags);
      const bool isdir = entry_is_directory(dp, subdir, flags);
      if ((flags & GLOBF_DIRS_ONLY) && !isdir)
        continue;
      if (flags & GLOBF_ALLDIRS) {
        if (isdir) {
          string_vector below = finddirs(pattern, subdir, flags & ~GLOBF_ADDCURDIR);
          for (auto it = below.rbegin(); it != below.rend(); ++it)
            added.push_back(std::move(*it));
        }
        added.push_back(std::move(subdir));
        continue;
      }
    }
    if (match_all || matcher.match(fnx_fromfs(name)) == 0) {
      if (sorted)
        table.add(name);
      else
        added.push_back(prefixed(prefix, name));
    }
  }
  d.close_now();

  if (sorted) {
    if (table.size() > 0) {
      auto order = lease_sort_order();
      byte_order(table, order.get());
      added.reserve(table.size());
      for (const keyed_index &k : order.get())
        added.push_back(prefixed(prefix, table[k.index]));
    }
    return result;
  }

  if (add_current)
    added.push_back((flags & GLOBF_NULLDIR) ? std::string() : directory);
  std::reverse(added.begin(), added.end());
  return result;
}

} // namespace

glob_result glob_vector(std::string_view pat, std::string_view dir, int flags) {
  return glob_names(pat, dir, flags, std::string());
}

glob_result glob_filename(std::string_view pathname, int flags) {
  level_guard level;
  if (level.too_deep())
    return error_result();
  std::string directory_name;
  std::string filename;
  const std::string pattern(pathname);
  std::size_t slash;
  if (extended_glob) {
    const char *sep = glob_dirscan(pattern.c_str(), '/');
    slash = sep ? static_cast<std::size_t>(sep - pattern.c_str()) : std::string::npos;
  } else {
    slash = pattern.rfind('/');
  }
  if (slash == std::string::npos) {
    filename = pattern;
  } else {
    directory_name = pattern.substr(0, slash + 1);
    filename = pattern.substr(slash + 1);
  }
  const bool file_is_starstar = is_starstar(filename);

  if (!directory_name.empty() && glob_pattern_p(directory_name)) {
    int dflags = flags & ~(GLOBF_MARKDIRS | GLOBF_BYTE_ORDER);
    bool all_starstar = false;
    bool last_starstar = false;

    if ((flags & GLOBF_GLOBSTAR) && directory_name.compare(0, 3, "**/") == 0) {
      // Leading "**" components collapse into one, so that no tree is walked twice.
      std::size_t d = 0;
      std::size_t last = 0;
      while (directory_name.compare(d, 3, "**/") == 0) {
        last = d;
        d += 3;
        while (d < directory_name.size() && directory_name[d] == '/')
          d++;
      }
      all_starstar = d == directory_name.size();
      if (all_starstar)
        directory_name = "**/";
      else
        directory_name.erase(0, last);
      dflags |= GLOBF_ALLDIRS | GLOBF_ADDCURDIR;
    }
    if ((flags & GLOBF_GLOBSTAR) && !all_starstar && directory_name.size() >= 4 &&
        directory_name.compare(directory_name.size() - 4, 4, "/**/") == 0) {
      while (directory_name.size() >= 7 &&
             directory_name.compare(directory_name.size() - 7, 7, "/**/**/") == 0)
        directory_name.erase(directory_name.size() - 3);
      last_starstar = true;
    }
    // The file part walks the tree anyway.
    if (last_starstar && directory_name.size() > 4 && file_is_starstar)
      directory_name.erase(directory_name.size() - 3);

    std::string dir_pattern = directory_name;
    dir_pattern.pop_back();
    glob_result directories = glob_filename(dir_pattern, dflags);
    if (!directories) {
      glob_signal_check();
      return glob_result();
    }
    if (glob_failed(directories) || directories->empty())
      return error_result();

    if (all_starstar && file_is_starstar) {
      directories.reset();
      directory_name.clear();
    } else {
      string_vector result;
      for (const std::string &dname : *directories) {
        // The names of all the directories are sorted together at the end.
        int lflags = flags & ~(GLOBF_MARKDIRS | GLOBF_ALLDIRS | GLOBF_ADDCURDIR | GLOBF_BYTE_ORDER);
        if ((flags & GLOBF_GLOBSTAR) && file_is_starstar)
          lflags |= GLOBF_ALLDIRS | GLOBF_ADDCURDIR;
        std::string where = dname;
        if (where.empty() && !filename.empty()) {
          where = ".";
          lflags |= GLOBF_NULLDIR;
        }
        glob_result temp = glob_names(filename, where, lflags, dir_prefix(dname));
        if (!temp) {
          glob_signal_check();
          return glob_result();
        }
        if (glob_failed(temp))
          continue;
        bool last_directory = false;
        string_vector names;
        if (lflags & GLOBF_ALLDIRS) {
          names = std::move(*temp);
          if ((lflags & GLOBF_NULLDIR) && !(flags & GLOBF_NULLDIR) && !names.empty() &&
              names[0].empty()) {
            auto first = std::find_if(names.begin(), names.end(),
                                      [](const std::string &n) { return !n.empty(); });
            names.erase(names.begin(), first);
            last_directory = true;
          }
        } else {
          names = std::move(*temp);
          mark_directories(names, flags);
        }
        for (std::string &name : names)
          result.push_back(std::move(name));
        if (last_directory)
          break;
      }
      if (flags & GLOBF_BYTE_ORDER)
        sort_by_bytes(result);
      return make_result(std::move(result));
    }
  }

  // A pattern that ends in "/" names the directory part as written.
  if (filename.empty())
    return make_result(string_vector{directory_name});

  const bool no_directory = directory_name.empty();
  std::string dir = directory_name;
  dequote_pathname(dir);
  int lflags = flags & ~GLOBF_MARKDIRS;
  // A "/" added to a name can change its place, so marked names are sorted after marking.
  if (flags & GLOBF_MARKDIRS)
    lflags &= ~GLOBF_BYTE_ORDER;
  if (no_directory)
    lflags |= GLOBF_NULLDIR;
  if ((flags & GLOBF_GLOBSTAR) && file_is_starstar) {
    lflags |= GLOBF_ALLDIRS | GLOBF_ADDCURDIR;
    if (no_directory && !(flags & GLOBF_ALLDIRS))
      lflags &= ~GLOBF_ADDCURDIR;
  }
  glob_result temp =
      glob_names(filename, no_directory ? std::string_view(".") : dir, lflags, dir_prefix(dir));
  if (!temp || glob_failed(temp)) {
    glob_signal_check();
    return temp;
  }
  mark_directories(*temp, flags);
  // A walk's names are not sorted as they are read.
  const bool sorted_as_read =
      (lflags & GLOBF_BYTE_ORDER) && !(lflags & (GLOBF_DIRS_ONLY | GLOBF_ALLDIRS));
  if ((flags & GLOBF_BYTE_ORDER) && !sorted_as_read)
    sort_by_bytes(*temp);
  return temp;
}
