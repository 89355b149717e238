// DOL executables: the reader the recompiler uses and a writer for tests and tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recomp {

// Reads a whole binary file (UTF-8 path). "cannot open PATH" when it cannot be
// opened, "cannot read PATH" when reading stops early.
bool read_file(const std::string& path, std::vector<uint8_t>* out, std::string* error = nullptr);
// Writes count bytes as the whole file, truncating it. "cannot write PATH".
bool write_file(const std::string& path, const void* bytes, size_t count, std::string* error = nullptr);

struct DolSection {
  uint32_t offset = 0;   // file offset
  uint32_t address = 0;  // load address
  uint32_t size = 0;     // bytes
  bool is_text = false;  // header slot below 7
  uint32_t index = 0;    // number within its kind (text 0-6, data 0-10)
};

inline constexpr size_t kDolHeaderSize = 0x100;
inline constexpr unsigned kDolTextSlots = 7;
inline constexpr unsigned kDolDataSlots = 11;

struct Dol {
  std::vector<uint8_t> data;         // the whole file
  std::vector<DolSection> sections;  // non-empty slots in slot order, text first
  uint32_t entry = 0;
  uint32_t bss_address = 0;
  uint32_t bss_size = 0;

  // Reads and parses a DOL file; messages begin with the path.
  bool load(const std::string& path, std::string* error = nullptr);
  // Takes the bytes as the file and reads its header. Refuses a file shorter
  // than the header and a section that reaches past the end of the file.
  bool parse(std::vector<uint8_t> bytes, std::string* error = nullptr);

  // The first section holding [address, address + length), or null. Sums are
  // taken in 64 bits, so a range never wraps.
  const DolSection* section_at(uint32_t address, uint32_t length) const;
  // The file bytes of that range, or null.
  const uint8_t* data_at(uint32_t address, uint32_t length) const;
  // The big-endian word at address (any section, any alignment); false when
  // no section holds all four bytes.
  bool read_u32(uint32_t address, uint32_t* out) const;
};

// Lays out a DOL file: sections 32-byte aligned after the header, text first.
struct DolBuilder {
  struct Pending {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<Pending> texts;  // at most 7
  std::vector<Pending> datas;  // at most 11
  uint32_t bss_address = 0;
  uint32_t bss_size = 0;
  uint32_t entry = 0;

  // Throw std::runtime_error "too many text sections" / "too many data sections".
  void add_text(uint32_t address, std::vector<uint8_t> bytes);
  void add_data(uint32_t address, std::vector<uint8_t> bytes);
  std::vector<uint8_t> build() const;
};

}  // namespace recomp
