#include "mail/mime/ber.h"

#include <cstring>

#include "common/container_reader.h"

namespace wrapsack {
namespace {

constexpr uint8_t kTagSequence = 0x30;
constexpr uint8_t kTagOid = 0x06;
constexpr uint8_t kTagOctetString = 0x04;
constexpr uint8_t kTagOctetStringConstructed = 0x24;
constexpr uint8_t kTagContext0 = 0xA0;
constexpr int kMaxDepth = 64;
// 1.2.840.113549.1.7: the PKCS #7 content types; the next byte names one.
const uint8_t kPkcs7Oid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};
constexpr uint8_t kSignedData = 2, kEnvelopedData = 3;

struct Element {
    uint8_t tag = 0;        // the identifier's first byte
    size_t header = 0;      // identifier and length bytes
    size_t start = 0;       // of the contents
    size_t end = 0;         // one past the contents (before an end-of-contents mark)
    size_t next = 0;        // where the following element starts
    bool indefinite = false;
};

class Reader {
public:
    Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}

    // The element at pos, its extent found (through its children when its
    // length is indefinite); false when it leaves the data.
    bool element(size_t pos, Element* e, int depth = 0) {
        if (depth > kMaxDepth) return false;
        if (pos >= n_) return leaves();
        size_t p = pos;
        e->tag = d_[p++];
        if ((e->tag & 0x1F) == 0x1F) {  // a tag number in more bytes
            int k = 0;
            while (p < n_ && (d_[p] & 0x80) && k < 4) ++p, ++k;
            if (k >= 4) return false;
            if (p >= n_) return leaves();
            ++p;
        }
        if (p >= n_) return leaves();
        uint8_t l = d_[p++];
        e->indefinite = false;
        size_t len = 0;
        if (l == 0x80) {
            if (!(e->tag & 0x20)) return false;  // only constructed elements may be open-ended
            e->indefinite = true;
        } else if (l & 0x80) {
            int k = l & 0x7F;
            if (k > 8) return false;
            if (p + size_t(k) > n_) return leaves();
            for (int i = 0; i < k; ++i) {
                if (len > (SIZE_MAX >> 8)) return false;
                len = (len << 8) | d_[p++];
            }
        } else {
            len = l;
        }
        e->start = p;
        e->header = p - pos;
        if (!e->indefinite) {
            if (len > n_ - p) return leaves();
            e->end = e->next = p + len;
            return true;
        }
        size_t q = p;
        while (true) {
            if (q + 2 > n_) return leaves();
            if (d_[q] == 0 && d_[q + 1] == 0) {
                e->end = q;
                e->next = q + 2;
                return true;
            }
            Element child;
            if (!element(q, &child, depth + 1)) return false;
            q = child.next;
        }
    }

    // The children of a constructed element, in order.
    bool children(const Element& e, std::vector<Element>* out) {
        out->clear();
        for (size_t q = e.start; q < e.end;) {
            Element c;
            if (!element(q, &c)) return false;
            out->push_back(c);
            q = c.next;
        }
        return true;
    }

    // The bytes of an OCTET STRING, primitive or in constructed chunks.
    bool octets(const Element& e, std::vector<uint8_t>* out, int depth = 0) {
        if (depth > kMaxDepth) return false;
        if (e.tag == kTagOctetString) {
            out->insert(out->end(), d_ + e.start, d_ + e.end);
            return true;
        }
        if (e.tag != kTagOctetStringConstructed) return false;
        std::vector<Element> parts;
        if (!children(e, &parts)) return false;
        for (const Element& c : parts)
            if (!octets(c, out, depth + 1)) return false;
        return true;
    }

    const uint8_t* bytes(const Element& e) const { return d_ + e.start; }
    // An element was found to run past the end of the data.
    bool pastEnd() const { return pastEnd_; }

private:
    bool leaves() {
        pastEnd_ = true;
        return false;
    }

    const uint8_t* d_;
    size_t n_;
    bool pastEnd_ = false;
};

