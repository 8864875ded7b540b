// Line buffering of the shell's own output streams.
#include "lib/sh/setlinebuf.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t LBUF_BUFSIZE = 1008;

// A stream's buffer must outlive every later write to it, so each stays for the life of the
// process; a stream that is set again gets its old buffer back instead of a new one.
struct static_buffer {
  std::FILE *stream = nullptr;
  char text[LBUF_BUFSIZE];
};
// The first streams set (standard error and standard output, at start-up) take theirs from
// static storage, which is not touched until the stream is written.
static_buffer static_buffers[2];
// Streams set after those.
std::vector<std::pair<std::FILE *, std::unique_ptr<char[]>>> &heap_buffers() {
  static std::vector<std::pair<std::FILE *, std::unique_ptr<char[]>>> buffers;
  return buffers;
}

char *buffer_for(std::FILE *stream) {
  for (static_buffer &b : static_buffers) {
    if (b.stream == stream)
      return b.text;
    if (b.stream == nullptr) {
      b.stream = stream;
      return b.text;
    }
  }
  auto &buffers = heap_buffers();
  for (auto &entry : buffers)
    if (entry.first == stream)
      return entry.second.get();
  buffers.emplace_back(stream, std::make_unique<char[]>(LBUF_BUFSIZE));
  return buffers.back().second.get();
}

} // namespace

int sh_setlinebuf(std::FILE *stream) {
  return std::setvbuf(stream, buffer_for(stream), _IOLBF, LBUF_BUFSIZE);
}
