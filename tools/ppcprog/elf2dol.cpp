// kw-elf2dol: turns a big-endian 32-bit PowerPC ELF executable into a DOL
// (allocated sections with contents become text or data sections, the
// NOBITS ones the BSS range) and, optionally, its symbol table into a
// symbols file.
//
//   kw-elf2dol IN.elf OUT.dol [OUT.symbols.txt]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "recomp/dol.h"
#include "recomp/symbols.h"

namespace {

// Converts a big-endian 32-bit PowerPC ELF executable into a DOL and, given a third argument, a
// symbols file. Elf owns the file bytes, and open must succeed before sections, entry or str are
// used, because the accessors rely on the bounds open checked. main places allocated PROGBITS
// sections, in address order, into DOL text or data slots according to their executable flag, and
// merges every allocated NOBITS section into one BSS span. symbols_of reads each symbol table into
// a list sorted by address.
constexpr uint32_t kShtProgbits = 1, kShtSymtab = 2, kShtNobits = 8;
constexpr uint32_t kShfAlloc = 2, kShfExec = 4;
constexpr uint16_t kShnUndef = 0, kShnLoReserve = 0xff00;

// The fields follow the ELF32 section header words at offsets 0, 4, 8, 12, 16, 20, 24 and 36; info
// and alignment are not kept.
struct Section {
  std::string name;
  uint32_t name_offset, type, flags, addr, offset, size, link, entsize;
};

class Elf {
 public:
  explicit Elf(std::vector<uint8_t> bytes) : b_(std::move(bytes)) {}

  bool open(std::string* error) {
    if (b_.size() < 52 || b_[0] != 0x7f || b_[1] != 'E' || b_[2] != 'L' || b_[3] != 'F')
      return fail(error, "not an ELF file");
    if (b_[4] != 1 || b_[5] != 2) return fail(error, "not a 32-bit big-endian ELF file");
    if (u16(18) != 20) return fail(error, "not a PowerPC ELF file");
    entry = u32(24);
    uint32_t shoff = u32(32);
    uint16_t shentsize = u16(46), shnum = u16(48), shstrndx = u16(50);
    if (shnum == 0) return fail(error, "the file has no section table");
    // The sums are widened to 64 bits so a large offset cannot wrap past the check. Entries
    // shorter than 40 bytes would let the field reads run past an entry; longer entries are
    // accepted and their extra bytes are ignored.
    if (shentsize < 40 || uint64_t(shoff) + uint64_t(shnum) * shentsize > b_.size())
      return fail(error, "the section table lies outside the file");
    for (uint16_t i = 0; i < shnum; ++i) {
      size_t p = shoff + size_t(i) * shentsize;
      Section s{{}, u32(p), u32(p + 4), u32(p + 8), u32(p + 12), u32(p + 16), u32(p + 20), u32(p + 24), u32(p + 36)};
      // NOBITS sections take up no file bytes, so only the others must fit within the file.
      if (s.type != kShtNobits && uint64_t(s.offset) + s.size > b_.size())
        return fail(error, "a section lies outside the file");
      sections.push_back(s);
    }
    if (shstrndx >= shnum) return fail(error, "bad section name table index");
    const Section& names = sections[shstrndx];
    // Names are filled in only after the whole table is read, since the name table may come after
    // sections that refer to it.
    for (Section& s : sections) s.name = str(names, s.name_offset);
    return true;
  }

  const uint8_t* at(uint32_t off) const { return b_.data() + off; }
  uint32_t u32(size_t p) const {
    return uint32_t(b_[p]) << 24 | uint32_t(b_[p + 1]) << 16 | uint32_t(b_[p + 2]) << 8 | b_[p + 3];
  }
  uint16_t u16(size_t p) const { return uint16_t(b_[p] << 8 | b_[p + 1]); }

  // A NUL-terminated name in a string table section; empty when out of range.
  std::string str(const Section& table, uint32_t index) const {
    // The loop also stops at the table end, so a name with no NUL is cut there rather than read
    // past it.
    if (index >= table.size) return {};
    std::string s;
    for (uint32_t i = table.offset + index; i < table.offset + table.size && b_[i]; ++i) s += char(b_[i]);
    return s;
  }

  uint32_t entry = 0;
  std::vector<Section> sections;

