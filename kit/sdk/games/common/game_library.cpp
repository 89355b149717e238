// The game library's entry point, which the launcher looks up and calls.
#include "demo.h"

#if defined(_WIN32)
#define KICKWELL_EXPORT extern "C" __declspec(dllexport)
#else
#define KICKWELL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KICKWELL_EXPORT int kickwell_game_run(int argc, char** argv) { return kickwell_demo::run(argc, argv); }
