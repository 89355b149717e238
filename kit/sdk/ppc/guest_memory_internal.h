// The host side of guest memory: one mapping per platform (posix/, windows/).
#pragma once

#include <string>

#include "ppc/module.h"

namespace ppc::detail {

// Maps 4 GiB of address space with RAM at kRamStart and again at
// kMirrorStart (one set of pages) and the locked cache at kLockedCacheStart.
u8* platform_map_guest(std::string* error);

}  // namespace ppc::detail
