// Guest memory on Windows: a pagefile-backed section viewed twice (RAM and
// its mirror) at fixed offsets of a 4 GiB hole found by a trial reservation.
#if defined(_WIN32)
#include <windows.h>

#include <cstdio>

#include "ppc/guest_memory_internal.h"

namespace ppc::detail {

u8* platform_map_guest(std::string* error) {
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kRamSize, nullptr);
  if (!section) {
    if (error) *error = "cannot map guest memory (RAM): error " + std::to_string(GetLastError());
    return nullptr;
  }
  const SIZE_T space = SIZE_T(1) << 32;
  // Another thread may take the hole between the trial and the views: retry.
  for (int attempt = 0; attempt < 16; ++attempt) {
    void* trial = VirtualAlloc(nullptr, space, MEM_RESERVE, PAGE_NOACCESS);
    if (!trial) break;
    VirtualFree(trial, 0, MEM_RELEASE);
    u8* base = static_cast<u8*>(trial);
    void* ram = MapViewOfFileEx(section, FILE_MAP_ALL_ACCESS, 0, 0, kRamSize, base + kRamStart);
    void* mirror = ram ? MapViewOfFileEx(section, FILE_MAP_ALL_ACCESS, 0, 0, kRamSize, base + kMirrorStart) : nullptr;
    void* locked = mirror ? VirtualAlloc(base + kLockedCacheStart, kLockedCacheSize, MEM_RESERVE | MEM_COMMIT,
                                         PAGE_READWRITE)
                          : nullptr;
    if (ram && mirror && locked) return base;  // the views keep the section alive
    if (ram) UnmapViewOfFile(ram);
    if (mirror) UnmapViewOfFile(mirror);
  }
  DWORD code = GetLastError();
  CloseHandle(section);
  if (error) *error = "cannot map guest memory (windows): error " + std::to_string(code);
  return nullptr;
}

}  // namespace ppc::detail
#endif
