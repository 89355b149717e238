// What the demo's guest needs from the host: it is a Linux-style program that
// writes with system call 4 and ends with system call 1.
#include "demo.h"
#include "ppc/recomp.h"

namespace kickwell_demo {

void install_hooks() { ppc::g_hooks.syscall = ppc::linux_user_syscall; }

}  // namespace kickwell_demo
