// Recompiles a DOL with its symbols file into a folder of generated sources,
// with an optional recomp.toml: kw-recomp-gen DOL SYMBOLS OUTDIR [RECOMP.TOML]
#include <cstdio>
#include <string>

#include "recomp/config.h"
#include "recomp/dol.h"
#include "recomp/generate.h"
#include "recomp/program.h"
#include "recomp/symbols.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kw-recomp-gen DOL SYMBOLS OUTDIR [RECOMP.TOML]\n");
    return 2;
  }
  std::string error;
  recomp::Config config;
  if (argc > 4 && !config.load(argv[4], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  recomp::Dol dol;
  recomp::SymbolFile symbols;
  recomp::Program program;
  if (!dol.load(argv[1], &error) || !symbols.load(argv[2], &error) || !program.build(dol, &symbols, config, &error) ||
      !recomp::generate(program, argv[3], nullptr, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
