// Entry point of the yosk shell.
#include <cstdio>

int main(int argc, char **argv) {
  (void)argc;
  std::fprintf(stderr, "%s: command execution is not built yet\n", argv[0] ? argv[0] : "yosk");
  return 2;
}
