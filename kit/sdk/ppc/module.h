// The recompiled program as data (what ppc_func_mapping.cpp defines) and the
// loader that puts a DOL into guest memory and runs its entry point.
//
// Typical use by a game:
//
//   std::string error;
//   ppc::u8* base = ppc::map_guest_memory(&error);
//   static ppc::Context ctx{};
//   if (!base || !ppc::load_dol(guest::g_module, dol.data(), dol.size(), ctx, base, &error)) { report(error); }
//   ppc::g_hooks.syscall = ppc::linux_user_syscall;  // for test programs
//   int code = ppc::run_entry(ctx, base);
#pragma once

#include <cstddef>
// std::string is only named here: <iosfwd> declares it at a fraction of
// <string>'s cost to every generated source.
#include <iosfwd>

#include "ppc/recomp.h"

namespace ppc {

struct FuncMapping {
  u32 address;
  GuestFunction function;
};

struct InstructionPatch {
  u32 address;
  u32 value;
};

struct RecompiledModule {
  const FuncMapping* functions;
  std::size_t function_count;
  const InstructionPatch* patches;
  std::size_t patch_count;
  u32 entry;
  u32 sda_base;
  u32 sda2_base;
};

// Guest address windows: RAM at 0x80000000 with its uncached mirror at
// 0xC0000000 (the same bytes), and the locked cache at 0xE0000000.
inline constexpr u32 kRamStart = 0x80000000u;
inline constexpr u32 kMirrorStart = 0xC0000000u;
inline constexpr u32 kRamSize = 0x04000000u;
inline constexpr u32 kLockedCacheStart = 0xE0000000u;
inline constexpr u32 kLockedCacheSize = 0x4000u;

// The memory class of an address, as the recompiler classifies it.
Mem classify(u32 address);

// Maps guest memory once per process (4 GiB of address space with the three
// windows backed) and returns its base: guest address a is at base + a.
// Null with a message in *error when the host refuses the mapping.
u8* map_guest_memory(std::string* error = nullptr);

// Host pointer to [address, address + size) when the whole range lies in RAM,
// its mirror or the locked cache; null otherwise.
u8* guest_span(u8* base, u32 address, u32 size);

struct LoadOptions {
  u32 stack_top = 0x817FFF00u;  // r1 before the entry runs
  u32 return_address = 0;       // LR before the entry runs; a return there ends run_entry
};

// Loads a DOL into guest memory for the module recompiled from it: clears
// RAM and the locked cache, writes the boot-time memory-size and clock words,
// zeroes the BSS, copies every section (sections win where the BSS overlaps
// them), applies the module's instruction patches, builds the dispatch index
// and seeds the context: r1 = stack top, r2 = SDA2 base, r13 = SDA base,
// LR = return address, MSR with FP on, HID2 with paired singles and quantized
// loads enabled. False with a message when the bytes are not a DOL, a section
// lies outside RAM, or the DOL's entry differs from the module's.
bool load_dol(const RecompiledModule& module, const void* dol, std::size_t size, Context& ctx, u8* base,
              std::string* error = nullptr, const LoadOptions& options = {});

// Makes the module's functions reachable through call and jump without
// loading anything (load_dol does this itself).
void set_module(const RecompiledModule& module);

// Calls the loaded DOL's entry. Returns r3 when the entry returns, or the
// code given to exit_guest (the Linux exit call ends up there).
int run_entry(Context& ctx, u8* base);

// Ends run_entry with the code; outside run_entry, ends the process.
[[noreturn]] void exit_guest(int code);

}  // namespace ppc
