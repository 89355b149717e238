// Picks the platform's guest-memory mapping, so the game's source list stays
// the same on every platform.
#if defined(_WIN32)
#include "windows/guest_memory_windows.cpp"
#else
#include "posix/guest_memory_posix.cpp"
#endif
