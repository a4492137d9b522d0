/*
 * Builds revision-store bytes in memory from the bottom up. The Put functions append little-endian
 * fields, the node builders and PropSet combine them into bodies, and StoreWriter places chunks
 * and fragments and returns where they went. A reference is known only once its target is written,
 * so data chunks normally come before the nodes that name them, and Finish takes the root list's
 * reference at the end. Sizes and ranges go unchecked, which lets a caller build malformed input
 * too.
 */
#include "one/testing/store_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace jotbinder::testing {

void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
void PutU16(Bytes& b, uint16_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutU64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Byte by byte: GCC 12 at -O3 warns falsely about inserting the range.
void PutGuid(Bytes& b, const uint8_t guid[16]) {
    for (int i = 0; i < 16; ++i) b.push_back(guid[i]);
}
void PutExtendedGuid(Bytes& b, const FileGuid& g) {
    PutGuid(b, g.guid);
    PutU32(b, g.n);
}
void PutRef(Bytes& b, Ref r) {
    PutU64(b, r.stp);
    // Only the low 32 bits of the length are kept; a longer one needs PutRefAs with length format
    // 1.
    PutU32(b, uint32_t(r.cb));
}
namespace {
void putWidth(Bytes& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
constexpr int kStpBytes[4] = {8, 4, 2, 4};
constexpr int kCbBytes[4] = {4, 8, 1, 2};
bool fits(uint64_t v, int bytes, bool scaled) {
    if (scaled && v % 8 != 0) return false;
    if (scaled) v /= 8;
    // Eight bytes hold any value, and a shift by 64 would be undefined, so that width is accepted
    // first. Two scaled bytes reach 65535 x 8 = 524280; 524288 becomes 65536 and fails.
    return bytes >= 8 || v < (uint64_t(1) << (8 * bytes));
}
}  // namespace

void PutRefAs(Bytes& b, Ref r, uint8_t stpFormat, uint8_t cbFormat) {
    // Division drops a remainder and putWidth drops high bytes without a sign of it, so RefFits
    // has to be asked first. Position 0x1238 in format 2 becomes 0x247, written as 47 02.
    putWidth(b, stpFormat >= 2 ? r.stp / 8 : r.stp, kStpBytes[stpFormat & 3]);
    putWidth(b, cbFormat >= 2 ? r.cb / 8 : r.cb, kCbBytes[cbFormat & 3]);
}

bool RefFits(Ref r, uint8_t stpFormat, uint8_t cbFormat) {
    return fits(r.stp, kStpBytes[stpFormat & 3], stpFormat >= 2) && fits(r.cb, kCbBytes[cbFormat & 3], cbFormat >= 2);
}

// The index fills the upper 24 bits and n the low byte: n 5 with index 2 gives 0x205, stored as 05
// 02 00 00. Index bits above 24 are lost.
void PutCompactId(Bytes& b, uint8_t n, uint32_t guidIndex) { PutU32(b, (guidIndex << 8) | n); }
Bytes Utf16Bytes(const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) PutU16(b, uint16_t(c));
    return b;
}

void PutStoredString(Bytes& b, const std::u16string& s) {
    // The count is in code units, not bytes, so a surrogate pair counts as two.
    PutU32(b, uint32_t(s.size()));
    for (char16_t c : s) PutU16(b, uint16_t(c));
}

FileGuid MakeGuid(uint8_t seed, uint32_t n, uint8_t v) {
    FileGuid g;
    std::memset(g.guid, v, 16);
    g.guid[0] = seed;
    g.n = n;
    return g;
}

// The node's formats stay 0 and 0, matching the 8 + 4 bytes PutRef writes. A body built with
// PutRefAs needs its node's formats set to the same values.
Node RefNode(uint16_t id, Ref r, size_t extraBytes) {
    Node node{id, {}};
    PutRef(node.body, r);
    node.body.resize(node.body.size() + extraBytes, 0);
    return node;
}

Node ObjectSpaceStart(const FileGuid& gosid) {
    Node node{0x00C, {}};
    PutExtendedGuid(node.body, gosid);
    return node;
}

Node RevisionStart(const FileGuid& rid, const FileGuid& dependent) {
    Node node{0x01E, {}};
    PutExtendedGuid(node.body, rid);
    PutExtendedGuid(node.body, dependent);
    PutU32(node.body, 1);
    PutU16(node.body, 0);
    return node;
}

Node RevisionEnd() { return Node{0x01C, {0}}; }

Node GlobalIdEntry(uint32_t index, const uint8_t guid[16]) {
    Node node{0x024, {}};
    PutU32(node.body, index);
    PutGuid(node.body, guid);
    return node;
}

Node GlobalIdRange(uint32_t fromStart, uint32_t count, uint32_t toStart) {
    Node node{0x026, {}};
    PutU32(node.body, fromStart);
    PutU32(node.body, count);
    PutU32(node.body, toStart);
    return node;
}

Node Declaration(Ref chunk, uint8_t n, uint32_t guidIndex, uint16_t classWord) {
    Node node = RefNode(0x02D, chunk);
    PutCompactId(node.body, n, guidIndex);
    PutU16(node.body, classWord);
    PutU32(node.body, 0);
    PutU8(node.body, 1);
    return node;
}

// Unlike Declaration, this carries the class as a full 32-bit value instead of a 16-bit word, and
// its body is 22 bytes instead of 23.
Node Declaration2(Ref chunk, uint8_t n, uint32_t guidIndex, uint32_t jcid) {
    Node node = RefNode(0x0A4, chunk);
    PutCompactId(node.body, n, guidIndex);
    PutU32(node.body, jcid);
    PutU8(node.body, 0);
    PutU8(node.body, 1);
    return node;
}

Node Revision(Ref chunk, uint8_t n, uint32_t guidIndex) {
    Node node = RefNode(0x041, chunk);
    PutCompactId(node.body, n, guidIndex);
    PutU8(node.body, 1);
    node.body.resize(node.body.size() + 5, 0);  // the bytes a revision node is read with
    return node;
}

Node RootReference(uint8_t n, uint32_t guidIndex, uint32_t role) {
    Node node{0x059, {}};
    PutCompactId(node.body, n, guidIndex);
    PutU32(node.body, role);
    return node;
}

Node FileDataObjectRef(Ref chunk, const uint8_t guid[16]) {
    Node node = RefNode(0x094, chunk);
    PutGuid(node.body, guid);
    return node;
}

Node FileDataDeclaration(uint8_t n, uint32_t guidIndex, const std::u16string& reference,
                         const std::u16string& extension) {
    Node node{0x072, {}};
    PutCompactId(node.body, n, guidIndex);
    PutU32(node.body, 0);  // JCID
    PutU8(node.body, 1);   // reference count
    PutStoredString(node.body, reference);
    PutStoredString(node.body, extension);
    return node;
}

Node Terminator() { return Node{0x0FF, {}}; }

// The two vectors grow together: entry i of one belongs to entry i of the other. The value is not
// checked against the type in the ID; a property without data passes an empty value.
PropSet& PropSet::Add(uint32_t fullId, const Bytes& value) {
    ids_.push_back(fullId);
    values_.push_back(value);
    return *this;
}

PropSet& PropSet::U32(uint32_t fullId, uint32_t v) {
    Bytes b;
    PutU32(b, v);
    return Add(fullId, b);
}

PropSet& PropSet::F32(uint32_t fullId, float v) {
    uint32_t bits;
    // Copies the bit pattern, since a pointer cast would break the aliasing rules: 15.0f becomes
    // 0x41700000.
    std::memcpy(&bits, &v, 4);
    return U32(fullId, bits);
}

PropSet& PropSet::Text(uint32_t fullId, const Bytes& data) {
    Bytes b;
    // This length is in bytes, so two UTF-16 units sent through Utf16 give 4, where
    // PutStoredString would write 2.
    PutU32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return Add(fullId, b);
}

PropSet& PropSet::Utf16(uint32_t fullId, const std::u16string& s) { return Text(fullId, Utf16Bytes(s)); }

// The set is serialized now, so later additions to it do not show here. No length precedes it; its
// own property count and IDs tell where it ends.
PropSet& PropSet::Nested(uint32_t fullId, const PropSet& set) { return Add(fullId, set.Serialize()); }

PropSet& PropSet::Array(uint32_t fullId, const std::vector<PropSet>& sets) {
    Bytes b;
    PutU32(b, uint32_t(sets.size()));
    // An empty array is its zero count alone. Otherwise one element ID, 0x44000000 for type 0x11,
    // is written once and serves all the sets after it.
    if (!sets.empty()) {
        PutU32(b, PropId(0, 0x11));
        for (const PropSet& s : sets) {
            Bytes one = s.Serialize();
            b.insert(b.end(), one.begin(), one.end());
        }
    }
    return Add(fullId, b);
}

// All IDs come before all values, so a value is found only by walking the IDs and the sizes before
// it. Two U32 properties take 2 + 8 + 8 = 18 bytes. The count is 16 bits wide and wraps at 65536
// properties.
Bytes PropSet::Serialize() const {
    Bytes b;
    PutU16(b, uint16_t(ids_.size()));
    for (uint32_t id : ids_) PutU32(b, id);
    for (const Bytes& v : values_) b.insert(b.end(), v.begin(), v.end());
    return b;
}

namespace {
void putStream(Bytes& b, const std::vector<CompactRef>& ids, uint32_t flags) {
    // Flags share the word with the count, so a count must stay below 2^30.
    PutU32(b, uint32_t(ids.size()) | flags);
    for (const CompactRef& r : ids) PutCompactId(b, r.n, r.guidIndex);
}
}  // namespace

Bytes ObjectChunk(const PropSet& props, const std::vector<CompactRef>& oids, const std::vector<CompactRef>* osids,
                  const std::vector<CompactRef>* contexts) {
    Bytes b;
    // Bit 31 of the first stream says that no second stream follows, and bit 30 of the second that
    // a third does. Two oids without osids start with 0x80000002. A pointer to an empty vector
    // still writes a stream of count 0, and contexts without osids are left out.
    putStream(b, oids, osids ? 0 : 0x80000000u);
    if (osids) putStream(b, *osids, contexts ? 0x40000000u : 0);
    if (osids && contexts) putStream(b, *contexts, 0);
    Bytes p = props.Serialize();
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

namespace {
// Where the header keeps the root file node list's reference.
constexpr size_t kRootListReferenceAt = 0xAC;
}  // namespace

// GUIDs are stored with their first three groups little-endian.
const uint8_t kSectionFileType[16] = {0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D,
                                      0xAE, 0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3};
const uint8_t kTocFileType[16] = {0xA1, 0x2F, 0xFF, 0x43, 0xD9, 0xEF, 0x76, 0x4C,
                                  0x9E, 0xE2, 0x10, 0xEA, 0x57, 0x22, 0x76, 0x5F};

std::string GuidText(const uint8_t g[16]) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3], g[2],
                  g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return buf;
}

