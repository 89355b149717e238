// kw-rungame: loads a built game library and calls its kickwell_game_run with
// the remaining arguments, as the launcher's Play does, so tests can run a
// game without the launcher's window.
//
//   kw-rungame LIBRARY [GAME ARGUMENTS...]
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using Entry = int (*)(int, char**);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kw-rungame LIBRARY [ARGUMENTS...]\n");
    return 2;
  }
#if defined(_WIN32)
  HMODULE lib = LoadLibraryA(argv[1]);
  if (!lib) {
    std::fprintf(stderr, "kw-rungame: cannot load %s (error %lu)\n", argv[1], GetLastError());
    return 7;
  }
  Entry entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(lib, "kickwell_game_run")));
#else
  void* lib = dlopen(argv[1], RTLD_NOW);
  if (!lib) {
    std::fprintf(stderr, "kw-rungame: %s\n", dlerror());
    return 7;
  }
  Entry entry = reinterpret_cast<Entry>(dlsym(lib, "kickwell_game_run"));
#endif
  if (!entry) {
    std::fprintf(stderr, "kw-rungame: %s has no kickwell_game_run\n", argv[1]);
    return 7;
  }
  std::vector<char*> args = {const_cast<char*>("kickwell")};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return entry(int(args.size() - 1), args.data());
}
