// Prints how fast disc::dol_sha1 hashes main.dol beside sha1sum on the same
// bytes, and how many bytes installer::identify_image reads from a large sparse
// raw image and from a CISO image (it should read only the header, the file
// table and the DOL).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "disc/image.h"
#include "disc/sha1.h"
#include "installer/images.h"
#include "mkdisc.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed steady-clock time in seconds, so MiB divided by it gives MiB/s.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Bytes this process has read through system calls so far (Linux only).
long long bytes_read() {
#ifdef __linux__
  // rchar counts bytes requested through read system calls, whether served from cache or disk, so
  // the difference around one call shows what that call asked for.
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
#endif
  // -1 off Linux or when no rchar line is found; the caller then prints that nothing was measured.
  return -1;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // The random suffix keeps two runs from sharing a directory.
  fs::path dir = fs::temp_directory_path() / ("kw-disc-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);

  // A 24 MiB main.dol in seven text and four data sections.
  std::mt19937 rng(1);
  std::vector<mkdisc::Section> sections;
  for (int i = 0; i < 11; ++i) {
    // Each section is (24 << 20) / 11 = 2287802 bytes; the fixed seed makes them identical on
    // every run.
    std::vector<unsigned char> b((24u << 20) / 11);
    for (auto& c : b) c = (unsigned char)rng();
    // Sections 0–6 are text; addresses 0x400000 apart leave room for each 2287802-byte section.
    sections.push_back({i < 7, 0x80003100u + 0x400000u * i, std::move(b)});
  }
  mkdisc::Disc d;
  d.id = "GQXJ3K";
  d.name = "Goalrush 4";
  d.dol = mkdisc::simple_dol(sections);
  d.files.push_back({"aramdata/aramdata.bin", std::vector<unsigned char>(1 << 20, 7)});
  d.min_size = 4ull << 30;  // sparse: the file system holds only the written part
  std::string iso = (dir / "big.iso").string(), ciso = (dir / "big.ciso").string(),
              dol = (dir / "main.dol").string();
  std::string error;
  // 2 MiB blocks split 4 GiB into 2048 blocks, within the 32760-block map; the default 0x8000
  // would need 131072 and fail.
  if (!mkdisc::write_raw(d, iso, &error) || !mkdisc::write_ciso(d, ciso, 2u << 20, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // main.dol on disk lets sha1sum hash exactly the bytes dol_sha1 reads from the image.
  std::ofstream(dol, std::ios::binary).write((const char*)d.dol.data(), std::streamsize(d.dol.size()));
  double mib = double(d.dol.size()) / (1 << 20);

  const int rounds = 5;
  auto t = Clock::now();
  for (int i = 0; i < rounds; ++i) disc::sha1(d.dol.data(), d.dol.size());
  double mem = rounds * mib / seconds_since(t);
  disc::Image image;
  image.open(iso);
  t = Clock::now();
  // The image is opened once, so each round times only reading and hashing the DOL.
  for (int i = 0; i < rounds; ++i) disc::dol_sha1(image);
  double from_disc = rounds * mib / seconds_since(t);
  double tool = -1;
  std::string cmd = "sha1sum '" + dol + "' >/dev/null 2>&1";
  // Without sha1sum, tool stays -1 and the comparison lines are skipped.
  if (std::system("command -v sha1sum >/dev/null 2>&1") == 0) {
    t = Clock::now();
    for (int i = 0; i < rounds; ++i)
      if (std::system(cmd.c_str()) != 0) break;
    tool = rounds * mib / seconds_since(t);
  }
  std::printf("SHA-1 of a %.1f MiB main.dol (MiB/s)\n", mib);
  std::printf("  disc::sha1 in memory      %8.1f\n", mem);
  std::printf("  disc::dol_sha1 from image %8.1f\n", from_disc);
  if (tool > 0)
  {
    // E.g. from_disc 400 and tool 500 print 80%.
    std::printf("  sha1sum on the same bytes %8.1f   (dol_sha1 at %.0f%% of it)\n", tool, 100 * from_disc / tool);
    std::printf("figure: disc::dol_sha1 from the image | %.2fx (%.0f MiB/s) | sha1sum %.0f MiB/s | >= 1.0x\n",
                from_disc / tool, from_disc, tool);
    std::printf("figure: disc::sha1 in memory | %.2fx (%.0f MiB/s) | sha1sum %.0f MiB/s | \n", mem / tool, mem, tool);
  }
  else
    std::printf("  sha1sum                   not available\n");

  // One game whose DOL hash matches the image's, so identify_image should name it for both files.
  installer::Package pkg;
  installer::GameInfo game;
  game.id = "GQXJ3K";
  game.title = "Goalrush 4";
  game.dol_sha1 = disc::to_hex(disc::sha1(d.dol.data(), d.dol.size()));
  pkg.games.push_back(game);
  std::printf("Bytes read by identify_image (DOL %llu bytes)\n", (unsigned long long)d.dol.size());
  for (const std::string& p : {iso, ciso}) {
    // Only the one identify_image call lies between the two readings.
    long long before = bytes_read();
    const installer::GameInfo* g = installer::identify_image(pkg, p);
    long long after = bytes_read();
    std::printf("  %-5s image of %6.0f MiB: %s, ", p == iso ? "raw" : "CISO",
                double(fs::file_size(p)) / (1 << 20) + (p == iso ? 0 : 0), g ? "identified" : "NOT identified");
    if (before >= 0) {
      std::printf("%lld bytes read\n", after - before);
      std::printf("figure: identify_image reads, %s image | %lld bytes | DOL %llu bytes | header, file table and DOL only\n",
                  p == iso ? "raw" : "CISO", after - before, (unsigned long long)d.dol.size());
    }
    else
      std::printf("bytes read not measured on this system\n");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
