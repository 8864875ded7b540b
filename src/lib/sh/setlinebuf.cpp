// Line buffering of the shell's own output streams.
#include "lib/sh/setlinebuf.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t LBUF_BUFSIZE = 1008;

// A stream's buffer must outlive every later write to it, so each stays here; a stream that is
// set again gets its old buffer back instead of a new one.
std::vector<std::pair<std::FILE *, std::unique_ptr<char[]>>> &stream_buffers() {
  static std::vector<std::pair<std::FILE *, std::unique_ptr<char[]>>> buffers;
  return buffers;
}

} // namespace

int sh_setlinebuf(std::FILE *stream) {
  auto &buffers = stream_buffers();
  char *buf = nullptr;
  for (auto &entry : buffers)
    if (entry.first == stream)
      buf = entry.second.get();
  if (buf == nullptr) {
    buffers.emplace_back(stream, std::make_unique<char[]>(LBUF_BUFSIZE));
    buf = buffers.back().second.get();
  }
  return std::setvbuf(stream, buf, _IOLBF, LBUF_BUFSIZE);
}