 private:
  static bool fail(std::string* error, const char* text) {
    *error = text;
    return false;
  }
  std::vector<uint8_t> b_;
};

recomp::SymbolFile symbols_of(const Elf& elf) {
  recomp::SymbolFile out;
  for (const Section& tab : elf.sections) {
    if (tab.type != kShtSymtab || tab.link >= elf.sections.size()) continue;
    const Section& strings = elf.sections[tab.link];
    // Symbol entries are read at a fixed 16-byte stride whatever sh_entsize says. Starting 16
    // bytes in skips the reserved null symbol, and a trailing partial entry is dropped.
    for (uint32_t p = tab.offset + 16; p + 16 <= tab.offset + tab.size; p += 16) {
      uint32_t name = elf.u32(p), value = elf.u32(p + 4), size = elf.u32(p + 8);
      uint8_t info = elf.at(p)[12];
      uint16_t shndx = elf.u16(p + 14);
      unsigned bind = info >> 4, type = info & 15;
      // Only named symbols that live in a section of the program.
      if (shndx == kShnUndef || shndx >= kShnLoReserve || shndx >= elf.sections.size()) continue;
      if (type > 2) continue;  // sections, files, TLS
      recomp::Symbol s;
      s.name = elf.str(strings, name);
      if (s.name.empty() || s.name.rfind(".L", 0) == 0) continue;
      if (!(elf.sections[shndx].flags & kShfAlloc)) continue;
      s.section = elf.sections[shndx].name;
      s.address = value;
      s.kind = type == 2 ? recomp::SymbolKind::Function
               : type == 1 ? recomp::SymbolKind::Object
                           : recomp::SymbolKind::Label;
      // A zero size leaves has_size false, so unsized labels stay distinct from sized symbols.
      if (size) {
        s.size = size;
        s.has_size = true;
      }
      s.scope = bind == 0 ? "local" : bind == 1 ? "global" : bind == 2 ? "weak" : "";
      out.symbols.push_back(std::move(s));
    }
  }
  // The sort is stable, so symbols that share an address keep their symbol-table order.
  std::stable_sort(out.symbols.begin(), out.symbols.end(),
                   [](const recomp::Symbol& a, const recomp::Symbol& b) { return a.address < b.address; });
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: kw-elf2dol IN.elf OUT.dol [OUT.symbols.txt]\n");
    return 2;
  }
  std::string in = argv[1], error;
  std::vector<uint8_t> bytes;
  if (!recomp::read_file(in, &bytes, &error)) {
    std::fprintf(stderr, "kw-elf2dol: %s\n", error.c_str());
    return 1;
  }
  Elf elf(std::move(bytes));
  if (!elf.open(&error)) {
    std::fprintf(stderr, "kw-elf2dol: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }

  std::vector<const Section*> loaded;
  // Starting at UINT64_MAX lets the first NOBITS section set the low end, and 64 bits hold addr +
  // size past 4 GiB. For example, sections at 0x80100000 of size 0x20 and at 0x80100040 of size
  // 0x100 give a span from 0x80100000 to 0x80100140, with the gap included.
  uint64_t bss_lo = UINT64_MAX, bss_hi = 0;
  for (const Section& s : elf.sections) {
    if (!(s.flags & kShfAlloc) || s.size == 0) continue;
    if (s.type == kShtNobits) {
      bss_lo = std::min<uint64_t>(bss_lo, s.addr);
      bss_hi = std::max<uint64_t>(bss_hi, uint64_t(s.addr) + s.size);
    } else if (s.type == kShtProgbits) {
      loaded.push_back(&s);
    }
  }
  std::stable_sort(loaded.begin(), loaded.end(), [](const Section* a, const Section* b) { return a->addr < b->addr; });

  recomp::DolBuilder dol;
  unsigned texts = 0, datas = 0;
  for (const Section* s : loaded) {
    bool text = s->flags & kShfExec;
    // The counter for the section's kind is raised before the comparison, so exactly kDolTextSlots
    // or kDolDataSlots sections still fit.
    if (text ? ++texts > recomp::kDolTextSlots : ++datas > recomp::kDolDataSlots) {
      std::fprintf(stderr, "kw-elf2dol: %s: more %s sections than a DOL holds (%s)\n", in.c_str(),
                   text ? "text" : "data", s->name.c_str());
      return 1;
    }
    std::vector<uint8_t> body(elf.at(s->offset), elf.at(s->offset) + s->size);
    if (text)
      dol.add_text(s->addr, std::move(body));
    else
      dol.add_data(s->addr, std::move(body));
  }
  // With no NOBITS section, bss_hi stays 0, so the builder's BSS fields are left unchanged.
  if (bss_hi > bss_lo) {
    dol.bss_address = uint32_t(bss_lo);
    dol.bss_size = uint32_t(bss_hi - bss_lo);
  }
  dol.entry = elf.entry;
  std::vector<uint8_t> file = dol.build();
  if (!recomp::write_file(argv[2], file.data(), file.size(), &error)) {
    std::fprintf(stderr, "kw-elf2dol: %s\n", error.c_str());
    return 1;
  }
  if (argc == 4) {
    std::string text = symbols_of(elf).serialize();
    if (!recomp::write_file(argv[3], text.data(), text.size(), &error)) {
      std::fprintf(stderr, "kw-elf2dol: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
