/*
 * Turns one analysed function into C++ source text. FunctionEmitter walks the function's words in
 * order; for each it writes a label line where the analysis marks one, a disassembly comment, any
 * configured hook call, and then a single runtime call chosen by the instruction's op class, with
 * branches handed to emit_branch. A branch becomes a goto when a label line exists, a direct call
 * of a known function, or a runtime jump or call. jump_out sets uses_entry_state while the body is
 * written, so run assembles the function header only after the loop, adding entry_lr and entry_sp
 * just when they are needed.
 */
#include "recomp/emitter.h"

#include <cstdio>
#include <set>

#include "gekko/disasm.h"
#include "gekko/ops.h"
#include "recomp/config.h"

namespace recomp {

namespace {

// The numbers are formatted by hand: a game has a million instructions, and
// printf's format parsing was most of the time of writing them.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Eight upper-case hex digits, as "%08X".
void append_hex8(std::string& out, uint32_t v) {
  // Digits are filled from the right, so 0x1F becomes "0000001F".
  char buf[8];
  for (int i = 7; i >= 0; --i, v >>= 4) buf[i] = kHexDigits[v & 15];
  out.append(buf, 8);
}

// As "%llX".
void append_hex(std::string& out, unsigned long long v) {
  char buf[16];
  int n = 16;
  // The do-while writes one digit even for 0.
  do {
    buf[--n] = kHexDigits[v & 15];
    v >>= 4;
  } while (v);
  out.append(buf + n, size_t(16 - n));
}

// As "%lld".
void append_dec(std::string& out, long long v) {
  char buf[24];
  int n = 24;
  // The magnitude is negated in unsigned arithmetic, so the most negative long long yields 2^63
  // without signed overflow.
  unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    buf[--n] = char('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) buf[--n] = '-';
  out.append(buf + n, size_t(24 - n));
}

// For example, 0x1F becomes "0x0000001Fu"; the suffix keeps the literal unsigned in the generated
// code.
std::string lit(uint32_t v) {
  std::string s = "0x";
  append_hex8(s, v);
  s += 'u';
  return s;
}

// Must match the label lines run writes, e.g. "loc_8000310C".
std::string label(uint32_t v) {
  std::string s = "loc_";
  append_hex8(s, v);
  return s;
}

// The LK bit is bit 0 of a branch word.
inline bool has_link(uint32_t w) { return w & 1; }
// Tests BO bits 0x10 and 0x04 of a conditional branch, which ignore the condition bit and leave
// CTR alone, so the branch is taken unconditionally; for example, BO = 20 (blr) qualifies.
inline bool always_branches(uint32_t w) { return (w & 0x2800000u) == 0x2800000u; }

// Appends ", " and each field of the word, masks and unsigned immediates in hex.
void append_args(std::string& out, uint32_t word, gekko::Sig sig) {
  for (const gekko::FieldDesc& f : gekko::sig_fields(sig)) {
    const long long v = static_cast<long long>(gekko::field_get(f, word));
    if (f.kind == gekko::FieldKind::Mask || f.kind == gekko::FieldKind::Uimm) {
      out += ", 0x";
      append_hex(out, static_cast<unsigned long long>(v));
    } else {
      out += ", ";
      append_dec(out, v);
    }
  }
}

class FunctionEmitter {
 public:
  FunctionEmitter(const Program& program, const FunctionAnalysis& analysis)
      : program(&program), analysis(&analysis), function(analysis.function) {}

  std::string run();

 private:
  void line(const std::string& statement) {
    body += "  ";
    body += statement;
    body += '\n';
  }
  void emit_branch(uint32_t address, uint32_t word, gekko::Op op);
  std::string goto_or_tail(uint32_t address, uint32_t target);
  std::string call(uint32_t target);
  std::string jump_out(const std::string& expression);
  std::string dispatch(uint32_t address);
  bool has_label_line(uint32_t target) const;
  bool falls_through() const;

  // Neither pointer is owned; the program and the analysis must outlive the emitter.
  const Program* program;
  const FunctionAnalysis* analysis;
  const Function* function;
  std::string body;
  // Set by jump_out and read by run after the body is complete.
  bool uses_entry_state = false;
};

// run writes a label line only for labelled, word-aligned addresses inside the function, so a goto
// is allowed under exactly these conditions.
bool FunctionEmitter::has_label_line(uint32_t target) const {
  return target >= function->start && target < function->end && (target - function->start) % 4 == 0 &&
         analysis->labels.count(target);
}

// The runtime receives the link register and stack pointer captured at entry; the statement
// returns right after the jump.
std::string FunctionEmitter::jump_out(const std::string& expression) {
  uses_entry_state = true;
  return "::ppc::jump(ctx, base, " + expression + ", entry_lr, entry_sp); return;";
}

std::string FunctionEmitter::goto_or_tail(uint32_t address, uint32_t target) {
  // A target inside the function is reached by goto only when a label line is
  // written for it; anything else leaves through the runtime instead.
  if (has_label_line(target)) {
    std::string s;
    // A backward branch, or a branch to itself, checks interrupts first when the config enables
    // it, so a guest loop still lets interrupts be delivered.
    if (target <= address && program->config->interrupt_checks) s = "::ppc::check_interrupts(ctx, base); ";
    return s + "goto " + label(target) + ";";
  }
  // A target that is another function's start becomes a tail call followed by return.
  if (const Function* f = program->function_at(target)) return f->ident + "(ctx, base); return;";
  return jump_out(lit(target));
}

std::string FunctionEmitter::call(uint32_t target) {
  if (const Function* f = program->function_at(target)) {
    // For functions named in exception_return, the caller returns at once when the callee sets
    // ctx.exception_return.
    if (program->config->exception_return.count(f->name))
      return f->ident + "(ctx, base); if (ctx.exception_return) return;";
    return f->ident + "(ctx, base);";
  }
  // A target without a known function goes through the runtime with its address.
  return "::ppc::call(ctx, base, " + lit(target) + ");";
}

// Without a jump table for this bcctr, the code jumps out on CTR with its low two bits cleared.
std::string FunctionEmitter::dispatch(uint32_t address) {
  auto jt = analysis->jump_tables.find(address);
  if (jt == analysis->jump_tables.end()) return jump_out("ctx.ctr & ~3u");
  std::string s = "switch (ctx.ctr & ~3u) {";
  std::set<uint32_t> written;
  for (uint32_t t : jt->second.targets) {
    // A target that appears twice in the table gets one case, since repeated case labels would not
    // compile.
    if (!written.insert(t).second) continue;
    s += " case " + lit(t) + ": " + goto_or_tail(address, t);
  }
  // A CTR value matching no table entry still leaves through the runtime.
  s += " default: " + jump_out("ctx.ctr & ~3u") + " }";
  return s;
}

void FunctionEmitter::emit_branch(uint32_t address, uint32_t word, gekko::Op op) {
  const std::string next = lit(address + 4);
  const bool link = has_link(word);
  const bool always = always_branches(word);
  std::string bo_bi;
  // With BO = 12 and BI = 2 the condition reads "::ppc::bc_cond(ctx, 12, 2)".
  append_dec(bo_bi, (word >> 21) & 31);
  bo_bi += ", ";
  append_dec(bo_bi, (word >> 16) & 31);
  bo_bi += ')';
  const std::string cond = "::ppc::bc_cond(ctx, " + bo_bi, ctrcond = "::ppc::bcctr_cond(ctx, " + bo_bi;

  switch (op) {
    case gekko::Op::b: {
      const uint32_t target = direct_target(word, op, address);
      if (!link) {
        line(goto_or_tail(address, target));
      } else {
        line("ctx.lr = " + next + ";");
        // A bl to the very next instruction only sets LR and emits no call, so execution simply
        // continues there, as on the guest.
        if (target != address + 4) line(call(target));
      }
      return;
    }
    case gekko::Op::bc: {
      const uint32_t target = direct_target(word, op, address);
      // With link, the condition is evaluated before LR is overwritten, and the call happens after
      // LR holds the return address.
      if (!link && always)
        line(goto_or_tail(address, target));
      else if (!link)
        line("if (" + cond + ") { " + goto_or_tail(address, target) + " }");
      else
        line("{ const bool taken = " + (always ? std::string("true") : cond) + "; ctx.lr = " + next +
             "; if (taken) { " + call(target) + " } }");
      return;
    }
    // For bclrl the target is read from LR before LR is set to the next address; otherwise the
    // call would go to its own return address.
    case gekko::Op::bclr:
      if (!link && always)
        line("return;");
      else if (!link)
        line("if (" + cond + ") return;");
      else
        line("{ const bool taken = " + (always ? std::string("true") : cond) +
             "; const ::ppc::u32 target = ctx.lr & ~3u; ctx.lr = " + next +
             "; if (taken) ::ppc::call(ctx, base, target); }");
      return;
    case gekko::Op::bcctr:
      if (!link && always)
        line(dispatch(address));
      else if (!link)
        line("if (" + ctrcond + ") { " + dispatch(address) + " }");
      else
        line("{ const bool taken = " + (always ? std::string("true") : ctrcond) +
             "; const ::ppc::u32 target = ctx.ctr & ~3u; ctx.lr = " + next +
             "; if (taken) ::ppc::call(ctx, base, target); }");
      return;
    // Execution continues after the syscall hook; rfi returns from the generated function after
    // its hook.
    case gekko::Op::sc:
      line("::ppc::g_hooks.syscall(ctx, base, " + lit(address) + ");");
      return;
    case gekko::Op::rfi:
      line("::ppc::g_hooks.rfi(ctx, base, " + lit(address) + "); return;");
      return;
    // Any other Flow op is written as a fatal runtime error.
    default:
      line("::ppc::fatal(\"invalid instruction " + lit(word) + " at " + lit(address) + "\");");
      return;
  }
}

// Decides whether control can run past the last instruction. An empty function counts as falling
// through; a returning hook on the last word, rfi, an unlinked b, or an unconditional unlinked bc,
// bclr or bcctr ends the function. For example, a function ending in blr gets no fall-through
// code.
bool FunctionEmitter::falls_through() const {
  if (analysis->words.empty()) return true;
  const uint32_t last = function->end - 4;
  const auto& hooks = program->config->hooks;
  auto h = hooks.find(last);
  if (h != hooks.end() && h->second.returns) return false;
  const uint32_t w = analysis->words.back();
  const gekko::Op op = analysis->ops.back();
  if (op == gekko::Op::rfi) return false;
  if (op == gekko::Op::b && !has_link(w)) return false;
  if ((op == gekko::Op::bc || op == gekko::Op::bclr || op == gekko::Op::bcctr) && !has_link(w) &&
      always_branches(w))
    return false;
  return true;
}

std::string FunctionEmitter::run() {
  const auto& hooks = program->config->hooks;
  // Reserves a guess of 96 bytes per instruction to limit reallocation.
  body.reserve(analysis->words.size() * 96);
  std::string statement;
  for (size_t i = 0; i < analysis->words.size(); ++i) {
    const uint32_t address = function->start + uint32_t(i * 4);
    const uint32_t word = analysis->words[i];
    const gekko::Op op = analysis->ops[i];
    if (analysis->labels.count(address)) {
      body += "loc_";
      append_hex8(body, address);
      body += ":\n";
    }
    // The comment line was cut at 127 bytes when it was formatted into a buffer.
    const size_t comment_start = body.size();
    body += "  // ";
    append_hex8(body, address);
    body += ": ";
    body += gekko::disasm(word, address);
    if (body.size() - comment_start > 2 + 127) body.resize(comment_start + 2 + 127);
    body += '\n';

    // A hook runs before the instruction at its address; with returns set the instruction is
    // dropped and the function returns, with skip set it is dropped, otherwise it follows.
    auto h = hooks.find(address);
    if (h != hooks.end()) {
      line(h->second.function + "(ctx, base);");
      if (h->second.returns) {
        line("return;");
        continue;
      }
      if (h->second.skip) continue;
    }

    if (op == gekko::Op::invalid) {
      line("::ppc::fatal(\"invalid instruction " + lit(word) + " at " + lit(address) + "\");");
      continue;
    }
    const gekko::OpInfo& info = gekko::op_info(op);
    // One operation call: "  ::ppc::op::IDENT" + head + the fields + ");".
    auto op_line = [&](const char* head) {
      body += "  ::ppc::op::";
      body += info.ident;
      body += head;
      append_args(body, word, info.sig);
      body += ");\n";
    };
    switch (info.op_class) {
      case gekko::OpClass::Alu:
        op_line("(ctx");
        break;
      case gekko::OpClass::Memory: {
        auto a = analysis->accesses.find(address);
        // Addresses the analysis did not classify use Checked access.
        const AccessKind kind = a == analysis->accesses.end() ? AccessKind::Checked : a->second;
        // statement is reused across iterations; op_line reads its c_str before the next change.
        statement = "<::ppc::Mem::";
        statement += access_kind_name(kind);
        statement += ">(ctx, base";
        op_line(statement.c_str());
        break;
      }
      case gekko::OpClass::System:
        op_line("(ctx, base");
        break;
      case gekko::OpClass::Trap:
        // Traps receive the address of their own instruction as an extra argument.
        statement = "(ctx, base, " + lit(address);
        op_line(statement.c_str());
        break;
      case gekko::OpClass::Flow:
        emit_branch(address, word, op);
        break;
      default:
        line("::ppc::fatal(\"invalid instruction " + lit(word) + " at " + lit(address) + "\");");
        break;
    }
  }

  // Falling off the end continues at function->end, either as a tail call of the function that
  // starts there or through the runtime.
  if (falls_through()) {
    line("// falls through to " + lit(function->end));
    if (const Function* f = program->function_at(function->end))
      line(f->ident + "(ctx, base); return;");
    else
      line(jump_out(lit(function->end)));
  }

  std::string out = "// ";
  append_hex8(out, function->start);
  out += " - ";
  append_hex8(out, function->end);
  // The symbol name is shown only when it differs from the identifier, escaped so that a control
  // byte cannot break the comment line.
  if (!function->name.empty() && function->name != function->ident) out += " (" + comment_text(function->name) + ")";
  out += "\nPPC_FUNC_IMPL(__imp__" + function->ident + ") {\n";
  out += "  PPC_TRACE_ENTER(" + lit(function->start) + ");\n";
  // Declared only when the body contains a jump_out, which is known only now that the body is
  // written.
  if (uses_entry_state) out += "  const ::ppc::u32 entry_lr = ctx.lr;\n  const ::ppc::u32 entry_sp = ctx.gpr[1];\n";
  out += body;
  // The identifier forwards to the __imp__ body.
  out += "}\nPPC_WEAK_FUNC(" + function->ident + ") { __imp__" + function->ident + "(ctx, base); }\n\n";
  return out;
}

}  // namespace

// Bytes 0x00 through 0x1F and 0x7F are escaped, so a tab becomes "\x09"; bytes from 0x80 upward
// pass through unchanged, which keeps UTF-8 names intact.
std::string comment_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

// Each function gets a fresh emitter, so body and uses_entry_state always start empty.
std::string emit_function(const Program& program, const FunctionAnalysis& analysis) {
  return FunctionEmitter(program, analysis).run();
}

}  // namespace recomp
