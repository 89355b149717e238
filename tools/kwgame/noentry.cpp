// kw-game-noentry: a library that loads but has no game entry point.
#ifdef _WIN32
#define KW_EXPORT extern "C" __declspec(dllexport)
#else
#define KW_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KW_EXPORT int kickwell_something_else(void) { return 1; }
