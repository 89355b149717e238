// Real compiler output: the PowerPC sample programs recompile with their
// switch tables resolved, and the result compiles against the runtime.
#include <gtest/gtest.h>

#include <filesystem>

#include "recomp/generate.h"
#include "recomp_fixture.h"

namespace fs = std::filesystem;

namespace {

// Handles every DOL under the test binary folder, each with a .symbols.txt beside it. For each, it
// builds a Program with a default Config, generates code, and checks that the report names no
// unresolved bctr and no invalid instruction. If a host g++ exists, the output is then
// syntax-checked against the declared runtime, and also against the kit headers when they are
// present.
TEST(RecompileSamples, SwitchTablesResolveAndOutputCompiles) {
#ifdef _WIN32
  GTEST_SKIP() << "the sample programs are built in the Linux tree only";
#endif
  const fs::path dir = testing_support::test_bin() / "ppcprog";
  std::vector<fs::path> dols;
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".dol") dols.push_back(e.path());
  // Skips rather than fails when no sample has been built.
  if (dols.empty()) GTEST_SKIP() << "no sample programs in " << dir << " (powerpc-linux-gnu-gcc missing?)";

  testing_support::TempDir tmp;
  fx::write_runtime_decls(tmp / "decls");
  bool saw_table = false;
  for (const fs::path& dol_path : dols) {
    SCOPED_TRACE(dol_path.filename().string());
    recomp::Dol dol;
    recomp::SymbolFile symbols;
    recomp::Config config;
    std::string error;
    ASSERT_TRUE(dol.load(dol_path.string(), &error)) << error;
    fs::path sym = dol_path;
    sym.replace_extension(".symbols.txt");
    ASSERT_TRUE(symbols.load(sym.string(), &error)) << error;
    recomp::Program program;
    ASSERT_TRUE(program.build(dol, &symbols, config, &error)) << error;
    // Each sample writes into its own folder named after its stem, so compiles sees only that
    // sample's .cpp files.
    const fs::path out = tmp / dol_path.stem().string();
    recomp::GenerateStats stats;
    ASSERT_TRUE(recomp::generate(program, out.string(), &stats, &error)) << error;
    const std::string report = testing_support::read_file(out / "recomp_report.txt");
    EXPECT_EQ(report.find("unresolved bctr"), std::string::npos) << report;
    EXPECT_EQ(report.find("invalid instruction"), std::string::npos) << report;
    EXPECT_GT(stats.functions, 0u);
    if (dol_path.stem() == "switch") {
      EXPECT_GE(stats.jump_tables, 1u) << report;
      saw_table = stats.jump_tables > 0;
    }
    if (fx::have_host_gxx()) {
      std::string log;
      EXPECT_TRUE(fx::compiles(out, tmp / "decls", &log)) << log;
      const fs::path kit = fx::kit_runtime();
      if (!kit.empty()) {
        EXPECT_TRUE(fx::compiles(out, kit, &log)) << log;
      }
    }
  }
  // Passes when switch.dol is absent. When it is present, the switch sample must have produced at
  // least one jump table.
  EXPECT_TRUE(saw_table || !fs::exists(dir / "switch.dol"));
}

}  // namespace
