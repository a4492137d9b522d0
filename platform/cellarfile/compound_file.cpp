// Compound-file parsing. The layout: a 512-byte header, then sectors of
// 1 << sectorShift bytes, sector n at (n + 1) << sectorShift. The FAT chains
// sectors; the DIFAT lists the FAT's own sectors; small streams live in the
// root entry's mini stream, chained by the mini FAT.
#include "platform/cellarfile/compound_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>

#include "common/utf8_write.h"

namespace cellarfile {
namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// Sector numbers at or above this are markers, never sectors.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kDirEntrySize = 128;
constexpr uint8_t kTypeStream = 2, kTypeRoot = 5;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t u64(const uint8_t* p) { return uint64_t(u32(p)) | (uint64_t(u32(p + 4)) << 32); }


// Directory names: up to 31 UTF-16LE units and a terminator; the stored byte
// length counts the terminator.
std::string entryName(const uint8_t* e) {
    uint16_t bytes = u16(e + 0x40);
    size_t units = std::min<size_t>(bytes / 2, 32);
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = u16(e + 2 * i);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            uint32_t lo = u16(e + 2 * (i + 1));
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        docsuite::AppendUtf8(&out, c);
    }
    return out;
}

}  // namespace

bool CompoundFile::namesMatch(const std::string& stored, const std::string& wanted) {
    if (stored.size() != wanted.size()) return false;
    if (!wanted.empty() && uint8_t(wanted[0]) < 0x20) return stored == wanted;
    for (size_t i = 0; i < stored.size(); ++i) {
        char a = stored[i], b = wanted[i];
        if (a >= 'a' && a <= 'z') a = char(a - 32);
        if (b >= 'a' && b <= 'z') b = char(b - 32);
        if (a != b) return false;
    }
    return true;
}

CompoundStatus CompoundFile::parse(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes);
    fat_.clear();
    miniFat_.clear();
    miniStream_.clear();
    entries_.clear();
    if (bytes_.size() < kHeaderSize || memcmp(bytes_.data(), kSignature, 8) != 0) return CompoundStatus::NotCompoundFile;
    const uint8_t* h = bytes_.data();
    majorVersion_ = u16(h + 0x1A);
    sectorShift_ = u16(h + 0x1E);
    miniShift_ = u16(h + 0x20);
    miniCutoff_ = u32(h + 0x38);
    // Sector sizes from 128 bytes to 64 KiB; version 3 files use 512, version 4
    // files 4,096, but readers in the field accept any power of two here.
    if (sectorShift_ < 7 || sectorShift_ > 16 || miniShift_ < 1 || miniShift_ >= sectorShift_) {
        return CompoundStatus::NotCompoundFile;
    }
    if (!buildFat() || !readDirectory()) return CompoundStatus::Corrupt;
    // A broken mini stream only spoils the small streams: keep the rest.
    if (!buildMiniFat()) {
        miniFat_.clear();
        miniStream_.clear();
    }
    return CompoundStatus::Ok;
}

bool CompoundFile::buildFat() {
    const uint8_t* h = bytes_.data();
    const size_t sectorSize = size_t(1) << sectorShift_;
    const uint64_t sectorsInFile = (bytes_.size() + sectorSize - 1) / sectorSize;  // bound for every count
    uint32_t fatSectors = u32(h + 0x2C);
    uint32_t difatStart = u32(h + 0x44);
    uint32_t difatCount = u32(h + 0x48);
    if (fatSectors > sectorsInFile || difatCount > sectorsInFile) return false;

    std::vector<uint32_t> fatList;
    for (size_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i) {
        uint32_t s = u32(h + 0x4C + 4 * i);
        if (s >= kMaxRegularSector) break;
        fatList.push_back(s);
    }
    const size_t perDifat = sectorSize / 4 - 1;
    std::set<uint32_t> seen;
    uint32_t d = difatStart;
    for (uint32_t n = 0; n < difatCount && fatList.size() < fatSectors && d < kMaxRegularSector; ++n) {
        if (!seen.insert(d).second) return false;
        uint64_t off = (uint64_t(d) + 1) << sectorShift_;
        if (off + sectorSize > bytes_.size()) return false;
        const uint8_t* p = bytes_.data() + off;
        for (size_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i) {
            uint32_t s = u32(p + 4 * i);
            if (s >= kMaxRegularSector) continue;
            fatList.push_back(s);
        }
        d = u32(p + 4 * perDifat);
    }
    if (fatList.empty()) return false;
    fat_.reserve(fatList.size() * (sectorSize / 4));
    for (uint32_t s : fatList) {
        uint64_t off = (uint64_t(s) + 1) << sectorShift_;
        if (off >= bytes_.size()) return false;
        // A file cut short inside its last FAT sector: the missing entries are free.
        size_t avail = size_t(std::min<uint64_t>(sectorSize, bytes_.size() - off));
        for (size_t i = 0; i < sectorSize / 4; ++i) {
            fat_.push_back(4 * i + 4 <= avail ? u32(bytes_.data() + off + 4 * i) : kFreeSector);
        }
    }
    return true;
}

