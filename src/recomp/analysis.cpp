/*
 * Analyzes one function's code for the emitter. It loads each word, with configured patches taking
 * precedence over the DOL, and decodes it. It then repeats passes of label collection, basic-block
 * building, propagation of known constant GPR values and jump-table discovery, until a pass finds
 * no new table or kMaxPasses passes have run; each table found adds labels and block edges for the
 * next pass. Using the final block entry states, it classifies every load and store address and
 * warns about unresolved bctrs and invalid words.
 */
#include "recomp/analysis.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "recomp/config.h"
#include "recomp/dol.h"

namespace recomp {

namespace {

// Each pass can only add tables; this caps the work when one discovery keeps enabling another.
constexpr int kMaxPasses = 8;
// An unsized table stops here, or sooner at the first word that is not an aligned address inside
// the function.
constexpr uint32_t kMaxUnsizedTable = 1024;

// gpr[r] holds a value only while bit r of known is set.
struct RegState {
  uint32_t gpr[32] = {};
  uint32_t known = 0;
};

// start and end bound the block's addresses, with end excluded; entry is what every predecessor
// path seen so far agrees on.
struct Block {
  uint32_t start = 0;
  uint32_t end = 0;
  std::vector<uint32_t> successors;
  RegState entry;
  bool visited = false;
};

inline uint32_t field_rd(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t field_ra(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t field_rb(uint32_t w) { return (w >> 11) & 31; }
inline bool has_link(uint32_t w) { return w & 1; }
// True when the BO field has the branch-always form, which ignores both the condition and CTR, so
// there is no fall-through.
inline bool always_branches(uint32_t w) { return (w & 0x2800000u) == 0x2800000u; }
inline bool knows(const RegState& s, uint32_t r) { return (s.known >> r) & 1; }
inline void set_reg(RegState& s, uint32_t r, uint32_t v) {
  s.gpr[r] = v;
  s.known |= 1u << r;
}
inline void forget(RegState& s, uint32_t r) { s.known &= ~(1u << r); }

// The readable words of a configured table, in table order. The table ends
// with the address space instead of wrapping, and a gap between sections is
// passed in one step, so a count far beyond the DOL's data costs no more
// than the data itself.
JumpTable configured_table(const Dol& dol, const JumpTableOverride& jt) {
  JumpTable table{jt.table, {}};
  // Capped at 2^32, so a table at 0xFFFFFFF0 with count 10 yields only 4 words instead of wrapping
  // to 0.
  const uint64_t end = std::min(uint64_t(jt.table) + 4 * uint64_t(jt.count), uint64_t(1) << 32);
  for (uint64_t a = jt.table; a < end;) {
    uint32_t w;
    if (dol.read_u32(uint32_t(a), &w)) {
      table.targets.push_back(w);
      a += 4;
      continue;
    }
    // No word from here to the next section's start can be read.
    uint64_t next = end;
    for (const DolSection& s : dol.sections)
      if (s.address > a) next = std::min(next, uint64_t(s.address));
    // The jump is rounded up to whole words so a stays on the table's 4-byte grid; with no later
    // section it lands on end and the loop stops.
    a += (next - a + 3) / 4 * 4;
  }
  return table;
}

// A count of 0 is handled apart because shifting by 32 is undefined.
inline uint32_t rotl(uint32_t v, uint32_t n) { return n ? (v << n) | (v >> (32 - n)) : v; }

// The PowerPC mask from bit mb to bit me (bit 0 is the most significant),
// wrapping around when me < mb.
inline uint32_t ppc_mask(uint32_t mb, uint32_t me) {
  // For mb=16, me=23 this gives 0x0000FF00; for mb=28, me=3 it wraps: 0xF | 0xF0000000 =
  // 0xF000000F.
  const uint32_t from = 0xFFFFFFFFu >> mb;
  const uint32_t to = 0xFFFFFFFFu << (31 - me);
  return mb <= me ? (from & to) : (from | to);
}

// Instructions that end a block; the address after one always starts a new block.
bool is_flow(gekko::Op op) {
  return op == gekko::Op::bc || op == gekko::Op::sc || op == gekko::Op::b || op == gekko::Op::bclr ||
         op == gekko::Op::rfi || op == gekko::Op::bcctr;
}

// Advances s over one instruction: the cases below compute new constants, and anything else makes
// every GPR it writes unknown.
void transfer(RegState& s, uint32_t w, gekko::Op op) {
  const uint32_t rd = field_rd(w), ra = field_ra(w), rb = field_rb(w);
  switch (op) {
    case gekko::Op::addi:
    case gekko::Op::addis: {
      // addi sign-extends (0xFFFF is -1), addis shifts (0x8000 becomes 0x80000000); an rA of 0
      // means the literal zero, not r0.
      const uint32_t imm = op == gekko::Op::addi ? uint32_t(int32_t(int16_t(w & 0xFFFF))) : (w & 0xFFFF) << 16;
      if (ra == 0)
        set_reg(s, rd, imm);
      else if (knows(s, ra))
        set_reg(s, rd, s.gpr[ra] + imm);
      else
        forget(s, rd);
      return;
    }
    case gekko::Op::rlwinm: {
      // rS sits where rD does; the result goes to rA.
      if (knows(s, rd))
        set_reg(s, ra, rotl(s.gpr[rd], rb) & ppc_mask((w >> 6) & 31, (w >> 1) & 31));
      else
        forget(s, ra);
      return;
    }
    case gekko::Op::ori:
    case gekko::Op::oris:
    case gekko::Op::xori:
    case gekko::Op::xoris: {
      if (!knows(s, rd)) {
        forget(s, ra);
        return;
      }
      // Unlike addi, these immediates are zero-extended.
      uint32_t imm = w & 0xFFFF;
      if (op == gekko::Op::oris || op == gekko::Op::xoris) imm <<= 16;
      const bool is_or = op == gekko::Op::ori || op == gekko::Op::oris;
      set_reg(s, ra, is_or ? (s.gpr[rd] | imm) : (s.gpr[rd] ^ imm));
      return;
    }
    // The result is known only when both sources are known.
    case gekko::Op::or_:
      if (knows(s, rd) && knows(s, rb))
        set_reg(s, ra, s.gpr[rd] | s.gpr[rb]);
      else
        forget(s, ra);
      return;
    case gekko::Op::b:
    case gekko::Op::bc:
    case gekko::Op::bclr:
    case gekko::Op::bcctr:
      if (has_link(w)) {
        // A call clobbers the volatile registers only.
        s.known &= ~(0x1FF8u | 1u);
        return;
      }
      break;
    default:
      break;
  }
  // Unlinked branches and every other op reach here, so a constant is never kept in a register the
  // instruction overwrote.
  s.known &= ~gekko::gpr_writes(w, op);
}

// Holds one function's analysis: the results go straight into out_, blocks_ is rebuilt on each
// pass, and entry_state_ has the small-data base values known at function entry.
class Analyzer {
 public:
  Analyzer(const Program& program, const Function& function, FunctionAnalysis* out)
      : program_(program), fn_(function), out_(*out) {}

  void run();

 private:
  bool inside(uint32_t a) const { return a >= fn_.start && a < fn_.end; }
  // No range check: callers test inside() first.
  size_t index_of(uint32_t a) const { return (a - fn_.start) / 4; }
  uint32_t word_at(uint32_t a) const { return out_.words[index_of(a)]; }
  gekko::Op op_at(uint32_t a) const { return out_.ops[index_of(a)]; }

  bool pass();
  void build_blocks();
  void propagate();
  bool discover_tables();
  bool discover_table(const Block& block);
  void classify_accesses();
  void collect_warnings();

  const Program& program_;
  const Function& fn_;
  FunctionAnalysis& out_;
  RegState entry_state_;
  std::map<uint32_t, Block> blocks_;
};

void Analyzer::run() {
  out_.function = &fn_;
  // A trailing partial word is dropped.
  const uint64_t count = (uint64_t(fn_.end) - fn_.start) / 4;
  out_.words.resize(count);
  out_.ops.resize(count);
  const auto& patches = program_.config->patches;
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t a = fn_.start + uint32_t(i * 4);
    uint32_t word = 0;
    auto p = patches.find(a);
    if (p != patches.end())
      word = p->second;
    else if (!program_.dol->read_u32(a, &word))
      word = 0;
    out_.words[i] = word;
    out_.ops[i] = gekko::decode(word);
  }

  // Configured tables are set before any pass, so discovery skips those bctrs and never replaces
  // their tables.
  for (const JumpTableOverride& jt : program_.config->jump_tables) {
    if (!inside(jt.bctr)) continue;
    out_.jump_tables[jt.bctr] = configured_table(*program_.dol, jt);
  }

  // Known values for r13 and r2 let small-data accesses resolve in every block.
  if (program_.config->sda_base) set_reg(entry_state_, 13, *program_.config->sda_base);
  if (program_.config->sda2_base) set_reg(entry_state_, 2, *program_.config->sda2_base);

  // With no words there is no first block for propagate to start from.
  if (count == 0) return;
  // The loop body is empty: each pass runs in the condition, and another follows only while a new
  // table was found.
  for (int n = 1; pass() && n < kMaxPasses; ++n) {
  }
  classify_accesses();
  collect_warnings();
}

bool Analyzer::pass() {
  // Labels are rebuilt from scratch each pass, so targets of tables found in the previous pass
  // join them.
  out_.labels.clear();
  for (uint32_t a = fn_.start; inside(a); a += 4) {
    const gekko::Op op = op_at(a);
    const uint32_t w = word_at(a);
    // Linked branches are calls and need no label.
    if ((op == gekko::Op::b || op == gekko::Op::bc) && !has_link(w)) {
      const uint32_t t = direct_target(w, op, a);
      if (inside(t)) out_.labels.insert(t);
    }
  }
  for (const auto& [bctr, table] : out_.jump_tables)
    for (uint32_t t : table.targets)
      if (inside(t)) out_.labels.insert(t);

  build_blocks();
  propagate();
  return discover_tables();
}

void Analyzer::build_blocks() {
  blocks_.clear();
  std::set<uint32_t> starts{fn_.start};
  // A label between two instructions (a table word off the 4-byte grid)
  // cannot start a block: no instruction is there.
  for (uint32_t l : out_.labels)
    if ((l - fn_.start) % 4 == 0) starts.insert(l);
  for (uint32_t a = fn_.start; inside(a); a += 4)
    if (is_flow(op_at(a)) && inside(a + 4) && a + 4 > a) starts.insert(a + 4);

  for (auto it = starts.begin(); it != starts.end(); ++it) {
    auto next = std::next(it);
    Block b;
    b.start = *it;
    // Blocks tile the function with no gaps; the last one runs to fn_.end.
    b.end = next == starts.end() ? fn_.end : *next;
    blocks_.emplace(b.start, std::move(b));
  }

  for (auto& [start, b] : blocks_) {
    // The last instruction of each block decides its successors; targets outside the function are
    // dropped by add.
    const uint32_t last = b.end - 4;
    const uint32_t w = word_at(last);
    const gekko::Op op = op_at(last);
    auto add = [&](uint32_t t) {
      if (inside(t)) b.successors.push_back(t);
    };
    const bool link = has_link(w);
    if (op == gekko::Op::b && !link) {
      add(direct_target(w, op, last));
    } else if (op == gekko::Op::bc && !link) {
      add(direct_target(w, op, last));
      if (!always_branches(w)) add(b.end);
    } else if (op == gekko::Op::bclr && !link) {
      // An unlinked bclr returns; only a conditional one can fall through.
      if (!always_branches(w)) add(b.end);
    } else if (op == gekko::Op::bcctr && !link) {
      auto jt = out_.jump_tables.find(last);
      if (jt != out_.jump_tables.end())
        for (uint32_t t : jt->second.targets) add(t);
      if (!always_branches(w)) add(b.end);
    } else if (op == gekko::Op::rfi) {
    } else {
      add(b.end);
    }
  }
}

// Worklist propagation: a block's first visit copies its predecessor's exit state; later visits
// keep only registers known with the same value on both paths and requeue the block when that set
// shrinks. Known bits never come back, so each block is requeued at most 32 times.
void Analyzer::propagate() {
  std::deque<uint32_t> queue;
  Block& first = blocks_.at(fn_.start);
  first.entry = entry_state_;
  first.visited = true;
  queue.push_back(fn_.start);
  while (!queue.empty()) {
    const Block& b = blocks_.at(queue.front());
    queue.pop_front();
    RegState st = b.entry;
    for (uint32_t a = b.start; a < b.end; a += 4) transfer(st, word_at(a), op_at(a));
    for (uint32_t s : b.successors) {
      auto it = blocks_.find(s);
      if (it == blocks_.end()) continue;  // an off-grid table word
      Block& sb = it->second;
      if (!sb.visited) {
        sb.visited = true;
        sb.entry = st;
        queue.push_back(s);
        continue;
      }
      uint32_t both = sb.entry.known & st.known;
      for (uint32_t r = 0; r < 32; ++r)
        if (((both >> r) & 1) && sb.entry.gpr[r] != st.gpr[r]) both &= ~(1u << r);
      if (both != sb.entry.known) {
        sb.entry.known = both;
        queue.push_back(s);
      }
    }
  }
  // Blocks no path reaches still get the entry state, so they see the small-data bases too.
  for (auto& [start, b] : blocks_)
    if (!b.visited) b.entry = entry_state_;
}

// Only unlinked bcctrs without a table are tried; the result tells whether any table was added.
bool Analyzer::discover_tables() {
  bool found = false;
  for (const auto& [start, b] : blocks_) {
    const uint32_t last = b.end - 4;
    if (op_at(last) != gekko::Op::bcctr || has_link(word_at(last))) continue;
    if (out_.jump_tables.count(last)) continue;
    if (discover_table(b)) found = true;
  }
  return found;
}

// Matches lwzx rS,rA,rB followed later in the same block by mtctr rS before the bctr, with the
// table base taken from a register whose value is known at the lwzx.
bool Analyzer::discover_table(const Block& b) {
  const uint32_t last = b.end - 4;
  std::vector<RegState> before;
  RegState st = b.entry;
  // before[i] is the state before the i-th instruction, so the base register can be read as it was
  // at the load.
  for (uint32_t a = b.start; a < b.end; a += 4) {
    before.push_back(st);
    transfer(st, word_at(a), op_at(a));
  }
  auto state_before = [&](uint32_t a) -> const RegState& { return before[(a - b.start) / 4]; };

  uint32_t mtctr = 0;
  bool have_mtctr = false;
  for (uint32_t a = last; a > b.start;) {
    a -= 4;
    const uint32_t w = word_at(a);
    // The SPR number's two 5-bit halves are swapped in the word; reassembled, 9 is CTR.
    if (op_at(a) == gekko::Op::mtspr && ((((w >> 6) & 0x3E0) | ((w >> 16) & 0x1F)) == 9)) {
      mtctr = a;
      have_mtctr = true;
      break;
    }
  }
  if (!have_mtctr) return false;

  const uint32_t rs = field_rd(word_at(mtctr));
  uint32_t load = 0;
  bool have_load = false;
  for (uint32_t a = mtctr; a > b.start;) {
    a -= 4;
    // The nearest earlier instruction writing rS must be a lwzx loading rS, or there is no table.
    if (gekko::gpr_writes(word_at(a), op_at(a)) & (1u << rs)) {
      load = a;
      have_load = true;
      break;
    }
  }
  if (!have_load || op_at(load) != gekko::Op::lwzx || field_rd(word_at(load)) != rs) return false;

  const RegState& s = state_before(load);
  const uint32_t ra = field_ra(word_at(load)), rb = field_rb(word_at(load));
  uint32_t base;
  // rA is preferred as the base, with rB as the index; an rA of 0 reads as the literal zero, so
  // only rB can serve then.
  if (ra != 0 && knows(s, ra))
    base = s.gpr[ra];
  else if (knows(s, rb))
    base = s.gpr[rb];
  else
    return false;

  JumpTable table{base, {}};
  // Words up to the top of the address space: a table does not wrap.
  const uint32_t room = uint32_t(((uint64_t(1) << 32) - base) / 4);
  auto sized = program_.object_sizes.find(base);
  // A known object size at the base gives the exact length, and its words are taken without
  // checks.
  if (sized != program_.object_sizes.end()) {
    const uint32_t count = std::min(sized->second / 4, room);
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t w;
      if (!program_.dol->read_u32(base + 4 * k, &w)) break;
      table.targets.push_back(w);
    }
  } else {
    for (uint32_t k = 0; k < std::min(kMaxUnsizedTable, room); ++k) {
      uint32_t w;
      if (!program_.dol->read_u32(base + 4 * k, &w)) break;
      if (!inside(w) || w % 4 != 0) break;
      table.targets.push_back(w);
    }
  }
  // An empty table is not recorded, so the bctr stays unresolved and gets a warning.
  if (table.targets.empty()) return false;
  out_.jump_tables[last] = std::move(table);
  return true;
}

// Walks each block again from its final entry state and records an AccessKind for every memory
// instruction.
void Analyzer::classify_accesses() {
  auto is_abi_base = [](uint32_t r) { return r == 1 || r == 2 || r == 13; };
  for (const auto& [start, b] : blocks_) {
    RegState st = b.entry;
    for (uint32_t a = b.start; a < b.end; a += 4) {
      const uint32_t w = word_at(a);
      const gekko::Op op = op_at(a);
      const gekko::OpInfo& info = gekko::op_info(op);
      if (info.op_class == gekko::OpClass::Memory) {
        const uint32_t ra = field_ra(w), rb = field_rb(w);
        // An rA of 0 is the literal zero except in update forms.
        const bool literal_zero = ra == 0 && !(info.flags & gekko::kFlagUpdate);
        const bool base_known = literal_zero || knows(st, ra);
        const uint32_t base = literal_zero ? 0 : st.gpr[ra];
        AccessKind kind;
        int32_t disp = -1;
        bool displacement_form = true;
        switch (info.sig) {
          case gekko::Sig::D_LOAD:
          case gekko::Sig::D_STORE:
          case gekko::Sig::D_FLOAD:
          case gekko::Sig::D_FSTORE: disp = int16_t(w & 0xFFFF); break;
          // The psq displacement is a signed 12-bit field, so 0xFFF is -1.
          case gekko::Sig::PSQ_D: disp = int32_t((w & 0xFFF) << 20) >> 20; break;
          case gekko::Sig::X_LSWI:
          // lswi and stswi address rA alone.
          case gekko::Sig::X_STSWI: disp = 0; break;
          default: displacement_form = false; break;
        }
        if (displacement_form) {
          if (base_known)
            kind = classify_address(base + uint32_t(disp));
          else
            kind = is_abi_base(ra) ? AccessKind::Ram : AccessKind::Checked;
        } else if (base_known && knows(st, rb)) {
          kind = classify_address(base + st.gpr[rb]);
        } else if (!literal_zero && is_abi_base(ra)) {
          kind = AccessKind::Ram;
        } else if (is_abi_base(rb)) {
          kind = AccessKind::Ram;
        } else if (!literal_zero && knows(st, ra) && classify_address(st.gpr[ra]) == AccessKind::Ram) {
          kind = AccessKind::Ram;
        } else if (knows(st, rb) && classify_address(st.gpr[rb]) == AccessKind::Ram) {
          kind = AccessKind::Ram;
        } else {
          kind = AccessKind::Checked;
        }
        out_.accesses[a] = kind;
      }
      transfer(st, w, op);
    }
  }
}

void Analyzer::collect_warnings() {
  // 96 bytes fits the longer message with both 8-digit hex fields.
  char buf[96];
  for (uint32_t a = fn_.start; inside(a); a += 4) {
    const gekko::Op op = op_at(a);
    // Same test as discover_tables, so every unlinked bcctr left without a table warns.
    if (op == gekko::Op::bcctr && !has_link(word_at(a)) && !out_.jump_tables.count(a)) {
      std::snprintf(buf, sizeof buf, "unresolved bctr at %08X (dispatched at runtime)", a);
      out_.warnings.push_back(buf);
    } else if (op == gekko::Op::invalid) {
      std::snprintf(buf, sizeof buf, "invalid instruction %08X at %08X", word_at(a), a);
      out_.warnings.push_back(buf);
    }
  }
}

}  // namespace

// The result keeps a pointer to function, so function must outlive it.
FunctionAnalysis Program::analyze(const Function& function) const {
  FunctionAnalysis out;
  Analyzer(*this, function, &out).run();
  return out;
}

}  // namespace recomp
