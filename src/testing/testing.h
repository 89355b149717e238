// Small helpers shared by the tests: a temporary folder, whole-file reads and
// writes, and where the test programs are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace testing_support {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "kw") {
    std::random_device rd;
    std::mt19937_64 rng((uint64_t(rd()) << 32) ^ rd());
    for (int i = 0; i < 100; ++i) {
      auto p = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(rng() % 1000000000ull));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) {
        path_ = p;
        break;
      }
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool write_file(const std::filesystem::path& p, const std::string& data) {
  std::error_code ec;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), std::streamsize(data.size()));
  return bool(out);
}

// The folder where the build puts its programs (tools, test children, DLLs).
// Under Wine the build's Unix paths are reached through drive Z:.
inline std::filesystem::path host_path(const char* p) {
#ifdef _WIN32
  if (p[0] == '/') return std::filesystem::path(std::string("Z:") + p);
#endif
  return std::filesystem::path(p);
}
inline std::filesystem::path test_bin() { return host_path(KICKWELL_TEST_BIN); }
inline std::filesystem::path source_dir() { return host_path(KICKWELL_SOURCE_DIR); }

#ifdef _WIN32
inline constexpr const char* kExe = ".exe";
#else
inline constexpr const char* kExe = "";
#endif

// A test program built by this tree, e.g. program("kw-testchild").
inline std::filesystem::path program(const std::string& name) { return test_bin() / (name + kExe); }

}  // namespace testing_support