void CompoundFile::placeChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, bool mini,
                              StreamPlace* out) const {
    out->runs.clear();
    out->size = 0;
    const uint32_t shift = mini ? miniShift_ : sectorShift_;
    const size_t unit = size_t(1) << shift;
    const std::vector<uint8_t>& source = mini ? miniStream_ : bytes_;
    out->source = &source;
    // A stream cannot hold more than the sectors its table can chain, nor more
    // than the bytes its sectors can come from.
    size = std::min<uint64_t>(size, std::min<uint64_t>(uint64_t(table.size()) * unit, source.size()));
    uint32_t s = start;
    uint64_t steps = 0;
    // A chain that ends early, leaves the file or loops gives the bytes read up
    // to there, as other readers of damaged files do.
    while (out->size < size) {
        if (s >= table.size() || ++steps > table.size()) break;
        uint64_t off = mini ? (uint64_t(s) << shift) : ((uint64_t(s) + 1) << shift);
        if (off >= source.size()) break;
        uint64_t want = std::min<uint64_t>(unit, size - out->size);
        uint64_t avail = std::min<uint64_t>(want, source.size() - off);
        // Sectors that follow each other in the source make one run.
        if (!out->runs.empty() && out->runs.back().offset + out->runs.back().length == off) {
            out->runs.back().length += avail;
        } else {
            out->runs.push_back({out->size, off, avail});
        }
        out->size += avail;
        if (avail < want) break;
        s = table[s];
    }
}

namespace {

void copyPlace(const StreamPlace& place, std::vector<uint8_t>* out) {
    out->clear();
    out->reserve(size_t(place.size));
    for (const StreamRun& r : place.runs) {
        const auto from = place.source->begin() + ptrdiff_t(r.offset);
        out->insert(out->end(), from, from + ptrdiff_t(r.length));
    }
}

}  // namespace

bool CompoundFile::readChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, bool mini,
                             std::vector<uint8_t>* out) const {
    StreamPlace place;
    placeChain(table, start, size, mini, &place);
    copyPlace(place, out);
    return true;
}

bool CompoundFile::readDirectory() {
    const uint8_t* h = bytes_.data();
    std::vector<uint8_t> dir;
    // The directory's size is not stored: read its chain to the end.
    const size_t sectorSize = size_t(1) << sectorShift_;
    uint32_t s = u32(h + 0x30);
    std::set<uint32_t> seen;
    while (s < kMaxRegularSector) {
        if (s >= fat_.size() || !seen.insert(s).second) return false;
        uint64_t off = (uint64_t(s) + 1) << sectorShift_;
        if (off >= bytes_.size()) return false;
        size_t avail = size_t(std::min<uint64_t>(sectorSize, bytes_.size() - off));
        dir.insert(dir.end(), bytes_.begin() + ptrdiff_t(off), bytes_.begin() + ptrdiff_t(off + avail));
        s = fat_[s];
    }
    size_t count = dir.size() / kDirEntrySize;
    if (count == 0) return false;
    entries_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = dir.data() + i * kDirEntrySize;
        DirectoryEntry& d = entries_[i];
        d.type = e[0x42];
        d.name = d.type ? entryName(e) : std::string();
        d.left = u32(e + 0x44);
        d.right = u32(e + 0x48);
        d.child = u32(e + 0x4C);
        d.start = u32(e + 0x74);
        d.size = u64(e + 0x78);
        // Version 3 files keep only the low 32 bits; the high word may be junk.
        if (majorVersion_ == 3) d.size &= 0xFFFFFFFFull;
    }
    return entries_[0].type == kTypeRoot;
}

bool CompoundFile::buildMiniFat() {
    const uint8_t* h = bytes_.data();
    const DirectoryEntry& root = entries_[0];
    uint32_t miniStart = u32(h + 0x3C);
    uint32_t miniCount = u32(h + 0x40);
    if (miniStart >= kMaxRegularSector || miniCount == 0) return true;  // no small streams
    std::vector<uint8_t> raw;
    uint64_t bytes = uint64_t(miniCount) << sectorShift_;
    if (!readChain(fat_, miniStart, bytes, false, &raw)) return false;
    miniFat_.resize(raw.size() / 4);
    for (size_t i = 0; i < miniFat_.size(); ++i) miniFat_[i] = u32(raw.data() + 4 * i);
    return readChain(fat_, root.start, root.size, false, &miniStream_);
}

std::vector<uint32_t> CompoundFile::children(uint32_t storage) const {
    std::vector<uint32_t> out;
    if (storage >= entries_.size()) return out;
    std::vector<uint32_t> stack;
    std::vector<bool> seen(entries_.size(), false);
    // In-order walk of the sibling tree below the storage's child pointer.
    uint32_t node = entries_[storage].child;
    while (true) {
        while (node != kNoStream && node < entries_.size() && !seen[node]) {
            seen[node] = true;
            stack.push_back(node);
            node = entries_[node].left;
        }
        if (stack.empty()) break;
        uint32_t n = stack.back();
        stack.pop_back();
        if (entries_[n].type) out.push_back(n);
        node = entries_[n].right;
    }
    return out;
}

int64_t CompoundFile::findRootStream(const std::string& name) const {
    for (uint32_t i : children(0)) {
        if (entries_[i].type == kTypeStream && namesMatch(entries_[i].name, name)) return i;
    }
    return -1;
}

bool CompoundFile::readStream(uint32_t entry, std::vector<uint8_t>* out) const {
    StreamPlace place;
    if (!placeStream(entry, &place)) return false;
    copyPlace(place, out);
    return true;
}

bool CompoundFile::placeStream(uint32_t entry, StreamPlace* out) const {
    if (entry >= entries_.size() || entries_[entry].type != kTypeStream) return false;
    const DirectoryEntry& d = entries_[entry];
    const bool mini = d.size < miniCutoff_;
    placeChain(mini ? miniFat_ : fat_, d.start, d.size, mini, out);
    return true;
}

}  // namespace cellarfile
