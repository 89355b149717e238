// Host side of a recompiled test program: loads the DOL it was made from,
// serves the Linux write and exit calls, and runs the entry point.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ppc/module.h"
#include "ppc_recomp_shared.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM.dol\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<char> dol((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  ppc::u8* base = ppc::map_guest_memory(&error);
  static ppc::Context ctx;
  if (!base || !ppc::load_dol(guest::g_module, dol.data(), dol.size(), ctx, base, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 125;
  }
  ppc::g_hooks.syscall = ppc::linux_user_syscall;
  return ppc::run_entry(ctx, base);
}