bool isPkcs7Oid(Reader& r, const Element& e, uint8_t* which) {
    if (e.tag != kTagOid || e.end - e.start != sizeof kPkcs7Oid + 1) return false;
    if (memcmp(r.bytes(e), kPkcs7Oid, sizeof kPkcs7Oid) != 0) return false;
    *which = r.bytes(e)[sizeof kPkcs7Oid];
    return true;
}


// The content type of a PKCS #7 ContentInfo (the last byte of its object
// identifier) from its first bytes alone; 0 when they are none.
uint8_t contentType(const uint8_t* data, size_t n) {
    if (!isPkcs7ContentInfo(data, n)) return 0;
    // The sequence's tag and length bytes, then the identifier's tag, length
    // and the eight bytes of kPkcs7Oid.
    size_t at = 2 + (data[1] > 0x80 ? data[1] & 0x7F : 0);
    at += 2 + sizeof kPkcs7Oid;
    return at < n ? data[at] : 0;
}

CmsKind signedContent(Reader& r, std::vector<uint8_t>* content) {
    Element info;
    if (!r.element(0, &info) || info.tag != kTagSequence) return CmsKind::NotCms;
    std::vector<Element> top;
    if (!r.children(info, &top) || top.empty()) return CmsKind::NotCms;
    uint8_t which = 0;
    if (!isPkcs7Oid(r, top[0], &which)) return CmsKind::NotCms;
    if (which == kEnvelopedData) return CmsKind::Enveloped;
    if (which != kSignedData) return CmsKind::Other;
    // content [0] EXPLICIT SignedData
    if (top.size() < 2 || top[1].tag != kTagContext0) return CmsKind::Other;
    std::vector<Element> wrapped;
    if (!r.children(top[1], &wrapped) || wrapped.empty() || wrapped[0].tag != kTagSequence) return CmsKind::Other;
    // SignedData: version, digest algorithms, encapsulated content info, ...
    std::vector<Element> signedData;
    if (!r.children(wrapped[0], &signedData) || signedData.size() < 3 || signedData[2].tag != kTagSequence)
        return CmsKind::Other;
    std::vector<Element> encap;
    if (!r.children(signedData[2], &encap) || encap.empty() || encap[0].tag != kTagOid) return CmsKind::Other;
    if (encap.size() < 2) return CmsKind::Signed;  // detached: no content inside
    if (encap[1].tag != kTagContext0) return CmsKind::Other;
    std::vector<Element> inner;
    if (!r.children(encap[1], &inner) || inner.empty()) return CmsKind::Other;
    if (inner[0].tag == kTagOctetString || inner[0].tag == kTagOctetStringConstructed) {
        if (!r.octets(inner[0], content)) return CmsKind::Other;
    } else {
        // Older PKCS #7 content of another type: its contents as they are.
        content->assign(r.bytes(inner[0]), r.bytes(inner[0]) + (inner[0].end - inner[0].start));
    }
    return CmsKind::Signed;
}

}  // namespace

CmsKind cmsSignedContent(const uint8_t* data, size_t n, std::vector<uint8_t>* content) {
    content->clear();
    Reader r(data, n);
    const CmsKind kind = signedContent(r, content);
    // Signed data whose walk failed for want of bytes is a blob cut short
    // (other content types are not opened, cut or not).
    if ((kind == CmsKind::NotCms || kind == CmsKind::Other) && r.pastEnd() && contentType(data, n) == kSignedData) {
        content->clear();
        return CmsKind::Cut;
    }
    return kind;
}

bool decodeBase64(const uint8_t* d, size_t n, std::vector<uint8_t>* out) {
    out->clear();
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t ch = d[i];
        int v;
        if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
        else if (ch == '+') v = 62;
        else if (ch == '/') v = 63;
        else if (ch == '=') break;
        else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
        else return false;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(uint8_t(acc >> bits));
        }
    }
    return true;
}

}  // namespace wrapsack
