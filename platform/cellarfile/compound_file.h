// A reader of compound files (the OLE structured-storage format): header,
// sector allocation tables, directory and streams, all checked against the
// file's bytes. Nothing here trusts a count, offset or chain read from the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace cellarfile {

enum class CompoundStatus {
    Ok,
    NotCompoundFile,  // no signature, or a header that cannot describe a file
    Corrupt,          // a chain, table or directory that leaves the file or loops
};

// A piece of a stream that lies in one place: length bytes of the stream
// from `at`, found at `offset` in the source the stream is read from.
struct StreamRun {
    uint64_t at = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// Where a stream's bytes lie: its runs in stream order inside source (the
// file's bytes or its mini stream, both owned by the CompoundFile).
struct StreamPlace {
    const std::vector<uint8_t>* source = nullptr;
    std::vector<StreamRun> runs;
    uint64_t size = 0;  // the bytes the runs hold
};

struct DirectoryEntry {
    std::string name;  // UTF-8
    uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t left = 0, right = 0, child = 0;
    uint32_t start = 0;
    uint64_t size = 0;
};

class CompoundFile {
public:
    // Parses the bytes (kept by the object). Ok, or why the file cannot be read.
    CompoundStatus parse(std::vector<uint8_t> bytes);

    const std::vector<DirectoryEntry>& entries() const { return entries_; }
    // Indexes of the direct children of a storage entry (0 is the root), in
    // directory-tree order; a tree that loops is cut where it repeats.
    std::vector<uint32_t> children(uint32_t storage) const;
    // The stream among the root's children with that name (see namesMatch),
    // or -1.
    int64_t findRootStream(const std::string& name) const;
    // The bytes of a stream entry; false when it is not a stream. A broken
    // chain gives the bytes up to the break.
    bool readStream(uint32_t entry, std::vector<uint8_t>* out) const;
    // Where the bytes readStream gives lie, for reading them in place while
    // the object lives; false when the entry is not a stream.
    bool placeStream(uint32_t entry, StreamPlace* out) const;

    // Names compare without regard to ASCII case, except those beginning with
    // a control byte, which must match exactly.
    static bool namesMatch(const std::string& stored, const std::string& wanted);

private:
    bool readChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, bool mini,
                   std::vector<uint8_t>* out) const;
    void placeChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, bool mini,
                    StreamPlace* out) const;
    bool buildFat();
    bool buildMiniFat();
    bool readDirectory();

    std::vector<uint8_t> bytes_;
    uint32_t sectorShift_ = 9;
    uint32_t miniShift_ = 6;
    uint32_t miniCutoff_ = 4096;
    uint16_t majorVersion_ = 3;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint8_t> miniStream_;
    std::vector<DirectoryEntry> entries_;
};

}  // namespace cellarfile
