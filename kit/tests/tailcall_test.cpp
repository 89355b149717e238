// Guest tail calls, direct and dynamic, must not grow the host stack.
#include <gtest/gtest.h>

#include <string>

#include "ppc/module.h"

namespace guest {
extern const ::ppc::RecompiledModule g_tail_module;
void ping(::ppc::Context& ctx, ::ppc::u8* base);
}  // namespace guest

TEST(TailCalls, MillionsOfHopsRunInConstantStack) {
  std::string error;
  ppc::u8* base = ppc::map_guest_memory(&error);
  ASSERT_NE(base, nullptr) << error;
  ppc::set_module(guest::g_tail_module);
  static ppc::Context ctx{};
  ctx.gpr[1] = 0x81000000u;
  ctx.gpr[3] = 3000000;  // each hop would take at least 16 bytes of a 1 to 8 MiB stack
  ctx.gpr[5] = 0x80000000u;
  ctx.lr = 0x80001234u;
  guest::ping(ctx, base);
  EXPECT_EQ(ctx.gpr[3], 0u);
  EXPECT_EQ(ctx.gpr[4], 0u);
}
