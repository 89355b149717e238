#include "recomp/emitter.h"

#include <cstdio>
#include <set>
#include <sstream>

#include "gekko/disasm.h"
#include "gekko/ops.h"
#include "recomp/config.h"

namespace recomp {

namespace {

std::string lit(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08Xu", v);
  return buf;
}

std::string label(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "loc_%08X", v);
  return buf;
}

inline bool has_link(uint32_t w) { return w & 1; }
inline bool always_branches(uint32_t w) { return (w & 0x2800000u) == 0x2800000u; }

std::string args_of(uint32_t word, gekko::Sig sig) {
  std::string out;
  char buf[32];
  for (const gekko::FieldDesc& f : gekko::sig_fields(sig)) {
    const long long v = static_cast<long long>(gekko::field_get(f, word));
    if (f.kind == gekko::FieldKind::Mask || f.kind == gekko::FieldKind::Uimm)
      std::snprintf(buf, sizeof buf, ", 0x%llX", v);
    else
      std::snprintf(buf, sizeof buf, ", %lld", v);
    out += buf;
  }
  return out;
}

class FunctionEmitter {
 public:
  FunctionEmitter(const Program& program, const FunctionAnalysis& analysis)
      : program(&program), analysis(&analysis), function(analysis.function) {}

  std::string run();

 private:
  void line(const std::string& statement) { body << "  " << statement << "\n"; }
  void emit_branch(uint32_t address, uint32_t word, gekko::Op op);
  std::string goto_or_tail(uint32_t address, uint32_t target);
  std::string call(uint32_t target);
  std::string jump_out(const std::string& expression);
  std::string dispatch(uint32_t address);
  bool has_label_line(uint32_t target) const;
  bool falls_through() const;

