// The recompiled-code runtime, compiled as part of the game so the kit ships
// its sources rather than a prebuilt library for each compiler.
#include "ppc/runtime.cpp"
#include "ppc/guest_memory.cpp"
