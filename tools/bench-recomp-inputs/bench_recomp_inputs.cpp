// Times reading a 100,000-line symbols file and a 4 MB DOL, beside the time
// of reading the same bytes with plain fread (the floor any reader pays).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "os/text.h"
#include "recomp/dol.h"
#include "recomp/symbols.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// This is the reference time: reading the file's bytes through recomp::read_file without parsing
// them.
double fread_ms(const std::string& path) {
  auto t = Clock::now();
  std::vector<uint8_t> bytes;
  recomp::read_file(path, &bytes, nullptr);
  return ms_since(t);
}

// Calls f runs times and keeps the smallest result. best starts at 1e300, so the first call always
// replaces it.
template <typename F>
double best_of(int runs, F f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / "kw-bench-recomp-inputs";
  std::filesystem::create_directories(dir);
  const std::string sym_path = os::utf8(dir / "symbols.txt");
  const std::string dol_path = os::utf8(dir / "main.dol");

  // Symbols the way a game's file looks: functions with sizes, some objects, comments.
  recomp::SymbolFile gen;
  // Every seventh name gets the suffix, every tenth symbol is a .data object and every third has
  // global scope. Each symbol is 0x40 bytes at the address right after the previous one, so no two
  // overlap.
  for (uint32_t i = 0; i < 100000; ++i) {
    recomp::Symbol s;
    s.name = "fn_" + std::to_string(i) + (i % 7 == 0 ? "__Q2_4Game6PlayerFv" : "");
    s.section = i % 10 == 0 ? ".data" : ".text";
    s.address = 0x80003100u + i * 0x40u;
    s.kind = i % 10 == 0 ? recomp::SymbolKind::Object : recomp::SymbolKind::Function;
    s.size = 0x40;
    s.has_size = true;
    if (i % 3 == 0) s.scope = "global";
    gen.symbols.push_back(std::move(s));
  }
  std::string text = gen.serialize();
  recomp::write_file(sym_path, text.data(), text.size(), nullptr);

  recomp::DolBuilder b;
  // The seven text sections are 400 KiB each at 512 KiB steps, ending below 0x80400000, where the
  // eleven 128 KiB data sections begin. That is 7 × 400 + 11 × 128 = 4,208 KiB of section data,
  // each section filled with its own index byte.
  for (uint32_t k = 0; k < 7; ++k) b.add_text(0x80003100u + k * 0x80000u, std::vector<uint8_t>(400 * 1024, uint8_t(k)));
  for (uint32_t k = 0; k < 11; ++k) b.add_data(0x80400000u + k * 0x40000u, std::vector<uint8_t>(128 * 1024, uint8_t(k)));
  b.entry = 0x80003100;
  std::vector<uint8_t> dol_bytes = b.build();
  recomp::write_file(dol_path, dol_bytes.data(), dol_bytes.size(), nullptr);

  const int runs = 5;
  double sym_ms = best_of(runs, [&] {
    auto t = Clock::now();
    recomp::SymbolFile f;
    // The check runs inside the timed lambda, so its cost is part of sym_ms.
    if (!f.load(sym_path, nullptr) || f.symbols.size() != 100000) std::fprintf(stderr, "symbols load failed\n");
    return ms_since(t);
  });
  double sym_ref = best_of(runs, [&] { return fread_ms(sym_path); });

  double dol_ms = best_of(runs, [&] {
    auto t = Clock::now();
    recomp::Dol d;
    if (!d.load(dol_path, nullptr)) std::fprintf(stderr, "dol load failed\n");
    uint32_t sum = 0, w;
    // Every word of every section is read through read_u32, so the figure covers the per-word
    // lookup as well as the load.
    for (const recomp::DolSection& s : d.sections)
      for (uint32_t a = s.address; a < s.address + s.size; a += 4)
        if (d.read_u32(a, &w)) sum += w;
    // Storing the sum to a volatile gives it a use, so the read loop is kept.
    volatile uint32_t keep = sum;
    (void)keep;
    return ms_since(t);
  });
  double dol_ref = best_of(runs, [&] { return fread_ms(dol_path); });

  std::printf("%-44s %10s %14s\n", "input (best of 5)", "reader ms", "plain read ms");
  std::printf("%-44s %10.2f %14.2f\n", "symbols file, 100000 lines", sym_ms, sym_ref);
  char label[64];
  // Dividing by 1048576 gives mebibytes, even though the label says MB.
  std::snprintf(label, sizeof label, "DOL, %.1f MB, load + every word read", dol_bytes.size() / 1048576.0);
  std::printf("%-44s %10.2f %14.2f\n", label, dol_ms, dol_ref);
  std::printf("figure: symbols file reader, 100000 lines | %.2f ms | plain read %.2f ms | \n", sym_ms, sym_ref);
  std::printf("figure: %s | %.2f ms | plain read %.2f ms | \n", label, dol_ms, dol_ref);
  // Removes both generated input files along with their folder.
  std::filesystem::remove_all(dir);
  return 0;
}
