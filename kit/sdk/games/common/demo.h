// The demo game's parts, shared by its common and per-game sources.
#pragma once

namespace kickwell_demo {

// Finds the disc image the game was built from, loads its main.dol into guest
// memory and runs the recompiled entry. Returns the guest's exit code, or
// 6 when the disc or its main.dol cannot be read and 5 when the guest cannot
// be set up.
int run(int argc, char** argv);

// The game's own host functions for the guest (its system calls).
void install_hooks();

}  // namespace kickwell_demo