// The first 1024 zero bytes keep room for the header, so the first chunk lands at 1024 and Finish
// can fill the header in later.
StoreWriter::StoreWriter() : bytes_(1024, 0) {}

Ref StoreWriter::Append(const Bytes& chunk) {
    // Rounds the end up to a multiple of 8: 1030 becomes 1032, while 1032 stays.
    if (align_) bytes_.resize((bytes_.size() + 7) / 8 * 8, 0);
    Ref r{bytes_.size(), chunk.size()};
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
    if (align_ && r.cb % 8 != 0) {
        // The padding counts as part of the chunk, because a scaled length must divide by 8: 13
        // bytes are reported as 16.
        r.cb += 8 - r.cb % 8;
        bytes_.resize(r.stp + r.cb, 0);
    }
    return r;
}

Ref StoreWriter::WriteFragment(const std::vector<Node>& nodes, Ref next, bool nilNext) {
    Bytes f(16, 0);  // fragment header: not read
    for (const Node& n : nodes) {
        // A size set by the caller wins over the real one. If larger, zeros fill the gap below; if
        // smaller, the whole body is still written and only the header disagrees.
        uint32_t size = n.size ? n.size : uint32_t(4 + n.body.size());
        // The ID takes bits 0 to 9, the size bits 10 to 22, then two bits for each format. ID
        // 0x01C with a 1-byte body has size 5 and gives 0x141C. A size above 8191 loses its high
        // bits.
        uint32_t header = uint32_t(n.id & 0x3FF) | ((size & 0x1FFF) << 10) | (uint32_t(n.stpFormat & 3) << 23) |
                          (uint32_t(n.cbFormat & 3) << 25);
        PutU32(f, header);
        f.insert(f.end(), n.body.begin(), n.body.end());
        if (4 + n.body.size() < size) f.resize(f.size() + (size - 4 - n.body.size()), 0);
    }
    // Room so that the last node is never within 4 bytes of the trailer.
    if (!tight_ || nodes.empty()) PutU32(f, 0);
    // Zeros end the nodes, so a fragment is padded before its trailer.
    if (align_) f.resize(f.size() + (8 - (f.size() + 20) % 8) % 8, 0);
    // Exactly 20 bytes follow, 12 of reference and 8 of footer. With alignment, 30 bytes have
    // grown to 36 by now, so the fragment ends at 56 and Append adds nothing behind the footer.
    if (nilNext) {
        PutU64(f, ~uint64_t(0));
        PutU32(f, 0);
    } else {
        PutRef(f, next);
    }
    PutU64(f, 0x8BC215C38233BA4Bull);  // footer, not read
    return Append(f);
}

