// Writes small compound files for tests: streams in the root storage (and one
// level of sub-storages), small streams in the mini stream, large ones in
// regular sectors, the FAT listed in the header's DIFAT.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace cellarfile::testing {

// Streams are collected in order by add(), and bytes() turns the list into a complete file image
// in memory. It first fixes the directory order and the mini stream, then numbers the sectors, and
// only then writes the directory, since entries need start sectors that depend on every chain's
// length. Positions tie the steps together: storages and streams are found again by their index,
// so the order of each list matters.
struct CompoundStream {
    std::string name;  // bytes of the name; each byte becomes one UTF-16 unit
    std::vector<uint8_t> data;
    std::string storage;  // empty: in the root; else the name of a sub-storage
};

class CompoundWriter {
public:
    // The shift is the sector size's exponent, 9 for 512 bytes or 12 for 4,096; bytes() marks the
    // file as version 4 only for 12.
    explicit CompoundWriter(uint32_t sectorShift = 9) : shift_(sectorShift) {}
    void add(const std::string& name, std::vector<uint8_t> data, const std::string& storage = {}) {
        streams_.push_back({name, std::move(data), storage});
    }
    void add(const std::string& name, const std::string& text) { add(name, std::vector<uint8_t>(text.begin(), text.end())); }

    // Changes no member, so it can be called again, also after further add() calls.
    std::vector<uint8_t> bytes() const {
        const size_t ss = size_t(1) << shift_;
        // Directory entries: root, sub-storages, streams.
        struct Entry {
            std::string name;
            uint8_t type;
            uint32_t start = kEnd;
            uint64_t size = 0;
            uint32_t left = kNone, right = kNone, child = kNone;
        };
        std::vector<Entry> dir{{"Root Entry", 5}};
        std::vector<std::string> storages;
        for (const auto& s : streams_) {
            // A storage is made once, at its first use. All storages enter the directory before
            // any stream, so storages[k] is entry 1 + k.
            if (!s.storage.empty() && std::find(storages.begin(), storages.end(), s.storage) == storages.end()) {
                storages.push_back(s.storage);
                dir.push_back({s.storage, 1});
            }
        }
        std::vector<uint8_t> mini;
        std::vector<uint32_t> miniFat;
        std::vector<std::vector<uint8_t>> bigData;
        std::vector<size_t> bigEntry;
        for (const auto& s : streams_) {
            Entry e{s.name, 2};
            e.size = s.data.size();
            // Must agree with the cutoff written at 0x38: 4,095 bytes go to the mini stream, 4,096
            // to regular sectors.
            if (s.data.size() < 4096) {
                if (!s.data.empty()) {
                    // Exact, because mini is padded to whole 64-byte units after each stream. A
                    // 100-byte stream after one used unit gets first = 1 and n = 2, adds links 2
                    // and kEnd, and mini grows to 192 bytes.
                    uint32_t first = uint32_t(mini.size() / 64);
                    size_t n = (s.data.size() + 63) / 64;
                    for (size_t i = 0; i < n; ++i) miniFat.push_back(i + 1 < n ? first + uint32_t(i) + 1 : kEnd);
                    mini.insert(mini.end(), s.data.begin(), s.data.end());
                    mini.resize(miniFat.size() * 64, 0);
                    e.start = first;
                }
            } else {
                bigEntry.push_back(dir.size());
                bigData.push_back(s.data);
            }
            dir.push_back(e);
        }
        // Sibling lists as right-leaning chains: root's children, each storage's.
        auto link = [&](std::vector<size_t> members, uint32_t* child) {
            // Members keep the order given, linked through right only; an empty list leaves child
            // at kNone.
            for (size_t i = 0; i < members.size(); ++i) {
                if (i + 1 < members.size()) dir[members[i]].right = uint32_t(members[i + 1]);
            }
            if (!members.empty()) *child = uint32_t(members[0]);
        };
        std::vector<size_t> rootMembers;
        for (size_t i = 1; i < dir.size(); ++i) {
            if (dir[i].type == 1) rootMembers.push_back(i);
        }
        // Counts stream entries, which stand in the order of streams_. It must advance for every
        // stream, even one not taken here.
        size_t si = 0;
        for (size_t i = 1; i < dir.size(); ++i) {
            if (dir[i].type != 2) continue;
            if (streams_[si].storage.empty()) rootMembers.push_back(i);
            ++si;
        }
        link(rootMembers, &dir[0].child);
        for (size_t k = 0; k < storages.size(); ++k) {
            std::vector<size_t> members;
            si = 0;
            for (size_t i = 1; i < dir.size(); ++i) {
                if (dir[i].type != 2) continue;
                if (streams_[si].storage == storages[k]) members.push_back(i);
                ++si;
            }
            link(members, &dir[1 + k].child);
        }

        // Sector plan: FAT sectors, directory, mini FAT, mini stream, big streams.
        auto sectorsFor = [&](size_t bytes) { return (bytes + ss - 1) / ss; };
        std::vector<uint8_t> miniFatBytes;
        for (uint32_t v : miniFat) put32(&miniFatBytes, v);
        std::vector<std::vector<uint8_t>> chains;  // in sector order after the FAT
        std::vector<uint8_t> dirBytes(dir.size() * 128, 0);
        // Only the length counts at this point, and it must be final, as the sector plan is
        // computed from it.
        chains.push_back(dirBytes);  // placeholder, written below
        chains.push_back(miniFatBytes);
        chains.push_back(mini);
        for (const auto& d : bigData) chains.push_back(d);
        size_t dataSectors = 0;
        for (const auto& c : chains) dataSectors += sectorsFor(c.size());
        // The FAT also maps its own sectors, so its count is raised until both fit. With 512-byte
        // sectors (128 entries each), 127 data sectors need one FAT sector, but 128 need two.
        size_t fatSectors = 1;
        while (fatSectors * (ss / 4) < fatSectors + dataSectors) ++fatSectors;
        std::vector<uint32_t> fat(fatSectors * (ss / 4), kFree);
        for (size_t i = 0; i < fatSectors; ++i) fat[i] = kFatSector;
        std::vector<uint32_t> starts;
        uint32_t next = uint32_t(fatSectors);
        for (const auto& c : chains) {
            size_t n = sectorsFor(c.size());
            // An empty chain takes no sector but still gets a place in starts, which keeps the
            // fixed indexes used below valid.
            starts.push_back(n ? next : kEnd);
            for (size_t i = 0; i < n; ++i) fat[next + i] = i + 1 < n ? next + uint32_t(i) + 1 : kEnd;
            next += uint32_t(n);
        }
        // The root entry's start and size describe the mini stream, chain 2.
        dir[0].start = mini.empty() ? kEnd : starts[2];
        dir[0].size = mini.size();
        // Large streams follow the three fixed chains, in the order of bigEntry.
        for (size_t k = 0; k < bigEntry.size(); ++k) dir[bigEntry[k]].start = starts[3 + k];
        for (size_t i = 0; i < dir.size(); ++i) {
            uint8_t* e = chains[0].data() + i * 128;
            size_t units = std::min<size_t>(dir[i].name.size(), 31);
            for (size_t k = 0; k < units; ++k) e[2 * k] = uint8_t(dir[i].name[k]);
            // Length in bytes with the terminating zero: three characters give 8, and the limit of
            // 31 gives 64.
            e[0x40] = uint8_t((units + 1) * 2);
            e[0x42] = dir[i].type;
            e[0x43] = 1;
            set32(e + 0x44, dir[i].left);
            set32(e + 0x48, dir[i].right);
            set32(e + 0x4C, dir[i].child);
            set32(e + 0x74, dir[i].start);
            set32(e + 0x78, uint32_t(dir[i].size));
        }

        std::vector<uint8_t> out(512, 0);
        const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::copy(sig, sig + 8, out.begin());
        set16(&out[0x18], 0x3E);
        set16(&out[0x1A], shift_ == 12 ? 4 : 3);
        set16(&out[0x1C], 0xFFFE);
        set16(&out[0x1E], uint16_t(shift_));
        set16(&out[0x20], 6);
        set32(&out[0x2C], uint32_t(fatSectors));
        set32(&out[0x30], starts[0]);
        set32(&out[0x38], 4096);
        set32(&out[0x3C], starts[1]);
        set32(&out[0x40], uint32_t(sectorsFor(miniFatBytes.size())));
        set32(&out[0x44], kEnd);
        set32(&out[0x48], 0);
        // FAT sectors are numbered from 0. With no DIFAT sectors, these 109 slots bound the file,
        // at 109 * 128 = 13,952 sectors of 512 bytes.
        for (size_t i = 0; i < 109; ++i) set32(&out[0x4C + 4 * i], i < fatSectors ? uint32_t(i) : kFree);
        out.resize(ss, 0);  // a 4,096-byte sector's header is padded to its sector
        std::vector<uint8_t> fatBytes;
        for (uint32_t v : fat) put32(&fatBytes, v);
        // Sector s lies at (s + 1) * ss, so the FAT and then the chains must be appended in the
        // order they were numbered.
        out.insert(out.end(), fatBytes.begin(), fatBytes.end());
        for (const auto& c : chains) {
            out.insert(out.end(), c.begin(), c.end());
            out.resize(out.size() + (sectorsFor(c.size()) * ss - c.size()), 0);
        }
        return out;
    }

private:
    // kFree and kNone share a value but serve different fields: FAT entries and directory links.
    static constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
    static void put32(std::vector<uint8_t>* v, uint32_t x) {
        for (int i = 0; i < 4; ++i) v->push_back(uint8_t(x >> (8 * i)));
    }
    static void set32(uint8_t* p, uint32_t x) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(x >> (8 * i));
    }
    static void set16(uint8_t* p, uint16_t x) {
        p[0] = uint8_t(x);
        p[1] = uint8_t(x >> 8);
    }
    uint32_t shift_;
    std::vector<CompoundStream> streams_;
};

}  // namespace cellarfile::testing
