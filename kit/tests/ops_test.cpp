// Instructions that qemu's 750 cannot check for us (paired singles,
// quantized loads and stores, the locked cache, supervisor state, FPSCR
// rounding modes), integer corner cases, dispatch, memory classes and the
// loader. Expected values come from the architecture's definitions.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ppc/module.h"
#include "ppc/recomp.h"

namespace {

using namespace ppc;
namespace op = ppc::op;

u8* guest() {
  static u8* base = [] {
    std::string error;
    u8* b = map_guest_memory(&error);
    EXPECT_NE(b, nullptr) << error;
    return b;
  }();
  return base;
}

u32 be32(u8* base, u32 a) { return detail::ram_read<u32>(base, a); }

struct OpsTest : ::testing::Test {
  Context ctx{};
  u8* base = guest();
  void SetUp() override { ASSERT_NE(base, nullptr); }
  void ps(u32 r, double a, double b) { ctx.fpr[r] = {a, b}; }
};

// ---------------------------------------------------------------------------
// Paired singles.

TEST_F(OpsTest, PairedSingleArithmeticUsesTheRightSlots) {
  struct Case {
    const char* name;
    void (*run)(Context&);
    double ps0, ps1;
  };
  // f1 = (1.5, -2), f2 = (4, 0.25), f3 = (3, 5)
  const Case cases[] = {
      {"ps_add", [](Context& c) { op::ps_add(c, 0, 1, 2, 0); }, 5.5, -1.75},
      {"ps_sub", [](Context& c) { op::ps_sub(c, 0, 1, 2, 0); }, -2.5, -2.25},
      {"ps_mul", [](Context& c) { op::ps_mul(c, 0, 1, 3, 0); }, 4.5, -10},
      {"ps_div", [](Context& c) { op::ps_div(c, 0, 1, 2, 0); }, 0.375, -8},
      {"ps_muls0", [](Context& c) { op::ps_muls0(c, 0, 1, 3, 0); }, 4.5, -6},
      {"ps_muls1", [](Context& c) { op::ps_muls1(c, 0, 1, 3, 0); }, 7.5, -10},
      {"ps_madd", [](Context& c) { op::ps_madd(c, 0, 1, 3, 2, 0); }, 8.5, -9.75},
      {"ps_msub", [](Context& c) { op::ps_msub(c, 0, 1, 3, 2, 0); }, 0.5, -10.25},
      {"ps_nmadd", [](Context& c) { op::ps_nmadd(c, 0, 1, 3, 2, 0); }, -8.5, 9.75},
      {"ps_nmsub", [](Context& c) { op::ps_nmsub(c, 0, 1, 3, 2, 0); }, -0.5, 10.25},
      {"ps_madds0", [](Context& c) { op::ps_madds0(c, 0, 1, 3, 2, 0); }, 8.5, -5.75},
      {"ps_madds1", [](Context& c) { op::ps_madds1(c, 0, 1, 3, 2, 0); }, 11.5, -9.75},
      // sum0: ps0 = a0 + b1, ps1 = c1; sum1: ps0 = c0, ps1 = a0 + b1
      {"ps_sum0", [](Context& c) { op::ps_sum0(c, 0, 1, 3, 2, 0); }, 1.75, 5},
      {"ps_sum1", [](Context& c) { op::ps_sum1(c, 0, 1, 3, 2, 0); }, 3, 1.75},
      // sel: a >= 0 ? c : b, per slot
      {"ps_sel", [](Context& c) { op::ps_sel(c, 0, 1, 3, 2, 0); }, 3, 0.25},
      {"ps_merge00", [](Context& c) { op::ps_merge00(c, 0, 1, 2, 0); }, 1.5, 4},
      {"ps_merge01", [](Context& c) { op::ps_merge01(c, 0, 1, 2, 0); }, 1.5, 0.25},
      {"ps_merge10", [](Context& c) { op::ps_merge10(c, 0, 1, 2, 0); }, -2, 4},
      {"ps_merge11", [](Context& c) { op::ps_merge11(c, 0, 1, 2, 0); }, -2, 0.25},
      {"ps_neg", [](Context& c) { op::ps_neg(c, 0, 1, 0); }, -1.5, 2},
      {"ps_abs", [](Context& c) { op::ps_abs(c, 0, 1, 0); }, 1.5, 2},
      {"ps_nabs", [](Context& c) { op::ps_nabs(c, 0, 1, 0); }, -1.5, -2},
      {"ps_mr", [](Context& c) { op::ps_mr(c, 0, 1, 0); }, 1.5, -2},
      // Destination equal to a source reads the sources first.
      {"ps_merge10 in place", [](Context& c) { op::ps_merge10(c, 1, 1, 1, 0); c.fpr[0] = c.fpr[1]; }, -2, 1.5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ps(0, 99, 99);
    ps(1, 1.5, -2);
    ps(2, 4, 0.25);
    ps(3, 3, 5);
    k.run(ctx);
    EXPECT_EQ(ctx.fpr[0].ps0, k.ps0);
    EXPECT_EQ(ctx.fpr[0].ps1, k.ps1);
  }
}

TEST_F(OpsTest, SingleResultsAreRoundedOnceFromTheExactValue) {
  const double tiny = std::ldexp(1.0, -30);
  // 1 + 2^-30 is not a single: both slots round back to 1.
  ps(1, 1.0, 1.0);
  ps(2, tiny, -tiny);
  op::ps_add(ctx, 0, 1, 2, 0);
  EXPECT_EQ(ctx.fpr[0].ps0, 1.0);
  EXPECT_EQ(ctx.fpr[0].ps1, 1.0);
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24: exactly halfway after the product's
  // rounding to double would be wrong; the fused form rounds the exact value.
  double a = 1.0 + std::ldexp(1.0, -12);
  ps(1, a, a);
  ps(3, a, a);
  ps(2, std::ldexp(1.0, -60), -std::ldexp(1.0, -60));
  op::ps_madd(ctx, 0, 1, 3, 2, 0);
  EXPECT_EQ(ctx.fpr[0].ps0, double(1.0f + std::ldexp(1.0f, -11) + std::ldexp(1.0f, -23)));  // above the midpoint: up
  EXPECT_EQ(ctx.fpr[0].ps1, double(1.0f + std::ldexp(1.0f, -11)));                          // below it: down
  // A double-rounding trap for fadds with non-single operands: the exact sum
  // lies just above a single midpoint, its double rounding lands on it.
  ctx.fpr[1].ps0 = 1.0 + std::ldexp(1.0, -24);
  ctx.fpr[2].ps0 = std::ldexp(1.0, -80);
  op::fadds(ctx, 0, 1, 2, 0);
  EXPECT_EQ(ctx.fpr[0].ps0, 1.0 + std::ldexp(1.0, -23));
  EXPECT_EQ(ctx.fpr[0].ps1, ctx.fpr[0].ps0);
}

// The inline single ops round the double result once more and leave only
// midpoints and tiny results to the exact path; any slip there shows as a
// last-bit difference from that path run on every case.
TEST_F(OpsTest, InlineSingleOpsMatchTheExactRoundingEverywhere) {
  std::mt19937_64 rng(21);
  auto single = [&] {
    float f;
    do {
      u32 b = u32(rng());
      std::memcpy(&f, &b, 4);
    } while (std::isnan(f));
    return double(f);
  };
  auto any = [&]() -> double {
    switch (rng() % 4) {
      case 0: return single();
      // Just off a single: sums and products that land next to midpoints.
      case 1: return single() * (1.0 + std::ldexp(double(rng() % 64) - 32, -int(24 + rng() % 40)));
      case 2: return std::ldexp(double(s64(rng() >> 11)), -int(rng() % 300) + 60);  // down into the tiny singles
      default: return double(s32(rng() % 4096) - 2048) * std::ldexp(1.0, -int(rng() % 28));
    }
  };
  struct Op {
    const char* name;
    fp::Kind kind;
    void (*run)(Context&);
  };
  const Op ops[] = {
      {"fadds", fp::kAdd, [](Context& c) { op::fadds(c, 0, 1, 2, 0); }},
      {"fsubs", fp::kSub, [](Context& c) { op::fsubs(c, 0, 1, 2, 0); }},
      {"fmuls", fp::kMul, [](Context& c) { op::fmuls(c, 0, 1, 3, 0); }},
      {"fdivs", fp::kDiv, [](Context& c) { op::fdivs(c, 0, 1, 2, 0); }},
      {"fmadds", fp::kMadd, [](Context& c) { op::fmadds(c, 0, 1, 3, 2, 0); }},
      {"fmsubs", fp::kMsub, [](Context& c) { op::fmsubs(c, 0, 1, 3, 2, 0); }},
      {"fnmadds", fp::kNmadd, [](Context& c) { op::fnmadds(c, 0, 1, 3, 2, 0); }},
      {"fnmsubs", fp::kNmsub, [](Context& c) { op::fnmsubs(c, 0, 1, 3, 2, 0); }},
  };
  // Fixed cases first: a sum exactly on a midpoint, one just past it, a
  // product on one, results at the bottom and top of the single range.
  const double m = 1.0 + std::ldexp(1.0, -24);
  const double fixed[][3] = {
      {m, 0.0, 1.0},
      {m, std::ldexp(1.0, -80), 1.0},
      {1.0 + std::ldexp(1.0, -12), std::ldexp(-1.0, -90), 1.0 + std::ldexp(1.0, -12)},
      {std::ldexp(1.0, -149), std::ldexp(1.0, -150), 0.5},
      {std::ldexp(3.0, -151), 0.0, 1.0},
      {std::ldexp(5.0, -150), std::ldexp(1.0, -210), 1.0},  // past a midpoint between tiny singles
      {3.4028235677973366e38, 1.0141204801825835e31, 1.0},
      {-0.0, 0.0, -1.0},
      {m, 1.0, 1.0},         // a quotient exactly on a midpoint
      {3.0 * m, 3.0, 1.0},   // another, from operands that are not singles
      {m / 3.0, 0.0, 3.0},   // a product rounded onto a midpoint
      {(1.0 - std::ldexp(1.0, -31)) * m, 1.0 - std::ldexp(1.0, -31), 1.0},  // and a quotient
      {std::ldexp(m, -130), std::ldexp(1.0, -140), std::ldexp(1.0, 20)},
  };
  int bad = 0;
  for (const Op& o : ops) {
    for (int i = 0; i < 40000 + int(std::size(fixed)); ++i) {
      double a, b, c;
      if (i < int(std::size(fixed))) {
        a = fixed[i][0], b = fixed[i][1], c = fixed[i][2];
      } else {
        a = any(), b = any(), c = any();
      }
      ctx.fpscr = 0;
      ctx.fpr[1].ps0 = a, ctx.fpr[2].ps0 = b, ctx.fpr[3].ps0 = c;
      o.run(ctx);
      const double want = fp::slow_op(ctx, o.kind, a, b, c, true);
      if (fp::bits(ctx.fpr[0].ps0) != fp::bits(want) && bad++ < 10) {
        ADD_FAILURE() << o.name << "(" << std::hexfloat << a << ", " << b << ", " << c << ") gave "
                      << ctx.fpr[0].ps0 << ", the exact rounding is " << want;
      }
    }
  }
  EXPECT_EQ(bad, 0);
}

TEST_F(OpsTest, EstimatesStayWithinTheArchitecturesBounds) {
  ps(2, 3.0, -0.1);
  op::ps_res(ctx, 0, 2, 0);
  EXPECT_NEAR(ctx.fpr[0].ps0, 1 / 3.0, (1 / 3.0) / 4096);
  EXPECT_NEAR(ctx.fpr[0].ps1, -10.0, 10.0 / 4096);
  ps(2, 4.0, 0.01);
  op::ps_rsqrte(ctx, 0, 2, 0);
  EXPECT_NEAR(ctx.fpr[0].ps0, 0.5, 0.5 / 32);
  EXPECT_NEAR(ctx.fpr[0].ps1, 10.0, 10.0 / 32);
  ps(2, 0.0, -0.0);
  op::ps_res(ctx, 0, 2, 0);
  EXPECT_EQ(ctx.fpr[0].ps0, INFINITY);
  EXPECT_EQ(ctx.fpr[0].ps1, -INFINITY);
}

TEST_F(OpsTest, PairedSingleComparesSetCrAndFpcc) {
  ps(1, 1.0, NAN);
  ps(2, 2.0, 0.0);
  op::ps_cmpu0(ctx, 6, 1, 2);
  EXPECT_EQ((cr(ctx) >> 4) & 0xF, 8u);  // FL
  EXPECT_EQ((ctx.fpscr >> 12) & 0xF, 8u);
  op::ps_cmpo1(ctx, 6, 1, 2);
  EXPECT_EQ((cr(ctx) >> 4) & 0xF, 1u);  // FU
}

// ---------------------------------------------------------------------------
// Quantized loads and stores.

TEST_F(OpsTest, QuantizedLoadsScaleEachType) {
  struct Case {
    u32 type, scale;
    std::vector<u8> bytes;
    double ps0, ps1;
  };
  const Case cases[] = {
      {4, 0, {200, 7}, 200, 7},                 // u8
      {6, 1, {0xFD, 0x04}, -1.5, 2},            // s8, 2^-1
      {5, 8, {0x01, 0x80, 0x00, 0x40}, 1.5, 0.25},  // u16, 2^-8
      {7, 0x3E, {0xFF, 0xFE, 0x00, 0x03}, -8, 12},  // s16, scale -2 means times 4
      {0, 5, {0x3F, 0xC0, 0, 0, 0xC0, 0x20, 0, 0}, 1.5, -2.5},  // float ignores the scale
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    std::memcpy(base + 0x80010000u, k.bytes.data(), k.bytes.size());
    ctx.spr[kSprGqr0 + 3] = (k.scale << 24) | (k.type << 16);
    ctx.gpr[4] = 0x80010000u;
    op::psq_l<Mem::Ram>(ctx, base, 1, 4, 0, 0, 3);
    EXPECT_EQ(ctx.fpr[1].ps0, k.ps0);
    EXPECT_EQ(ctx.fpr[1].ps1, k.ps1);
    // W = 1 loads one value and sets ps1 to 1.
    op::psq_l<Mem::Ram>(ctx, base, 2, 4, 0, 1, 3);
    EXPECT_EQ(ctx.fpr[2].ps0, k.ps0);
    EXPECT_EQ(ctx.fpr[2].ps1, 1.0);
  }
}

TEST_F(OpsTest, QuantizedStoresSaturateAndTruncate) {
  struct Case {
    u32 type, scale;
    double ps0, ps1;
    std::vector<u8> bytes;
  };
  const Case cases[] = {
      {4, 2, 1.5, 2.9, {6, 11}},           // u8 times 4, truncated
      {4, 0, 300, -5, {255, 0}},           // u8 saturates both ways
      {6, 0, -2.9, 127.5, {0xFE, 0x7F}},   // s8 toward zero, saturated
      {7, 0, 40000, -40000, {0x7F, 0xFF, 0x80, 0x00}},
      {5, 0x3F, 9, 65535, {0x00, 0x04, 0x7F, 0xFF}},  // u16, scale -1 halves
      {0, 0, 1.5, -2.5, {0x3F, 0xC0, 0, 0, 0xC0, 0x20, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    std::memset(base + 0x80010100u, 0xAA, 16);
    ctx.spr[kSprGqr0 + 5] = (k.scale << 8) | k.type;
    ps(1, k.ps0, k.ps1);
    ctx.gpr[4] = 0x80010000u;
    ctx.gpr[5] = 0x100;
    op::psq_stx<Mem::Ram>(ctx, base, 1, 4, 5, 0, 5);
    EXPECT_EQ(std::vector<u8>(base + 0x80010100u, base + 0x80010100u + k.bytes.size()), k.bytes);
    EXPECT_EQ(base[0x80010100u + k.bytes.size()], 0xAA);
  }
  // Update forms write the address back; W = 1 stores one value.
  ctx.spr[kSprGqr0] = 4;
  ps(1, 9, 9);
  ctx.gpr[4] = 0x80010200u;
  base[0x80010208u] = 0xAA;
  op::psq_stu<Mem::Ram>(ctx, base, 1, 4, 7, 1, 0);
  EXPECT_EQ(ctx.gpr[4], 0x80010207u);
  EXPECT_EQ(base[0x80010207u], 9);
  EXPECT_EQ(base[0x80010208u], 0xAA);
}

// ---------------------------------------------------------------------------
// Memory windows, the locked cache and memory classes.

TEST_F(OpsTest, MirrorSharesRamAndTheLockedCacheIsApart) {
  ctx.gpr[3] = 0x80020000u;
  ctx.gpr[5] = 0x12345678u;
  op::stw<Mem::Ram>(ctx, base, 5, 3, 0);
  EXPECT_EQ(be32(base, 0xC0020000u), 0x12345678u);

  std::memset(base + 0xE0000000u, 0x55, 0x80);
  std::memset(base + 0x80000000u + 0x40, 0x55, 0x40);
  ctx.gpr[3] = 0xE0000000u;
  ctx.gpr[4] = 0x47;  // inside the second block
  op::dcbz_l<Mem::Ram>(ctx, base, 3, 4);
  for (u32 i = 0; i < 0x80; ++i) EXPECT_EQ(base[0xE0000000u + i], (i >= 0x40 && i < 0x60) ? 0 : 0x55) << i;
  EXPECT_EQ(base[0x80000040u], 0x55);

  // Checked resolves at run time: RAM, device registers, or a fatal error.
  ctx.gpr[3] = 0xC0020000u;
  op::lwz<Mem::Checked>(ctx, base, 6, 3, 0);
  EXPECT_EQ(ctx.gpr[6], 0x12345678u);
  ctx.gpr[3] = 0xCC003000u;
  op::sth<Mem::Checked>(ctx, base, 5, 3, 2);
  op::lhz<Mem::Checked>(ctx, base, 7, 3, 2);
  EXPECT_EQ(ctx.gpr[7], 0x5678u);
  EXPECT_EQ(classify(0xCC008000u), Mem::GatherPipe);
  EXPECT_EQ(classify(0x84000000u), Mem::Checked);
  EXPECT_EQ(classify(0xE0003FFFu), Mem::Ram);
  ctx.gpr[3] = 0x84000000u;
  EXPECT_DEATH(op::lwz<Mem::Checked>(ctx, base, 6, 3, 0), "no memory there");
  ctx.gpr[3] = 0x83FFFFFEu;  // straddles the end of RAM
  EXPECT_DEATH(op::lwz<Mem::Checked>(ctx, base, 6, 3, 0), "no memory there");
}

TEST_F(OpsTest, GatherPipeWritesReachTheHook) {
  static std::vector<u8> seen;
  seen.clear();
  auto saved = g_hooks.gather_pipe;
  g_hooks.gather_pipe = [](const u8* b, unsigned n) { seen.insert(seen.end(), b, b + n); };
  ctx.gpr[3] = 0xCC008000u;
  ctx.gpr[5] = 0x61AABBCCu;
  op::stb<Mem::GatherPipe>(ctx, base, 5, 3, 0);
  op::stw<Mem::GatherPipe>(ctx, base, 5, 3, 0);
  g_hooks.gather_pipe = saved;
  EXPECT_EQ(seen, (std::vector<u8>{0xCC, 0x61, 0xAA, 0xBB, 0xCC}));
}

TEST_F(OpsTest, StringAndReservationOps) {
  const char text[] = "ABCDEFG";
  std::memcpy(base + 0x80030000u, text, 7);
  ctx.gpr[3] = 0x80030000u;
  ctx.gpr[31] = ctx.gpr[0] = 0xFFFFFFFFu;
  op::lswi<Mem::Ram>(ctx, base, 31, 3, 7);  // r31 then wraps to r0
  EXPECT_EQ(ctx.gpr[31], 0x41424344u);
  EXPECT_EQ(ctx.gpr[0], 0x45464700u);
  ctx.xer_bc = 5;
  ctx.gpr[4] = 0x10;
  op::stswx<Mem::Ram>(ctx, base, 31, 3, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(base + 0x80030010u), 5), "ABCDE");

  ctx.gpr[4] = 0;
  op::stwcx_rc<Mem::Ram>(ctx, base, 31, 3, 4);  // no reservation: fails
  EXPECT_EQ(cr(ctx) >> 28, 0u);
  op::lwarx<Mem::Ram>(ctx, base, 6, 3, 4);
  op::stwcx_rc<Mem::Ram>(ctx, base, 0, 3, 4);
  EXPECT_EQ(cr(ctx) >> 28, 2u);
  EXPECT_EQ(be32(base, 0x80030000u), 0x45464700u);
  op::stwcx_rc<Mem::Ram>(ctx, base, 31, 3, 4);  // reservation used up
  EXPECT_EQ(cr(ctx) >> 28, 0u);
}

// ---------------------------------------------------------------------------
// Supervisor state and SPRs.

TEST_F(OpsTest, SupervisorRegistersAndSprs) {
  ctx.gpr[3] = 0x8000B032u;
  op::mtmsr(ctx, base, 3);
  op::mfmsr(ctx, 4);
  EXPECT_EQ(ctx.gpr[4], 0x8000B032u);
  ctx.gpr[5] = 0xA0000000u;  // segment 10 through rB's top nibble
  op::mtsrin(ctx, 3, 5);
  op::mfsr(ctx, 6, 10);
  EXPECT_EQ(ctx.gpr[6], 0x8000B032u);
  op::mtsr(ctx, 2, 5);
  ctx.gpr[7] = 0x20000000u;
  op::mfsrin(ctx, 8, 7);
  EXPECT_EQ(ctx.gpr[8], 0xA0000000u);

  // LR and CTR live in ctx.lr and ctx.ctr; XER splits into its bits.
  ctx.gpr[3] = 0x80004444u;
  op::mtspr(ctx, base, kSprLr, 3);
  op::mtspr(ctx, base, kSprCtr, 3);
  EXPECT_EQ(ctx.lr, 0x80004444u);
  EXPECT_EQ(ctx.ctr, 0x80004444u);
  ctx.gpr[3] = 0xE000007Fu;
  op::mtspr(ctx, base, kSprXer, 3);
  EXPECT_EQ(ctx.xer_so + ctx.xer_ov + ctx.xer_ca, 3);
  EXPECT_EQ(ctx.xer_bc, 0x7F);
  op::mfspr(ctx, base, 9, kSprXer);
  EXPECT_EQ(ctx.gpr[9], 0xE000007Fu);
  ctx.gpr[3] = 0x00070007u;
  op::mtspr(ctx, base, kSprGqr0 + 2, 3);
  EXPECT_EQ(ctx.spr[kSprGqr0 + 2], 0x00070007u);
  op::mftb(ctx, base, 10, kSprTbl);
  u32 first = ctx.gpr[10];
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  op::mftb(ctx, base, 10, kSprTbl);
  EXPECT_NE(ctx.gpr[10], first);

  // The default rfi puts SRR1's MSR bits back.
  ctx.spr[kSprSrr1] = 0x00009032u;
  g_hooks.rfi(ctx, base, 0x80000100u);
  EXPECT_EQ(ctx.msr, 0x00009032u);
}

// A request made while the guest has interrupts disabled waits for MSR[EE];
// one made while the hook runs waits for the next poll.
TEST_F(OpsTest, InterruptsStayPendingUntilTaken) {
  static int taken;
  static bool request_again;
  taken = 0;
  request_again = false;
  auto saved = g_hooks.interrupt;
  g_hooks.interrupt = [](Context&, u8*) {
    ++taken;
    if (request_again) request_interrupt();
    request_again = false;
  };
  ctx.msr = 0x00002032u;  // EE clear
  request_interrupt();
  check_interrupts(ctx, base);
  deliver_interrupts(ctx, base);
  EXPECT_EQ(taken, 0);
  ctx.gpr[3] = 0x0000A032u;  // mtmsr setting EE takes it at once
  op::mtmsr(ctx, base, 3);
  EXPECT_EQ(taken, 1);
  check_interrupts(ctx, base);
  EXPECT_EQ(taken, 1);

  request_again = true;
  request_interrupt();
  check_interrupts(ctx, base);
  EXPECT_EQ(taken, 2);
  check_interrupts(ctx, base);
  EXPECT_EQ(taken, 3);
  check_interrupts(ctx, base);
  EXPECT_EQ(taken, 3);

  // Without a hook nothing takes it, so it stays.
  g_hooks.interrupt = nullptr;
  request_interrupt();
  check_interrupts(ctx, base);
  g_hooks.interrupt = saved;
  EXPECT_TRUE(detail::g_interrupt_pending.load());
  ctx.msr = 0x00002032u;
  g_hooks.interrupt = [](Context&, u8*) { ++taken; };
  check_interrupts(ctx, base);
  EXPECT_EQ(taken, 3);
  ctx.msr |= kMsrEe;
  check_interrupts(ctx, base);
  EXPECT_EQ(taken, 4);
  g_hooks.interrupt = saved;
}

TEST_F(OpsTest, TrapsFollowTheToBits) {
  ctx.gpr[3] = u32(-5);
  ctx.gpr[4] = 3;
  EXPECT_TRUE(op::trap_taken(0x10, ctx.gpr[3], ctx.gpr[4]));   // lt (signed)
  EXPECT_FALSE(op::trap_taken(0x02, ctx.gpr[3], ctx.gpr[4]));  // ltu: 0xFFFFFFFB is not below 3
  EXPECT_TRUE(op::trap_taken(0x01, ctx.gpr[3], ctx.gpr[4]));
  EXPECT_FALSE(op::trap_taken(0x04, ctx.gpr[3], ctx.gpr[4]));
  op::twi(ctx, base, 0x80001000u, 0x04, 4, 4);  // 3 == 4? no trap
  EXPECT_DEATH(op::tw(ctx, base, 0x80001004u, 31, 3, 4), "trap at 80001004");
}

// ---------------------------------------------------------------------------
// FPSCR: rounding modes and the FPSCR instructions.

TEST_F(OpsTest, ConversionsToAWordSaturate) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    double x;
    s32 toward_zero, nearest;
  };
  const Case cases[] = {
      {nan, INT32_MIN, INT32_MIN},
      {inf, INT32_MAX, INT32_MAX},
      {-inf, INT32_MIN, INT32_MIN},
      {1e300, INT32_MAX, INT32_MAX},
      {-1e300, INT32_MIN, INT32_MIN},
      {2147483648.0, INT32_MAX, INT32_MAX},
      {2147483647.5, INT32_MAX, INT32_MAX},
      {2147483646.75, 2147483646, INT32_MAX},
      {2147483646.5, 2147483646, 2147483646},
      {-2147483648.0, INT32_MIN, INT32_MIN},
      {-2147483648.5, INT32_MIN, INT32_MIN},
      {-2147483647.75, -2147483647, INT32_MIN},
      {-2147483649.0, INT32_MIN, INT32_MIN},
      {-2.5, -2, -2},
      {3.5, 3, 4},
      {0.75, 0, 1},
      {-0.0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    ps(4, k.x, 0);
    ctx.fpscr = 0;
    op::fctiwz(ctx, 0, 4, 0);
    EXPECT_EQ(s32(fp::bits(ctx.fpr[0].ps0)), k.toward_zero);
    EXPECT_EQ(fp::bits(ctx.fpr[0].ps0) >> 32, 0xFFF80000u);
    op::fctiw(ctx, 0, 4, 0);
    EXPECT_EQ(s32(fp::bits(ctx.fpr[0].ps0)), k.nearest);
  }
}

TEST_F(OpsTest, RoundingModesApplyToArithmeticAndConversions) {
  const double up = std::nextafter(1.0, 2.0), down = std::nextafter(1.0, 0.0);
  const double tiny = std::ldexp(1.0, -60);
  struct Case {
    u32 rn;
    double add, sub, add_neg;  // 1 + tiny, 1 - tiny, -1 - tiny
    u32 ctiw_pos, ctiw_neg;    // fctiw of 2.5 and -2.5
    float adds;                // fadds of 1 + 2^-25
  };
  const float f_up = std::nextafter(1.0f, 2.0f);
  const Case cases[] = {
      {0, 1.0, 1.0, -1.0, 2, u32(-2), 1.0f},
      {1, 1.0, down, -1.0, 2, u32(-2), 1.0f},
      {2, up, 1.0, -1.0, 3, u32(-2), f_up},
      {3, 1.0, down, -up, 2, u32(-3), 1.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rn);
    ctx.fpscr = 0;
    op::mtfsfi(ctx, 7, k.rn, 0);
    ASSERT_EQ(ctx.fpscr & 3, k.rn);
    ps(1, 1.0, 0);
    ps(2, tiny, 0);
    op::fadd(ctx, 0, 1, 2, 0);
    EXPECT_EQ(ctx.fpr[0].ps0, k.add);
    op::fsub(ctx, 0, 1, 2, 0);
    EXPECT_EQ(ctx.fpr[0].ps0, k.sub);
    ps(3, -1.0, 0);
    op::fsub(ctx, 0, 3, 2, 0);
    EXPECT_EQ(ctx.fpr[0].ps0, k.add_neg);
    ps(4, 2.5, 0);
    op::fctiw(ctx, 0, 4, 0);
    EXPECT_EQ(u32(fp::bits(ctx.fpr[0].ps0)), k.ctiw_pos);
    ps(4, -2.5, 0);
    op::fctiw(ctx, 0, 4, 0);
    EXPECT_EQ(u32(fp::bits(ctx.fpr[0].ps0)), k.ctiw_neg);
    op::fctiwz(ctx, 0, 4, 0);  // always toward zero
    EXPECT_EQ(u32(fp::bits(ctx.fpr[0].ps0)), u32(-2));
    ps(2, std::ldexp(1.0, -25), 0);
    op::fadds(ctx, 0, 1, 2, 0);
    EXPECT_EQ(ctx.fpr[0].ps0, double(k.adds));
    EXPECT_EQ(ctx.fpr[0].ps1, double(k.adds));
  }
  ctx.fpscr = 0;
}

TEST_F(OpsTest, FpscrInstructionsKeepTheSummaryBits) {
  ctx.fpscr = 0;
  op::mtfsb1(ctx, 3, 0);  // OX: FX follows
  EXPECT_EQ(ctx.fpscr, 0x90000000u);
  op::mtfsb1(ctx, 25, 1);  // OE enables it: FEX; Rc copies FX FEX VX OX to CR1
  EXPECT_EQ(ctx.fpscr, 0xD0000040u);
  EXPECT_EQ((cr(ctx) >> 24) & 0xF, 0xDu);
  op::mcrfs(ctx, 2, 0);  // copies FX FEX VX OX, clears FX and OX
  EXPECT_EQ((cr(ctx) >> 20) & 0xF, 0xDu);
  EXPECT_EQ(ctx.fpscr, 0x00000040u);
  ps(1, fp::from_bits(0x01000000u), 0);  // VXSNAN through mtfsf: VX follows
  op::mtfsf(ctx, 0xFF, 1, 0);
  EXPECT_EQ(ctx.fpscr, 0x21000000u);
  op::mffs(ctx, 2, 0);
  EXPECT_EQ(fp::bits(ctx.fpr[2].ps0), 0xFFF8000021000000ull);
  op::mtfsb0(ctx, 7, 0);
  EXPECT_EQ(ctx.fpscr, 0u);
  ps(1, NAN, 0);
  ps(2, 1.0, 0);
  op::fcmpu(ctx, 1, 1, 2);
  EXPECT_EQ((cr(ctx) >> 24) & 0xF, 1u);
}

TEST_F(OpsTest, NansFollowThePowerPcRules) {
  // Invalid operations give the positive default NaN; operand NaNs win in
  // the order frA, frB, frC and come back quiet.
  ps(1, INFINITY, 0);
  ps(2, -INFINITY, 0);
  op::fadd(ctx, 0, 1, 2, 0);
  EXPECT_EQ(fp::bits(ctx.fpr[0].ps0), 0x7FF8000000000000ull);
  ps(3, fp::from_bits(0x7FF0000000000001ull), 0);  // signalling
  ps(4, fp::from_bits(0xFFF8000000000002ull), 0);
  op::fmadd(ctx, 0, 1, 4, 3, 0);  // frA inf, frC NaN, frB SNaN: frB first
  EXPECT_EQ(fp::bits(ctx.fpr[0].ps0), 0x7FF8000000000001ull);
  op::fnmadd(ctx, 0, 4, 1, 3, 0);  // frA NaN keeps its sign
  EXPECT_EQ(fp::bits(ctx.fpr[0].ps0), 0xFFF8000000000002ull);
  // lfs/stfs move singles bit for bit, signalling NaNs included.
  std::memcpy(base + 0x80040000u, "\x7F\x80\x00\x01", 4);
  ctx.gpr[3] = 0x80040000u;
  op::lfs<Mem::Ram>(ctx, base, 5, 3, 0);
  op::stfs<Mem::Ram>(ctx, base, 5, 3, 4);
  EXPECT_EQ(be32(base, 0x80040004u), 0x7F800001u);
  std::memcpy(base + 0x80040000u, "\x00\x00\x00\x03", 4);  // a single denormal
  op::lfs<Mem::Ram>(ctx, base, 5, 3, 0);
  EXPECT_EQ(ctx.fpr[5].ps0, std::ldexp(3.0, -149));
  op::stfs<Mem::Ram>(ctx, base, 5, 3, 4);
  EXPECT_EQ(be32(base, 0x80040004u), 3u);
}

// ---------------------------------------------------------------------------
// Integer corner cases.

TEST_F(OpsTest, IntegerCornerCases) {
  struct Case {
    const char* name;
    u32 a, b;
    void (*run)(Context&);
    u32 result;
    int ca;  // -1: not checked
  };
  const Case cases[] = {
      {"divw by zero, positive", 7, 0, [](Context& c) { op::divw(c, 3, 1, 2, 0, 0); }, 0, -1},
      {"divw by zero, negative", u32(-7), 0, [](Context& c) { op::divw(c, 3, 1, 2, 0, 0); }, 0xFFFFFFFFu, -1},
      {"divw overflow", 0x80000000u, u32(-1), [](Context& c) { op::divw(c, 3, 1, 2, 0, 0); }, 0xFFFFFFFFu, -1},
      {"divw rounds toward zero", u32(-7), 2, [](Context& c) { op::divw(c, 3, 1, 2, 0, 0); }, u32(-3), -1},
      {"divwu by zero", 7, 0, [](Context& c) { op::divwu(c, 3, 1, 2, 0, 0); }, 0, -1},
      {"srawi carries only for negative with ones out", u32(-5), 0, [](Context& c) { op::srawi(c, 3, 1, 1, 0); }, u32(-3), 1},
      {"srawi of negative, zeros out", u32(-4), 0, [](Context& c) { op::srawi(c, 3, 1, 2, 0); }, u32(-1), 0},
      {"srawi of positive", 5, 0, [](Context& c) { op::srawi(c, 3, 1, 1, 0); }, 2, 0},
      {"sraw by 32 or more", u32(-2), 40, [](Context& c) { op::sraw(c, 3, 1, 2, 0); }, 0xFFFFFFFFu, 1},
      {"sraw uses six bits", 0x40000000u, 0x21, [](Context& c) { op::sraw(c, 3, 1, 2, 0); }, 0, 0},
      {"slw by 32", 1, 32, [](Context& c) { op::slw(c, 3, 1, 2, 0); }, 0, -1},
      {"srw by 31", 0x80000000u, 63 - 32, [](Context& c) { op::srw(c, 3, 1, 2, 0); }, 1, -1},
      {"rlwinm wrapping mask", 0x12345678u, 0, [](Context& c) { op::rlwinm(c, 3, 1, 8, 28, 3, 0); }, 0x30000002u, -1},
      {"rlwinm extract", 0xABCD1234u, 0, [](Context& c) { op::rlwinm(c, 3, 1, 16, 16, 31, 0); }, 0xABCDu, -1},
      {"rlwnm uses five bits", 0x80000001u, 33, [](Context& c) { op::rlwnm(c, 3, 1, 2, 0, 31, 0); }, 0x00000003u, -1},
      {"cntlzw of zero", 0, 0, [](Context& c) { op::cntlzw(c, 3, 1, 0); }, 32, -1},
      {"mulhw", u32(-2), 0x80000000u, [](Context& c) { op::mulhw(c, 3, 1, 2, 0); }, 1, -1},
      {"mulhwu", 0xFFFFFFFFu, 0xFFFFFFFFu, [](Context& c) { op::mulhwu(c, 3, 1, 2, 0); }, 0xFFFFFFFEu, -1},
      {"subfic borrow", 5, 0, [](Context& c) { op::subfic(c, 3, 1, 3); }, u32(-2), 0},
      {"subfic no borrow", 3, 0, [](Context& c) { op::subfic(c, 3, 1, 5); }, 2, 1},
      {"subfc equal operands carry", 9, 9, [](Context& c) { op::subfc(c, 3, 1, 2, 0, 0); }, 0, 1},
      {"addme with carry in", 0, 0, [](Context& c) { c.xer_ca = 1; op::addme(c, 3, 1, 0, 0); }, 0, 1},
      {"subfze without carry", 0, 0, [](Context& c) { c.xer_ca = 0; op::subfze(c, 3, 1, 0, 0); }, 0xFFFFFFFFu, 0},
      {"addc carry out", 0xFFFFFFFFu, 1, [](Context& c) { op::addc(c, 3, 1, 2, 0, 0); }, 0, 1},
      {"addc no carry", 0x7FFFFFFFu, 0x80000000u, [](Context& c) { c.xer_ca = 1; op::addc(c, 3, 1, 2, 0, 0); }, 0xFFFFFFFFu, 0},
      {"addic negative immediate carries", 5, 0, [](Context& c) { op::addic(c, 3, 1, -1); }, 4, 1},
      {"addic zero minus one, no carry", 0, 0, [](Context& c) { op::addic(c, 3, 1, -1); }, 0xFFFFFFFFu, 0},
      {"subfc borrow", 2, 1, [](Context& c) { c.xer_ca = 1; op::subfc(c, 3, 1, 2, 0, 0); }, 0xFFFFFFFFu, 0},
      {"subf keeps CA", 2, 1, [](Context& c) { c.xer_ca = 1; op::subf(c, 3, 1, 2, 0, 0); }, 0xFFFFFFFFu, 1},
      {"subfic of a negative immediate", 0xFFFFFFFFu, 0, [](Context& c) { op::subfic(c, 3, 1, -1); }, 0, 1},
      {"mulli wraps", 0x80000001u, 0, [](Context& c) { op::mulli(c, 3, 1, -3); }, 0x7FFFFFFDu, -1},
      {"rlwinm mb = me + 1 is all ones", 0x12345678u, 0, [](Context& c) { op::rlwinm(c, 3, 1, 4, 9, 8, 0); }, 0x23456781u, -1},
      {"rlwinm single bit 31", 0xFFFFFFFFu, 0, [](Context& c) { op::rlwinm(c, 3, 1, 0, 31, 31, 0); }, 1, -1},
      {"rlwinm wraps at 31, 0", 0xFFFFFFFFu, 0, [](Context& c) { op::rlwinm(c, 3, 1, 0, 31, 0, 0); }, 0x80000001u, -1},
      {"rlwnm by zero", 0x80000001u, 32, [](Context& c) { op::rlwnm(c, 3, 1, 2, 0, 31, 0); }, 0x80000001u, -1},
      {"rlwimi inserts under a wrapping mask", 0x000000F0u, 0xAAAAAAAAu,
       [](Context& c) { c.gpr[3] = c.gpr[2]; op::rlwimi(c, 3, 1, 28, 28, 3, 0); }, 0x0AAAAAAFu, -1},
      {"add keeps CA", 0xFFFFFFFFu, 1, [](Context& c) { c.xer_ca = 1; op::add(c, 3, 1, 2, 0, 0); }, 0, 1},
      {"extsb", 0x80u, 0, [](Context& c) { op::extsb(c, 3, 1, 0); }, 0xFFFFFF80u, -1},
      {"mcrxr clears XER", 0, 0, [](Context& c) { c.xer_so = c.xer_ca = 1; op::mcrxr(c, 7); c.gpr[3] = cr(c) & 0xF; }, 0xA, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ctx = Context{};
    ctx.gpr[1] = k.a;
    ctx.gpr[2] = k.b;
    k.run(ctx);
    EXPECT_EQ(ctx.gpr[3], k.result);
    if (k.ca >= 0) {
      EXPECT_EQ(ctx.xer_ca, k.ca);
    }
  }
}

// The CR is kept one flag per bit; what mfcr, mtcrf, mcrf and the CR logic
// ops see must still be the packed register, field 0 in the top bits.
TEST_F(OpsTest, ConditionRegisterPacksAsMfcrGivesIt) {
  struct Case {
    const char* name;
    u32 before;
    void (*run)(Context&);
    u32 after;
  };
  const Case cases[] = {
      {"set and read back", 0x9ABCDEF1u, [](Context&) {}, 0x9ABCDEF1u},
      {"mtcrf one field", 0x12345678u, [](Context& c) { c.gpr[5] = 0xFEDCBA98u; op::mtcrf(c, 0x20, 5); }, 0x12D45678u},
      {"mtcrf fields 0 and 7", 0x12345670u, [](Context& c) { c.gpr[5] = 0xFEDCBA98u; op::mtcrf(c, 0x81, 5); },
       0xF2345678u},
      {"mtcrf all", 0u, [](Context& c) { c.gpr[5] = 0xA5A5A5A5u; op::mtcrf(c, 0xFF, 5); }, 0xA5A5A5A5u},
      {"mcrf 7 to 2", 0x0000000Du, [](Context& c) { op::mcrf(c, 2, 7); }, 0x00D0000Du},
      {"crxor sets bit 31", 0xC0000000u, [](Context& c) { op::crxor(c, 31, 0, 2); }, 0xC0000001u},
      {"crnor clears bit 0", 0x80000000u, [](Context& c) { op::crnor(c, 0, 0, 5); }, 0u},
      {"crandc into CR7[SO]", 0x80000000u, [](Context& c) { op::crandc(c, 31, 0, 1); }, 0x80000001u},
      {"creqv (crset) of bit 13", 0u, [](Context& c) { op::creqv(c, 13, 13, 13); }, 0x00040000u},
      {"cmpw into field 5 keeps the rest", 0xFFFFFFFFu,
       [](Context& c) { c.gpr[1] = u32(-1); c.gpr[2] = 1; op::cmp(c, 5, 1, 2); }, 0xFFFFF8FFu},
      {"cmplw into field 5", 0u, [](Context& c) { c.gpr[1] = u32(-1); c.gpr[2] = 1; op::cmpl(c, 5, 1, 2); },
       0x00000400u},
      {"record copies SO", 0u, [](Context& c) { c.xer_so = 1; op::andi_rc(c, 3, 3, 0); }, 0x30000000u},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ctx = Context{};
    set_cr(ctx, k.before);
    k.run(ctx);
    EXPECT_EQ(cr(ctx), k.after);
    op::mfcr(ctx, 9);
    EXPECT_EQ(ctx.gpr[9], k.after);
    for (u32 bit = 0; bit < 32; ++bit) EXPECT_EQ(cr_bit(ctx, bit), bool((k.after >> (31 - bit)) & 1)) << bit;
  }
}

TEST_F(OpsTest, OverflowAndRecordForms) {
  ctx.gpr[1] = 0x7FFFFFFFu;
  ctx.gpr[2] = 1;
  op::add(ctx, 3, 1, 2, 1, 1);  // addo.: overflow, SO sticks, CR0 = LT|SO
  EXPECT_EQ(ctx.xer_ov, 1);
  EXPECT_EQ(ctx.xer_so, 1);
  EXPECT_EQ(cr(ctx) >> 28, 0x9u);
  op::add(ctx, 3, 2, 2, 1, 1);  // no overflow: OV clears, SO stays
  EXPECT_EQ(ctx.xer_ov, 0);
  EXPECT_EQ(cr(ctx) >> 28, 0x5u);
  op::cmpli(ctx, 3, 2, 1);  // compares copy SO too
  EXPECT_EQ((cr(ctx) >> 16) & 0xF, 0x3u);
  ctx.xer_so = 0;
  ctx.gpr[1] = 0x80000000u;
  op::neg(ctx, 3, 1, 1, 0);
  EXPECT_EQ(ctx.gpr[3], 0x80000000u);
  EXPECT_EQ(ctx.xer_ov, 1);
  ctx.gpr[1] = 0x10000;
  op::mullw(ctx, 3, 1, 1, 1, 0);
  EXPECT_EQ(ctx.xer_ov, 1);
  op::andi_rc(ctx, 3, 1, 0);
  EXPECT_EQ(cr(ctx) >> 28, 0x3u);  // EQ | SO (from the mullw overflow)
}

TEST_F(OpsTest, BranchConditionsDecrementCtrOnlyForBc) {
  struct Case {
    u32 bo, ctr, cr_bit_set;
    bool taken;
    u32 ctr_after;
  };
  const Case cases[] = {
      {20, 5, 0, true, 5},   // always
      {12, 5, 1, true, 5},   // bit set
      {4, 5, 1, false, 5},   // bit clear wanted
      {16, 2, 0, true, 1},   // bdnz: CTR 2 -> 1, taken
      {16, 1, 0, false, 0},  // bdnz: CTR 1 -> 0, not taken
      {18, 1, 0, true, 0},   // bdz
      {8, 3, 1, true, 2},    // bdnzt with the bit set
      {8, 3, 0, false, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bo);
    ctx.ctr = k.ctr;
    set_cr(ctx, k.cr_bit_set ? 0x20000000u : 0);  // CR0[EQ], bit 2
    EXPECT_EQ(bc_cond(ctx, k.bo, 2), k.taken);
    EXPECT_EQ(ctx.ctr, k.ctr_after);
    ctx.ctr = k.ctr;
    bcctr_cond(ctx, k.bo, 2);
    EXPECT_EQ(ctx.ctr, k.ctr) << "bcctr never touches CTR";
  }
}

// ---------------------------------------------------------------------------
// Dispatch, the loader and the Linux calls.

int g_calls;
void guest_a(Context& ctx, u8*) {
  ++g_calls;
  ctx.gpr[3] += 10;
}
void guest_entry(Context& ctx, u8*) {
  ctx.gpr[3] = ctx.gpr[1] ^ ctx.gpr[2] ^ ctx.gpr[13] ^ ctx.lr;
}
void guest_exit(Context& ctx, u8* base) {
  ctx.gpr[0] = 1;
  ctx.gpr[3] = 42;
  linux_user_syscall(ctx, base, 0x80003100u);
  ctx.gpr[3] = 7;  // never reached
}

const FuncMapping kFuncs[] = {{0x80003100u, guest_entry}, {0x80003200u, guest_a}, {0x80003300u, guest_exit}};
const InstructionPatch kPatches[] = {{0x80003104u, 0x60000000u}};
const RecompiledModule kModule = {kFuncs, 3, kPatches, 1, 0x80003100u, 0x80500000u, 0x80600000u};

std::vector<u8> make_dol(u32 entry, u32 text_address, std::vector<u8> text, u32 data_address, std::vector<u8> data,
                         u32 bss_address, u32 bss_size) {
  std::vector<u8> f(0x100, 0);
  auto put = [&](u32 at, u32 v) {
    f[at] = u8(v >> 24);
    f[at + 1] = u8(v >> 16);
    f[at + 2] = u8(v >> 8);
    f[at + 3] = u8(v);
  };
  put(0x00, 0x100);
  put(0x48, text_address);
  put(0x90, u32(text.size()));
  put(0x1C, u32(0x100 + text.size()));
  put(0x64, data_address);
  put(0xAC, u32(data.size()));
  put(0xD8, bss_address);
  put(0xDC, bss_size);
  put(0xE0, entry);
  f.insert(f.end(), text.begin(), text.end());
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

TEST_F(OpsTest, LoaderPlacesSectionsAndSeedsTheContext) {
  std::vector<u8> text(0x300, 0x11), data(0x20, 0x22);
  // The BSS covers the data section: the data stays, the rest is zeroed.
  auto dol = make_dol(0x80003100u, 0x80003100u, text, 0x80100000u, data, 0x800FFFF0u, 0x100);
  std::memset(base + 0x800FFFF0u, 0x77, 0x100);
  std::string error;
  ASSERT_TRUE(load_dol(kModule, dol.data(), dol.size(), ctx, base, &error, LoadOptions{0x81000000u, 0x8000ABCDu}))
      << error;
  EXPECT_EQ(be32(base, 0x80003100u), 0x11111111u);
  EXPECT_EQ(be32(base, 0x80003104u), 0x60000000u);  // patched
  EXPECT_EQ(be32(base, 0xC0003108u), 0x11111111u);  // through the mirror
  EXPECT_EQ(be32(base, 0x800FFFF0u), 0u);
  EXPECT_EQ(be32(base, 0x80100000u), 0x22222222u);
  EXPECT_EQ(be32(base, 0x80100020u), 0u);
  EXPECT_EQ(be32(base, 0x80000028u), 0x01800000u);
  EXPECT_EQ(ctx.gpr[1], 0x81000000u);
  EXPECT_EQ(ctx.gpr[2], 0x80600000u);
  EXPECT_EQ(ctx.gpr[13], 0x80500000u);
  EXPECT_EQ(ctx.lr, 0x8000ABCDu);
  EXPECT_EQ(run_entry(ctx, base), int(0x81000000u ^ 0x80600000u ^ 0x80500000u ^ 0x8000ABCDu));

  struct Bad {
    std::vector<u8> bytes;
    const char* message;
  };
  auto truncated = dol;
  truncated.resize(0x180);
  const Bad bad[] = {
      {std::vector<u8>(0x40, 0), "shorter than its header"},
      {make_dol(0x80003200u, 0x80003100u, text, 0x80100000u, data, 0, 0), "is not the recompiled program's"},
      {make_dol(0x80003100u, 0x80003100u, text, 0x90000000u, data, 0, 0), "outside guest RAM"},
      {make_dol(0x80003100u, 0x80003100u, text, 0x83FFFFF0u, data, 0, 0), "outside guest RAM"},
      {make_dol(0x80003100u, 0x80003100u, text, 0x80100000u, data, 0x83FFFF00u, 0x1000), "BSS"},
      {truncated, "past the end of the file"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    error.clear();
    EXPECT_FALSE(load_dol(kModule, b.bytes.data(), b.bytes.size(), ctx, base, &error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
}

TEST_F(OpsTest, DispatchFindsFunctionsAndRecognisesReturns) {
  set_module(kModule);
  g_calls = 0;
  ctx.gpr[3] = 1;
  ctx.lr = 0x80003104u;
  call(ctx, base, 0x80003104u);  // bcl 20,31,$+4: continues, calls nothing
  EXPECT_EQ(g_calls, 0);
  call(ctx, base, 0x80003200u);
  EXPECT_EQ(ctx.gpr[3], 11u);
  ctx.gpr[1] = 0x81000000u;
  jump(ctx, base, 0x80001230u, 0x80001231u, 0x81000000u);  // back to the caller: a return
  EXPECT_EQ(g_calls, 1);
  jump(ctx, base, 0x80003200u, 0x80001230u, 0x81000000u);  // a tail call
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(find_function(0x80003300u), &guest_exit);
  EXPECT_EQ(find_function(0x80003204u), nullptr);
  EXPECT_DEATH(call(ctx, base, 0x80003204u), "call to 80003204");
  EXPECT_DEATH(jump(ctx, base, 0x80001230u, 0x80001230u, 0x80FFFFF0u), "jump to 80001230");
}

// Functions never called here: only their addresses go in and come out. Two
// layouts: functions crowded next to each other with two far away, which the
// table scatters by hash, and functions spread evenly, which it keeps in
// address order.
TEST_F(OpsTest, DispatchKeepsEveryFunctionOfALargeModuleWhereverItLies) {
  const uintptr_t near = reinterpret_cast<uintptr_t>(&guest_exit);
  auto fake = [](uintptr_t p) { return reinterpret_cast<GuestFunction>(p); };
  struct Layout {
    u32 stride;
    bool far_ones;
  };
  const Layout layouts[] = {{4, true}, {0x40, false}};
  std::vector<FuncMapping> tables[2];
  RecompiledModule modules[2];  // set_module knows a module by its address
  for (int n = 0; n < 2; ++n) {
    const Layout& layout = layouts[n];
    SCOPED_TRACE(layout.stride);
    auto address = [&](u32 i) { return 0x80004000u + layout.stride * i; };
    std::vector<FuncMapping>& rows = tables[n];
    for (u32 i = 0; i < 3000; ++i) rows.push_back({address(i), fake(near + 16 * i)});
    rows.push_back({0x80004000u, fake(near + 8)});  // a second row for an address: the first wins
    rows.push_back({address(1500), fake(near + 8)});
    const bool far = layout.far_ones && sizeof(uintptr_t) == 8;
    if (far) {
      // Further than a 32-bit distance from the rest, both ways.
      rows.push_back({0x81000000u, fake(near + (uintptr_t(3) << 32))});
      rows.push_back({0x81000004u, fake(near - (uintptr_t(3) << 32))});
    }
    modules[n] = RecompiledModule{rows.data(), rows.size(), nullptr, 0, 0x80004000u, 0, 0};
    set_module(modules[n]);
    for (u32 i = 0; i < 3000; ++i) ASSERT_EQ(find_function(address(i)), fake(near + 16 * i)) << i;
    if (far) {
      EXPECT_EQ(find_function(0x81000000u), fake(near + (uintptr_t(3) << 32)));
      EXPECT_EQ(find_function(0x81000004u), fake(near - (uintptr_t(3) << 32)));
    }
    const u32 misses[] = {0x80003FFCu, 0x80004002u, address(7) + layout.stride / 2, address(2999) + 2, address(3000),
                          0x81000008u, 0u};
    for (u32 a : misses)
      EXPECT_EQ(find_function(a), nullptr) << std::hex << a;
  }
  set_module(kModule);
  EXPECT_EQ(find_function(0x80003300u), &guest_exit);
  EXPECT_EQ(find_function(0x80004000u), nullptr);
}

TEST_F(OpsTest, LinuxCallsCheckTheirArguments) {
  struct Case {
    u32 r0, r3, r4, r5;
    u32 result;
    bool error;
  };
  std::memcpy(base + 0x80050000u, "", 1);
  const Case cases[] = {
      {4, 1, 0x80050000u, 0, 0, false},            // empty write
      {4, 3, 0x80050000u, 1, 9, true},             // EBADF
      {4, 1, 0x83FFFFFFu, 2, 14, true},            // EFAULT: past the end of RAM
      {4, 2, 0x10000000u, 4, 14, true},            // EFAULT: no memory there
      {45, 0, 0, 0, 38, true},                     // ENOSYS
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.r0 * 100 + k.r3);
    ctx.gpr[0] = k.r0;
    ctx.gpr[3] = k.r3;
    ctx.gpr[4] = k.r4;
    ctx.gpr[5] = k.r5;
    set_cr(ctx, k.error ? 0 : 0x10000000u);
    linux_user_syscall(ctx, base, 0);
    EXPECT_EQ(ctx.gpr[3], k.result);
    EXPECT_EQ((cr(ctx) >> 28) & 1, k.error ? 1u : 0u);
  }
  // exit ends run_entry with its code.
  const FuncMapping funcs[] = {{0x80003300u, guest_exit}};
  const RecompiledModule module = {funcs, 1, nullptr, 0, 0x80003300u, 0, 0};
  auto dol = make_dol(0x80003300u, 0x80003300u, std::vector<u8>(8, 0), 0x80100000u, std::vector<u8>(4, 0), 0, 0);
  std::string error;
  ASSERT_TRUE(load_dol(module, dol.data(), dol.size(), ctx, base, &error)) << error;
  EXPECT_EQ(run_entry(ctx, base), 42);
  EXPECT_EQ(run_entry(ctx, base), 42) << "run_entry can run again after an exit";
}

}  // namespace
