// Unwrapping signed S/MIME: the MIME entity (or other content) inside signed
// PKCS #7 / CMS data, binary or MIME-wrapped. Nothing is verified.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mail/mime/ber.h"
#include "mail/mime/mime_exports.h"
#include "mail/mime/smime.h"
#include "mail/tnef/heap.h"
#include "mail/tnef/input.h"

namespace wrapsack {
namespace {

constexpr int64_t kMinimumInput = 20;
// Input larger than this is not taken in whole.
constexpr int64_t kMaxInput = int64_t(1) << 30;

// The whole stream from offset 0, the stream opened for it; false when it
// cannot be opened or read.
bool readAll(_GFTPIOobj64* in, std::vector<uint8_t>* out) {
    if (!in || !in->qnOpenFunc || !in->qnOpenFunc(in)) return false;
    int64_t size = streamSize(in);
    if (size > kMaxInput) return false;
    seekTo(in, 0);
    out->clear();
    uint8_t buf[kCopyBlock];
    while (true) {
        int n = in->qnReadFunc ? in->qnReadFunc(in, buf, sizeof buf) : 0;
        if (n <= 0) break;
        out->insert(out->end(), buf, buf + std::min<int>(n, int(sizeof buf)));
        if (int64_t(out->size()) > kMaxInput) return false;
    }
    return true;
}

bool writeAll(_GFTPIOobj64* out, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        int k = int(std::min<size_t>(bytes.size() - at, kCopyBlock));
        if (!out->qnWriteFunc || out->qnWriteFunc(out, bytes.data() + at, k) != k) return false;
        at += size_t(k);
    }
    return true;
}

bool hasName(const _GFTPIOobj64* s) { return s && s->pszFileName && *s->pszFileName; }

std::string lower(std::string s) {
    for (char& ch : s) ch = char(tolower(uint8_t(ch)));
    return s;
}

// The header of MIME-wrapped S/MIME data and the body after it.
struct Wrapped {
    bool pkcs7 = false, attachment = false, signedData = false, base64 = false;
    size_t bodyStart = 0;
};

// Where the first occurrence of mark begins in b; npos when it does not occur.
size_t findBytes(const std::vector<uint8_t>& b, const char* mark) {
    const void* at = memmem(b.data(), b.size(), mark, strlen(mark));
    return at ? size_t(static_cast<const uint8_t*>(at) - b.data()) : std::string::npos;
}

bool parseWrapper(const std::vector<uint8_t>& b, Wrapped* w) {
    // Only the header is taken as text: the body may be large.
    size_t end = findBytes(b, "\r\n\r\n");
    size_t sep = 4;
    if (end == std::string::npos) {
        end = findBytes(b, "\n\n");
        sep = 2;
    }
    if (end == std::string::npos) return false;
    std::string head = lower(std::string(b.begin(), b.begin() + ptrdiff_t(end)));
    size_t st = head.find("smime-type=");
    if (st == std::string::npos) return false;
    size_t v = st + 11;
    if (v < head.size() && head[v] == '"') ++v;
    w->signedData = head.compare(v, 11, "signed-data") == 0;
    size_t pos = 0;
    while (pos < head.size()) {
        size_t nl = head.find_first_of("\r\n", pos);
        std::string line = head.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        auto value = [&](const char* field) -> std::string {
            size_t k = strlen(field);
            if (line.compare(0, k, field) != 0) return "";
            size_t a = line.find_first_not_of(" \t", k);
            return a == std::string::npos ? "" : line.substr(a);
        };
        std::string ct = value("content-type:");
        if (ct.rfind("application/x-pkcs7-mime", 0) == 0 || ct.rfind("application/pkcs7-mime", 0) == 0) w->pkcs7 = true;
        if (value("content-disposition:").rfind("attachment", 0) == 0) w->attachment = true;
        if (value("content-transfer-encoding:").rfind("base64", 0) == 0) w->base64 = true;
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    w->bodyStart = end + sep;
    return true;
}

// The signed content of CMS bytes into output: 0, 8 when there is none.
uint32_t writeSignedContent(const std::vector<uint8_t>& cms, _GFTPIOobj64* output) {
    std::vector<uint8_t> content;
    const CmsKind kind = cmsSignedContent(cms.data(), cms.size(), &content);
    if (kind == CmsKind::Cut) return MAIL_MALFORMED;
    if (kind != CmsKind::Signed || content.empty()) return MAIL_ENCRYPTED;
    return writeAll(output, content) ? MAIL_OK : MAIL_STREAM;
}

}  // namespace

uint32_t cleanupSMIME(tag_TPZAPIServices*, _GFTPIOobj64* input, _GFTPIOobj64* output) {
    std::vector<uint8_t> cms;
    if (!input || !input->qnOpenFunc) return MAIL_MALFORMED;
    if (!output || !output->qnOpenFunc || !output->qnOpenFunc(output)) return MAIL_STREAM;
    bool read = readAll(input, &cms);
    uint32_t result = !read || cms.empty() ? MAIL_MALFORMED : MAIL_OK;
    if (result == MAIL_OK) {
        seekTo(output, 0);
        result = writeSignedContent(cms, output);
    }
    if (output->qnCloseFunc) output->qnCloseFunc(output);
    if (input->qnCloseFunc) input->qnCloseFunc(input);
    return result;
}

uint32_t unwrapSMIMEImpl(tag_TPZAPIServices* s, void* credentials, _GFTPIOobj64* input, _GFTPIOobj64* output) {
    if (!s || !input || !output) return MAIL_UNUSABLE_STREAMS;
    // The credentials are gathered by kind; unwrapping does not use them.
    struct Credential {
        int32_t kind;
        void* value;
    };
    struct Credentials {
        int32_t count;
        Credential** records;
    };
    std::vector<void*> certificates, keys;
    if (auto* list = static_cast<Credentials*>(credentials)) {
        for (int32_t i = 0; list->records && i < list->count && i < 65536; ++i) {
            const Credential* c = list->records[i];
            if (!c || !c->value) continue;
            if (c->kind == 1) certificates.push_back(c->value);
            if (c->kind == 2) keys.push_back(c->value);
        }
    }
    if (!hasName(output)) return MAIL_UNUSABLE_STREAMS;
    std::vector<uint8_t> bytes;
    if (!input->qnOpenFunc) return MAIL_UNUSABLE_STREAMS;
    if (!readAll(input, &bytes)) {
        if (input->qnCloseFunc) input->qnCloseFunc(input);
        return MAIL_UNUSABLE_STREAMS;
    }
    if (input->qnCloseFunc) input->qnCloseFunc(input);
    if (bytes.empty()) return MAIL_MALFORMED;
    if (int64_t(bytes.size()) < kMinimumInput) return MAIL_STREAM;

    std::vector<uint8_t> content;
    CmsKind kind = cmsSignedContent(bytes.data(), bytes.size(), &content);
    // A blob cut short is malformed input, not content that cannot be opened.
    if (kind == CmsKind::Cut) return MAIL_MALFORMED;
    // A detached signature holds no content: nothing to unwrap.
    if (kind == CmsKind::Signed && content.empty()) return MAIL_ENCRYPTED;
    if (kind == CmsKind::Signed) {
        if (!output->qnOpenFunc || !output->qnOpenFunc(output)) return MAIL_STREAM;
        seekTo(output, 0);
        bool ok = writeAll(output, content);
        if (output->qnCloseFunc) output->qnCloseFunc(output);
        return ok ? MAIL_OK : MAIL_STREAM;
    }
    if (kind == CmsKind::NotCms) {
        Wrapped w;
        if (parseWrapper(bytes, &w) && w.pkcs7 && w.attachment && w.signedData) {
            std::vector<uint8_t> cms;
            const uint8_t* body = bytes.data() + w.bodyStart;
            size_t n = bytes.size() - w.bodyStart;
            if (!w.base64 || !decodeBase64(body, n, &cms)) cms.assign(body, body + n);
            const CmsKind wrapped = cmsSignedContent(cms.data(), cms.size(), &content);
            if (wrapped == CmsKind::Cut) return MAIL_MALFORMED;
            if (wrapped != CmsKind::Signed || content.empty()) return MAIL_ENCRYPTED;
            if (!output->qnOpenFunc || !output->qnOpenFunc(output)) return MAIL_STREAM;
            seekTo(output, 0);
            bool ok = writeAll(output, content);
            if (output->qnCloseFunc) output->qnCloseFunc(output);
            return ok ? MAIL_OK : MAIL_STREAM;
        }
    }
    // Anything else (enveloped data among it) cannot be unwrapped.
    _GFTPIOobj* temp = s->fpCreateTempIOObj ? s->fpCreateTempIOObj(s, nullptr, "a+") : nullptr;
    if (!temp || !temp->qnOpenFunc || !temp->qnReleaseFunc) {
        if (temp && temp->qnReleaseFunc) temp->qnReleaseFunc(temp);
        return MAIL_UNUSABLE_STREAMS;
    }
    uint32_t r = hasName(temp) ? MAIL_ENCRYPTED : MAIL_STREAM;
    temp->qnReleaseFunc(temp);
    return r;
}

}  // namespace wrapsack