Ref StoreWriter::WriteList(const std::vector<Node>& nodes, size_t perFragment) {
    // A step of zero would never advance the loop below.
    if (perFragment == 0) perFragment = 1;
    // Fragments are written last to first so each knows its successor.
    std::vector<std::vector<Node>> parts;
    for (size_t i = 0; i < nodes.size(); i += perFragment)
        parts.emplace_back(nodes.begin() + long(i), nodes.begin() + long(std::min(nodes.size(), i + perFragment)));
    // An empty list still gets one fragment, so there is a reference to return.
    if (parts.empty()) parts.emplace_back();
    Ref next;
    bool nil = true;
    for (size_t i = parts.size(); i-- > 0;) {
        // The first pass writes the chain's end with a nil reference; each later pass links to the
        // fragment just written. Five nodes at two each are written as 1, 2 and 2.
        next = WriteFragment(parts[i], next, nil);
        nil = false;
    }
    return next;
}

// Overwrites header bytes in place and appends nothing, so references handed out earlier stay
// valid.
void StoreWriter::Finish(Ref root, const uint8_t fileType[16]) {
    std::memcpy(bytes_.data(), fileType, 16);
    Bytes r;
    PutRef(r, root);
    std::memcpy(bytes_.data() + kRootListReferenceAt, r.data(), r.size());
}

}  // namespace jotbinder::testing
