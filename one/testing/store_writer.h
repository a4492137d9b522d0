// A small writer of revision-store files for tests and benchmarks: fragments
// and their nodes, object data chunks and property sets, built in code.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace jotbinder::testing {

using Bytes = std::vector<uint8_t>;

// An extended GUID as the file stores it: 16 bytes, then a u32 n.
struct FileGuid {
    uint8_t guid[16] = {};
    uint32_t n = 0;
};

// The same 20 bytes in another record of a GUID and an n (a reader's, in tests).
template <class G>
G AsGuid(const FileGuid& f) {
    G g;
    std::memcpy(g.guid, f.guid, 16);
    g.n = f.n;
    return g;
}

// The file types the header's first GUID names: a section, a table of contents.
extern const uint8_t kSectionFileType[16];  // {7B5C52E4-D88C-4DA7-AEB1-5378D02996D3}
extern const uint8_t kTocFileType[16];      // {43FF2FA1-EFD9-4C76-9EE2-10EA5722765F}
// A GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string GuidText(const uint8_t guid[16]);

struct Ref {
    uint64_t stp = 0;
    uint64_t cb = 0;
};

void PutU8(Bytes& b, uint8_t v);
void PutU16(Bytes& b, uint16_t v);
void PutU32(Bytes& b, uint32_t v);
void PutU64(Bytes& b, uint64_t v);
void PutGuid(Bytes& b, const uint8_t guid[16]);
void PutExtendedGuid(Bytes& b, const FileGuid& g);
void PutRef(Bytes& b, Ref r);  // 8-byte position, 4-byte length (formats 0, 0)
// A reference in the widths and scaling of the node header's two formats
// (position: 0 8 bytes, 1 4 bytes, 2 2 bytes x 8, 3 4 bytes x 8; length: 0 4
// bytes, 1 8 bytes, 2 1 byte x 8, 3 2 bytes x 8); a scaled value must be a
// multiple of 8.
void PutRefAs(Bytes& b, Ref r, uint8_t stpFormat, uint8_t cbFormat);
// Whether the reference can be written in those formats.
bool RefFits(Ref r, uint8_t stpFormat, uint8_t cbFormat);
void PutCompactId(Bytes& b, uint8_t n, uint32_t guidIndex);
void PutStoredString(Bytes& b, const std::u16string& s);
// UTF-16LE code units, without a length or terminator.
Bytes Utf16Bytes(const std::u16string& s);
// A GUID whose bytes are all v but the first, which is seed.
FileGuid MakeGuid(uint8_t seed, uint32_t n = 1, uint8_t v = 0x11);

struct Node {
    uint16_t id = 0;
    Bytes body;
    uint8_t stpFormat = 0;
    uint8_t cbFormat = 0;
    uint16_t size = 0;  // 0: the header and the body
};

// Node builders (references in formats 0, 0).
Node RefNode(uint16_t id, Ref r, size_t extraBytes = 0);
Node ObjectSpaceStart(const FileGuid& gosid);
Node RevisionStart(const FileGuid& rid, const FileGuid& dependent);  // 0x01E
Node RevisionEnd();
Node GlobalIdEntry(uint32_t index, const uint8_t guid[16]);
Node GlobalIdRange(uint32_t fromStart, uint32_t count, uint32_t toStart);  // 0x026
Node Declaration(Ref chunk, uint8_t n, uint32_t guidIndex, uint16_t classWord);   // 0x02D
Node Declaration2(Ref chunk, uint8_t n, uint32_t guidIndex, uint32_t jcid);       // 0x0A4
Node Revision(Ref chunk, uint8_t n, uint32_t guidIndex);                          // 0x041
Node RootReference(uint8_t n, uint32_t guidIndex, uint32_t role);                 // 0x059
Node FileDataObjectRef(Ref chunk, const uint8_t guid[16]);                        // 0x094
Node FileDataDeclaration(uint8_t n, uint32_t guidIndex, const std::u16string& reference,
                         const std::u16string& extension);                        // 0x072
Node Terminator();

// Property IDs carry their type in bits 26 to 30.
constexpr uint32_t PropId(uint32_t number, uint32_t type) { return (type << 26) | (number & 0x3FFFFFF); }

class PropSet {
public:
    PropSet& Add(uint32_t fullId, const Bytes& value = {});
    PropSet& U32(uint32_t fullId, uint32_t v);
    PropSet& F32(uint32_t fullId, float v);
    PropSet& Text(uint32_t fullId, const Bytes& data);  // type 7: length and bytes
    PropSet& Utf16(uint32_t fullId, const std::u16string& s);
    PropSet& Nested(uint32_t fullId, const PropSet& set);                 // type 0x11
    PropSet& Array(uint32_t fullId, const std::vector<PropSet>& sets);    // type 0x10
    Bytes Serialize() const;

private:
    std::vector<uint32_t> ids_;
    std::vector<Bytes> values_;
};

struct CompactRef {
    uint8_t n;
    uint32_t guidIndex;
};
Bytes ObjectChunk(const PropSet& props, const std::vector<CompactRef>& oids = {},
                  const std::vector<CompactRef>* osids = nullptr, const std::vector<CompactRef>* contexts = nullptr);

class StoreWriter {
public:
    StoreWriter();
    Ref Append(const Bytes& chunk);
    // From now on every chunk and fragment starts at a multiple of 8 and is
    // padded to one, as a producer writing scaled references lays them out.
    void AlignChunks() { align_ = true; }
    // From now on a fragment's last node may end right at its trailer, as
    // in a fragment a producer filled up (without alignment only).
    void TightFragments() { tight_ = true; }
    // Writes the nodes as a chain of fragments of at most perFragment nodes;
    // returns the first fragment's reference.
    Ref WriteList(const std::vector<Node>& nodes, size_t perFragment = std::numeric_limits<size_t>::max());
    // Writes one fragment whose next-fragment reference is given.
    Ref WriteFragment(const std::vector<Node>& nodes, Ref next, bool nilNext);
    void Finish(Ref root, const uint8_t fileType[16]);
    const Bytes& bytes() const { return bytes_; }
    Bytes& mutableBytes() { return bytes_; }

private:
    Bytes bytes_;
    bool align_ = false;
    bool tight_ = false;
};

}  // namespace jotbinder::testing
