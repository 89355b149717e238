// libFuzzer entry for the image reader: each input is written to a file and
// opened as a disc image. Build with clang and -DKICKWELL_FUZZ=ON.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disc/image.h"
#include "disc/sha1.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  static const std::string path = "/tmp/kw-fuzz-" + std::to_string(getpid()) + ".img";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  disc::Image image;
  if (!image.open(path)) return 0;
  std::vector<unsigned char> out;
  image.read_dol(&out);
  disc::dol_sha1(image);
  for (const char* p : {"a/b/c.bin", "a/d.bin", "e.bin", "a", "gr3us/sound/SE/gr3.sdir"}) image.read_file(p, &out);
  return 0;
}
