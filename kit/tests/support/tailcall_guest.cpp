// Two guest functions in the generated form that tail-call each other, once
// directly and once through the runtime's dynamic jump. Compiled with the
// kit's flags: millions of hops must run in constant host stack.
#include "ppc/module.h"
#include "ppc/recomp.h"

namespace guest {

PPC_EXTERN_FUNC(ping);
PPC_EXTERN_FUNC(__imp__ping);
PPC_EXTERN_FUNC(pong);
PPC_EXTERN_FUNC(__imp__pong);

// 80000000 - 80000014 (ping)
PPC_FUNC_IMPL(__imp__ping) {
  PPC_TRACE_ENTER(0x80000000u);
  // 80000000: cmplwi r3,0
  ::ppc::op::cmpli(ctx, 0, 3, 0x0);
  // 80000004: beqlr
  if (::ppc::bc_cond(ctx, 12, 2)) return;
  // 80000008: addi r3,r3,-1
  ::ppc::op::addi(ctx, 3, 3, -1);
  // 8000000C: stw r3,-8(r1)
  ::ppc::op::stw<::ppc::Mem::Ram>(ctx, base, 3, 1, -8);
  // 80000010: b 0x80000100
  pong(ctx, base); return;
}
PPC_WEAK_FUNC(ping) { __imp__ping(ctx, base); }

// 80000100 - 8000010C (pong)
PPC_FUNC_IMPL(__imp__pong) {
  PPC_TRACE_ENTER(0x80000100u);
  const ::ppc::u32 entry_lr = ctx.lr;
  const ::ppc::u32 entry_sp = ctx.gpr[1];
  // 80000100: lwz r4,-8(r1)
  ::ppc::op::lwz<::ppc::Mem::Ram>(ctx, base, 4, 1, -8);
  // 80000104: mtctr r5
  ::ppc::op::mtspr(ctx, base, 9, 5);
  // 80000108: bctr
  ::ppc::jump(ctx, base, ctx.ctr & ~3u, entry_lr, entry_sp); return;
}
PPC_WEAK_FUNC(pong) { __imp__pong(ctx, base); }

static const ::ppc::FuncMapping kFunctions[] = {
    {0x80000000u, ping},
    {0x80000100u, pong},
};
extern const ::ppc::RecompiledModule g_tail_module = {
    kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]), nullptr, 0, 0x80000000u, 0x00000000u, 0x00000000u,
};

}  // namespace guest
