// Timing: the `time` reserved word, which runs a pipeline and reports the real time it took and
// the user and system CPU time the shell and its children used meanwhile, as TIMEFORMAT says.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>

#include "error.h"
#include "execute_cmd.h"
#include "lib/sh/timeval.h"
#include "shell.h"
#include "variables.h"

namespace {

// time -p, whatever TIMEFORMAT says.
constexpr const char *posix_time_format = "real %2R\nuser %2U\nsys %2S";
// `time` alone in POSIX mode without TIMEFORMAT: the CPU times since the shell started.
constexpr const char *posix_null_time_format = "user\t%2lU\nsys\t%2lS";
// Without TIMEFORMAT.
constexpr const char *default_time_format = "\nreal\t%3lR\nuser\t%3lU\nsys\t%3lS";

// The divisors that pick the first, second and third digit of the milliseconds.
constexpr int precs[] = {0, 100, 10, 1};

// Appends one time value: [minutes "m"] seconds ["." precision digits] ["s" in the long form].
// The fraction is cut, not rounded. Returns the length of the text appended.
int mkfmt(std::string &buf, int prec, bool long_form, std::time_t secs, int ms) {
  std::size_t start = buf.size();
  if (long_form) {
    buf += std::to_string(secs / 60);
    buf += 'm';
    secs %= 60;
  }
  buf += std::to_string(secs);
  if (prec > 0) {
    buf += '.';
    for (int i = 1; i <= prec; i++) {
      buf += static_cast<char>('0' + ms / precs[i]);
      ms %= precs[i];
    }
  }
  if (long_form)
    buf += 's';
  return static_cast<int>(buf.size() - start);
}

// Real time is measured on the monotonic clock, so that the clock being set while a command
// runs cannot distort it; times since the shell started need the wall clock.
struct timeval clock_now(bool wall) {
  struct timespec ts;
  clock_gettime(wall ? CLOCK_REALTIME : CLOCK_MONOTONIC, &ts);
  struct timeval tv;
  tv.tv_sec = ts.tv_sec;
  tv.tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
  return tv;
}

// Puts a node's flags back when it goes out of scope, also when a jump leaves the timed command.
class [[nodiscard]] flags_restorer {
public:
  explicit flags_restorer(command *c) noexcept : c_(c), flags_(c->flags) {}
  ~flags_restorer() { c_->flags = flags_; }
  flags_restorer(const flags_restorer &) = delete;
  flags_restorer &operator=(const flags_restorer &) = delete;

private:
  command *c_;
  int flags_;
};

} // namespace

void print_formatted_time(std::FILE *fp, std::string_view format, std::time_t rs, int rms,
                          std::time_t us, int ums, std::time_t ss, int sms, int cpu) {
  std::string out;
  out.reserve(format.size() + 64);
  std::size_t n = format.size();
  for (std::size_t i = 0; i < n; i++) {
    if (format[i] != '%' || i + 1 == n) {
      out += format[i];
      continue;
    }
    std::size_t conversion = i++;
    char c = format[i];
    if (c == '%') {
      out += '%';
      continue;
    }
    if (c == 'P') {
      mkfmt(out, 2, false, cpu / 100, (cpu % 100) * 10);
      continue;
    }
    int prec = 3;
    bool long_form = false;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      prec = c - '0';
      if (prec > 3)
        prec = 3;
      c = ++i < n ? format[i] : '\0';
    }
    if (c == 'l') {
      long_form = true;
      c = ++i < n ? format[i] : '\0';
    }
    // A conversion cut short by the end of the format is copied as it stands, as a lone '%'
    // at the end is.
    if (i >= n) {
      out.append(format.substr(conversion));
      break;
    }
    if (c == 'R' || c == 'E')
      mkfmt(out, prec, long_form, rs, rms);
    else if (c == 'U')
      mkfmt(out, prec, long_form, us, ums);
    else if (c == 'S')
      mkfmt(out, prec, long_form, ss, sms);
    else {
      internal_error("TIMEFORMAT: `%c': invalid format character", c);
      return;
    }
  }
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), fp);
  std::fflush(fp);
}

int time_command(command *c, int asynchronous, int pipe_in, int pipe_out, fd_bitmap *fds_to_close) {
  bool posix_time = (c->flags & CF_TIME_POSIX) != 0;
  bool null_command =
      c->kind == CK_SIMPLE && !c->value.Simple->words && !c->value.Simple->redirects;
  // In POSIX mode `time` alone reports the times since the shell started.
  bool since_startup = posixly_correct && null_command;

  struct timeval real_before = clock_now(since_startup);
  struct rusage self_before {
  }, kids_before{};
  if (since_startup) {
    real_before.tv_sec = shell_start_time;
    real_before.tv_usec = 0;
  } else {
    getrusage(RUSAGE_SELF, &self_before);
    getrusage(RUSAGE_CHILDREN, &kids_before);
  }

  int rv;
  {
    flags_restorer restore(c);
    c->flags &= ~(CF_TIME_PIPELINE | CF_TIME_POSIX);
    rv = execute_command_internal(c, asynchronous, pipe_in, pipe_out, fds_to_close);
  }

  struct timeval real_after = clock_now(since_startup);
  struct rusage self_after {
  }, kids_after{};
  getrusage(RUSAGE_SELF, &self_after);
  getrusage(RUSAGE_CHILDREN, &kids_after);

  struct timeval real, d1, d2, user, sys;
  difftimeval(real, real_before, real_after);
  addtimeval(user, difftimeval(d1, self_before.ru_utime, self_after.ru_utime),
             difftimeval(d2, kids_before.ru_utime, kids_after.ru_utime));
  addtimeval(sys, difftimeval(d1, self_before.ru_stime, self_after.ru_stime),
             difftimeval(d2, kids_before.ru_stime, kids_after.ru_stime));

  std::time_t rs, us, ss;
  int rms, ums, sms;
  timeval_to_secs(real, &rs, &rms);
  timeval_to_secs(user, &us, &ums);
  timeval_to_secs(sys, &ss, &sms);
  int cpu = timeval_to_cpu(real, user, sys);

  std::string format;
  if (posix_time)
    format = posix_time_format;
  else if (const std::string *tf = get_string_value("TIMEFORMAT"))
    format = *tf;
  else
    format = since_startup ? posix_null_time_format : default_time_format;

  if (!format.empty())
    print_formatted_time(stderr, format, rs, rms, us, ums, ss, sms, cpu);
  return rv;
}
