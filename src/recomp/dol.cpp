/*
 * Reads and writes DOL executables. parse takes the whole file, walks the 18 header slots (text
 * slots first, then data) through three parallel arrays of file offsets, load addresses and sizes,
 * keeps the non-empty ones as sections, then reads the bss range and entry point. Address lookups
 * chain section_at, then data_at, then read_u32. DolBuilder runs the same layout backwards: it
 * starts from a zeroed header, appends each pending section after padding to 32 bytes and fills
 * that section's slot.
 */
#include "recomp/dol.h"

#include <cstdio>
#include <stdexcept>

#include "os/text.h"

namespace recomp {
namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// 18 slots of 4 bytes make each header array 0x48 bytes long, which is why the arrays start at
// 0x00, 0x48 and 0x90.
constexpr unsigned kSlots = kDolTextSlots + kDolDataSlots;

}  // namespace

bool read_file(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  // A read that stops early would hand a cut-off file to the parser as if whole.
  std::string bytes;
  if (!os::read_file(path, &bytes, error)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool write_file(const std::string& path, const void* bytes, size_t count, std::string* error) {
  FILE* f = os::fopen_utf8(path, "wb");
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  // A zero count writes nothing and succeeds if the close does.
  bool ok = count == 0 || std::fwrite(bytes, 1, count, f) == count;
  // The file is closed even after a short write; buffered bytes that fail to reach the disk only
  // show up as an error here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

bool Dol::load(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, &bytes, error)) return false;
  std::string why;
  if (!parse(std::move(bytes), &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

bool Dol::parse(std::vector<uint8_t> bytes, std::string* error) {
  // Both members are replaced before any check, so after a failure data holds the new bytes and
  // sections keeps the slots read before the bad one.
  data = std::move(bytes);
  sections.clear();
  if (data.size() < kDolHeaderSize) {
    if (error) *error = "file too small for a DOL header";
    return false;
  }
  const uint8_t* h = data.data();
  for (unsigned i = 0; i < kSlots; ++i) {
    // For data slot 0 (i = 7) the three fields sit at 0x1C, 0x64 and 0xAC.
    uint32_t offset = be32(h + 4 * i);
    uint32_t address = be32(h + 0x48 + 4 * i);
    uint32_t size = be32(h + 0x90 + 4 * i);
    if (size == 0) continue;
    // The sum is taken in 64 bits, so an offset of 0xFFFFFF00 with size 0x200 cannot wrap to a
    // small value and pass.
    if (uint64_t(offset) + size > data.size()) {
      if (error) *error = "section extends past end of file";
      return false;
    }
    bool text = i < kDolTextSlots;
    // Slot 9, for example, becomes data section 2.
    sections.push_back({offset, address, size, text, text ? i : i - kDolTextSlots});
  }
  bss_address = be32(h + 0xD8);
  bss_size = be32(h + 0xDC);
  entry = be32(h + 0xE0);
  return true;
}

const DolSection* Dol::section_at(uint32_t address, uint32_t length) const {
  // Sections are searched in slot order, so when sections overlap the earlier slot wins.
  for (const DolSection& s : sections)
    if (s.address <= address && uint64_t(address) + length <= uint64_t(s.address) + s.size) return &s;
  return nullptr;
}

const uint8_t* Dol::data_at(uint32_t address, uint32_t length) const {
  const DolSection* s = section_at(address, length);
  if (!s || data.empty()) return nullptr;
  // A section loaded at 0x80003100 from file offset 0x100 gives file offset 0x108 for address
  // 0x80003108.
  return data.data() + s->offset + (address - s->address);
}

bool Dol::read_u32(uint32_t address, uint32_t* out) const {
  const uint8_t* p = data_at(address, 4);
  if (!p) return false;
  *out = be32(p);
  return true;
}

void DolBuilder::add_text(uint32_t address, std::vector<uint8_t> bytes) {
  if (texts.size() >= kDolTextSlots) throw std::runtime_error("too many text sections");
  texts.push_back({address, std::move(bytes)});
}

void DolBuilder::add_data(uint32_t address, std::vector<uint8_t> bytes) {
  if (datas.size() >= kDolDataSlots) throw std::runtime_error("too many data sections");
  datas.push_back({address, std::move(bytes)});
}

std::vector<uint8_t> DolBuilder::build() const {
  std::vector<uint8_t> out(kDolHeaderSize, 0);
  auto place = [&](const Pending& p, unsigned slot) {
    // Pads to the next multiple of 32: 0x100 stays, 0x124 becomes 0x140.
    out.resize((out.size() + 31) & ~size_t(31), 0);
    // Offsets and sizes are 32-bit fields; a larger file cannot be described.
    if (uint64_t(out.size()) + p.bytes.size() > UINT32_MAX) throw std::runtime_error("DOL larger than 4 GiB");
    // An empty section gets offset, address and size 0, so parse skips its slot.
    uint32_t offset = p.bytes.empty() ? 0 : uint32_t(out.size());
    out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    uint32_t address = p.bytes.empty() ? 0 : p.address;
    put_be32(out.data() + 4 * slot, offset);
    put_be32(out.data() + 0x48 + 4 * slot, address);
    put_be32(out.data() + 0x90 + 4 * slot, uint32_t(p.bytes.size()));
  };
  // Text sections fill slots from 0, data sections from slot 7; unused slots keep the zeros of the
  // initial header.
  for (size_t k = 0; k < texts.size(); ++k) place(texts[k], unsigned(k));
  for (size_t k = 0; k < datas.size(); ++k) place(datas[k], kDolTextSlots + unsigned(k));
  put_be32(out.data() + 0xD8, bss_address);
  put_be32(out.data() + 0xDC, bss_size);
  put_be32(out.data() + 0xE0, entry);
  return out;
}

}  // namespace recomp