  const Program* program;
  const FunctionAnalysis* analysis;
  const Function* function;
  std::ostringstream body;
  bool uses_entry_state = false;
};

bool FunctionEmitter::has_label_line(uint32_t target) const {
  return target >= function->start && target < function->end && (target - function->start) % 4 == 0 &&
         analysis->labels.count(target);
}

std::string FunctionEmitter::jump_out(const std::string& expression) {
  uses_entry_state = true;
  return "::ppc::jump(ctx, base, " + expression + ", entry_lr, entry_sp); return;";
}

std::string FunctionEmitter::goto_or_tail(uint32_t address, uint32_t target) {
  // A target inside the function is reached by goto only when a label line is
  // written for it; anything else leaves through the runtime instead.
  if (has_label_line(target)) {
    std::string s;
    if (target <= address && program->config->interrupt_checks) s = "::ppc::check_interrupts(ctx, base); ";
    return s + "goto " + label(target) + ";";
  }
  if (const Function* f = program->function_at(target)) return f->ident + "(ctx, base); return;";
  return jump_out(lit(target));
}

std::string FunctionEmitter::call(uint32_t target) {
  if (const Function* f = program->function_at(target)) {
    if (program->config->exception_return.count(f->name))
      return f->ident + "(ctx, base); if (ctx.exception_return) return;";
    return f->ident + "(ctx, base);";
  }
  return "::ppc::call(ctx, base, " + lit(target) + ");";
}

std::string FunctionEmitter::dispatch(uint32_t address) {
  auto jt = analysis->jump_tables.find(address);
  if (jt == analysis->jump_tables.end()) return jump_out("ctx.ctr & ~3u");
  std::string s = "switch (ctx.ctr & ~3u) {";
  std::set<uint32_t> written;
  for (uint32_t t : jt->second.targets) {
    if (!written.insert(t).second) continue;
    s += " case " + lit(t) + ": " + goto_or_tail(address, t);
  }
  s += " default: " + jump_out("ctx.ctr & ~3u") + " }";
  return s;
}

void FunctionEmitter::emit_branch(uint32_t address, uint32_t word, gekko::Op op) {
  const std::string next = lit(address + 4);
  const bool link = has_link(word);
  const bool always = always_branches(word);
  char cond_buf[96], ctr_buf[96];
  std::snprintf(cond_buf, sizeof cond_buf, "::ppc::bc_cond(ctx, %u, %u)", (word >> 21) & 31, (word >> 16) & 31);
  std::snprintf(ctr_buf, sizeof ctr_buf, "::ppc::bcctr_cond(ctx, %u, %u)", (word >> 21) & 31, (word >> 16) & 31);
  const std::string cond = cond_buf, ctrcond = ctr_buf;

  switch (op) {
    case gekko::Op::b: {
      const uint32_t target = direct_target(word, op, address);
      if (!link) {
        line(goto_or_tail(address, target));
      } else {
        line("ctx.lr = " + next + ";");
        if (target != address + 4) line(call(target));
      }
      return;
    }
    case gekko::Op::bc: {
      const uint32_t target = direct_target(word, op, address);
      if (!link && always)
        line(goto_or_tail(address, target));
      else if (!link)
        line("if (" + cond + ") { " + goto_or_tail(address, target) + " }");
      else
        line("{ const bool taken = " + (always ? std::string("true") : cond) + "; ctx.lr = " + next +
             "; if (taken) { " + call(target) + " } }");
      return;
    }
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
    case gekko::Op::sc:
      line("::ppc::g_hooks.syscall(ctx, base, " + lit(address) + ");");
      return;
    case gekko::Op::rfi:
      line("::ppc::g_hooks.rfi(ctx, base, " + lit(address) + "); return;");
      return;
    default:
      line("::ppc::fatal(\"invalid instruction " + lit(word) + " at " + lit(address) + "\");");
      return;
  }
}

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
  char buf[128];
  for (size_t i = 0; i < analysis->words.size(); ++i) {
    const uint32_t address = function->start + uint32_t(i * 4);
    const uint32_t word = analysis->words[i];
    const gekko::Op op = analysis->ops[i];
    if (analysis->labels.count(address)) body << label(address) << ":\n";
    std::snprintf(buf, sizeof buf, "// %08X: %s", address, gekko::disasm(word, address).c_str());
    body << "  " << buf << "\n";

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
    const std::string ident = info.ident;
    switch (info.op_class) {
      case gekko::OpClass::Alu:
        line("::ppc::op::" + ident + "(ctx" + args_of(word, info.sig) + ");");
        break;
      case gekko::OpClass::Memory: {
        auto a = analysis->accesses.find(address);
        const AccessKind kind = a == analysis->accesses.end() ? AccessKind::Checked : a->second;
        line("::ppc::op::" + ident + "<::ppc::Mem::" + access_kind_name(kind) + ">(ctx, base" +
             args_of(word, info.sig) + ");");
        break;
      }
      case gekko::OpClass::System:
        line("::ppc::op::" + ident + "(ctx, base" + args_of(word, info.sig) + ");");
        break;
      case gekko::OpClass::Trap:
        line("::ppc::op::" + ident + "(ctx, base, " + lit(address) + args_of(word, info.sig) + ");");
        break;
      case gekko::OpClass::Flow:
        emit_branch(address, word, op);
        break;
      default:
        line("::ppc::fatal(\"invalid instruction " + lit(word) + " at " + lit(address) + "\");");
        break;
    }
  }

  if (falls_through()) {
    line("// falls through to " + lit(function->end));
    if (const Function* f = program->function_at(function->end))
      line(f->ident + "(ctx, base); return;");
    else
      line(jump_out(lit(function->end)));
  }

  std::string out;
  std::snprintf(buf, sizeof buf, "// %08X - %08X", function->start, function->end);
  out += buf;
  if (!function->name.empty() && function->name != function->ident) out += " (" + comment_text(function->name) + ")";
  out += "\nPPC_FUNC_IMPL(__imp__" + function->ident + ") {\n";
  out += "  PPC_TRACE_ENTER(" + lit(function->start) + ");\n";
  if (uses_entry_state) out += "  const ::ppc::u32 entry_lr = ctx.lr;\n  const ::ppc::u32 entry_sp = ctx.gpr[1];\n";
  out += body.str();
  out += "}\nPPC_WEAK_FUNC(" + function->ident + ") { __imp__" + function->ident + "(ctx, base); }\n\n";
  return out;
}

}  // namespace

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

std::string emit_function(const Program& program, const FunctionAnalysis& analysis) {
  return FunctionEmitter(program, analysis).run();
}

}  // namespace recomp
