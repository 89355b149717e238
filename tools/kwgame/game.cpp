// kw-game: a game library for tests. Its entry prints the arguments it got,
// one per line as "arg N: TEXT", checks that the array ends with a null
// pointer, writes one line to standard error, and returns the number given
// by KW_GAME_EXIT (default 0).
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#define KW_EXPORT extern "C" __declspec(dllexport)
#else
#define KW_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KW_EXPORT int kickwell_game_run(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) std::printf("arg %d: %s\n", i, argv[i]);
  std::printf("argv[argc] is %s\n", argv[argc] ? "set" : "null");
  std::fputs("game: on standard error\n", stderr);
  const char* code = std::getenv("KW_GAME_EXIT");
  return code ? std::atoi(code) : 0;
}
