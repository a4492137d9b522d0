#include "mail/subfiles/names.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "mail/tnef/text_convert.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {
namespace {

bool isReservedBase(const char* name, size_t n) {
    if (n == 3) {
        for (const char* r : {"CON", "PRN", "NUL", "AUX"})
            if (strncasecmp(name, r, 3) == 0) return true;
    }
    if (n == 4 && (strncasecmp(name, "COM", 3) == 0 || strncasecmp(name, "LPT", 3) == 0))
        return name[3] >= '1' && name[3] <= '9';
    return false;
}

std::string generatedName(int32_t number) {
    char b[32];
    snprintf(b, sizeof b, "rq%d.tmp", number);
    return b;
}

struct ClassExtension {
    const char* cls;
    const char* ext;
};
const ClassExtension kClassExtensions[] = {
    {"IPM.Note", ".mail"},  {"IPC.Note", ".mail"},       {"IPM.Task", ".task"},        {"IPC.Task", ".task"},
    {"IPM.Post", ".post"},  {"IPC.Post", ".post"},       {"IPM.Contact", ".cont"},     {"IPC.Contact", ".cont"},
    {"IPM.Appointment", ".cal"}, {"IPC.Appointment", ".cal"}, {"IPM.StickyNote", ".note"}, {"IPC.StickyNote", ".note"},
    {"IPM.Activity", ".jrnl"}, {"IPC.Activity", ".jrnl"},
};

const char* extensionFor(const char* cls) {
    if (cls)
        for (const auto& e : kClassExtensions)
            if (strncmp(cls, e.cls, strlen(e.cls)) == 0) return e.ext;
    return ".mail";
}

// A text property as an 8-bit string on the services heap: the UTF-16 form
// converted, else the 8-bit form; null when neither holds text. A UTF-16
// form of zero units alone (producers store an empty name so) is no text,
// not one that failed to convert.
char* textProperty(TnefContext* c, TnefAttachment* r, uint32_t tagW, uint32_t tagA, uint32_t charset, bool* wideFailed) {
    Heap heap = Heap::services(c->services);
    MetadataValue* v = nullptr;
    char* out = nullptr;
    if (tnefGetOneMAPIProp(c, heap, r, tagW, &v) == MAIL_OK && v && v->bPresent && holdsText(v)) {
        uint32_t n = 0;
        out = tnefUnicodeToX(c, static_cast<const uint8_t*>(v->pValue), int32_t(v->nLength), &n, charset);
        if (!out && wideFailed) *wideFailed = v->nLength > 1;
        tnefFreeOneMetadata(heap, v);
        return out;
    }
    tnefFreeOneMetadata(heap, v);
    v = nullptr;
    if (tnefGetOneMAPIProp(c, heap, r, tagA, &v) == MAIL_OK && v && v->bPresent)
        out = heap.copy(v->pValue, int64_t(strnlen(static_cast<const char*>(v->pValue), v->nLength)));
    tnefFreeOneMetadata(heap, v);
    return out;
}

std::string replaceReserved(const std::string& name, int32_t number) {
    size_t dot = name.find('.');
    size_t base = dot == std::string::npos ? name.size() : dot;
    return isReservedBase(name.c_str(), base) ? generatedName(number) : name;
}

std::string messageName(TnefContext* c, TnefAttachment* r) {
    Heap heap = Heap::services(c->services);
    char* cls = textProperty(c, r, PR_MESSAGE_CLASS_W, PR_MESSAGE_CLASS_A, CHARSET_WINDOWS_1252, nullptr);
    std::string ext = extensionFor(cls);
    heap.free(cls);
    char* subject = textProperty(c, r, PR_SUBJECT_W, PR_SUBJECT_A, CHARSET_UTF8, nullptr);
    char base[30] = "postlet";
    if (subject) tnefCreateSubfileName(subject, int32_t(strlen(subject)), base, sizeof base, 1);
    heap.free(subject);
    return std::string(base) + ext;
}

// The name of an attachment that has neither a long file name nor a title:
// producers that write every name into the property block alone leave it in
// the short file name or the display name. Without them it is generated.
std::string propertyBlockName(TnefContext* c, TnefAttachment* r, int32_t recordIndex) {
    Heap heap = Heap::services(c->services);
    for (const auto& t : kPropertyBlockNameTags) {
        char* text = textProperty(c, r, t[0], t[1], CHARSET_UTF8, nullptr);
        std::string name = text ? text : "";
        heap.free(text);
        if (!name.empty()) return replaceReserved(name, recordIndex);
    }
    return generatedName(recordIndex);
}

}  // namespace

bool holdsText(const MetadataValue* v) {
    const auto* p = v ? static_cast<const uint8_t*>(v->pValue) : nullptr;
    for (uint32_t i = 0; p && i < v->nLength; ++i)
        if (p[i]) return true;
    return false;
}

bool isAcceptedNameByte(uint8_t b) { return b >= 0x20 && !strchr("\"*/:<>?\\|", b); }

void tnefCreateSubfileName(const char* source, int32_t length, char* out, int32_t outSize, int32_t checkReserved) {
    if (!out || outSize < 1) return;
    out[0] = 0;
    if (!source || length < 1 || outSize < 9) {
        if (checkReserved && outSize >= 8) strcpy(out, "postlet");
        return;
    }
    int n = 0;
    for (int32_t i = 0; i < length && n < 8; ++i) {
        uint8_t b = uint8_t(source[i]);
        if (b == 0) break;
        if (!isAcceptedNameByte(b) || (b == ' ' && n == 0)) continue;
        out[n++] = char(b);
    }
    out[n] = 0;
    if (checkReserved && (n == 0 || isReservedBase(out, strcspn(out, ".")) )) strcpy(out, "postlet");
}

int32_t tnefIsLegalAttName(const Heap& heap, const char* name, int32_t* length, char** replacement, int32_t number) {
    if (!name || !length || *length < 1) return 1;
    const char* dot = static_cast<const char*>(memchr(name, '.', size_t(*length)));
    size_t base = dot ? size_t(dot - name) : size_t(*length);
    if (!isReservedBase(name, base)) return 1;
    char* block = static_cast<char*>(heap.alloc(30));
    if (!block) return 1;
    snprintf(block, 30, "rq%d.tmp", number);
    *replacement = block;
    *length = int32_t(strlen(block));
    return 0;
}

std::string sanitizeName(const std::string& name, int32_t number) {
    size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string out;
    for (char ch : base)
        if (uint8_t(ch) >= 0x20 && uint8_t(ch) != 0x7F) out.push_back(ch);
    if (out.empty() || out == "." || out == "..") return generatedName(number);
    return out;
}

uint32_t tnefGetSubfileName(TnefContext* c, TnefAttachment* r, int32_t recordIndex) {
    if (r->name) return MAIL_OK;
    Heap heap = Heap::services(c->services);
    std::string name;
    if (r->recordClass == kRecordMessage) {
        // A message without properties (attachments only) still has a name,
        // so that its container can be listed whole.
        name = r->properties ? messageName(c, r) : std::string("postlet.mail");
    } else if (r->kind == ATTACH_EMBEDDED_MESSAGE) {
        char b[40];
        if (r->title && *r->title) {
            char part[9];
            tnefCreateSubfileName(r->title, int32_t(strlen(r->title)), part, sizeof part, 0);
            if (*part) snprintf(b, sizeof b, "%.8s_rq%d", part, recordIndex);
            else snprintf(b, sizeof b, "rq%d", recordIndex);
            name = b;
        } else {
            name = generatedName(recordIndex);
        }
    } else {
        bool wideFailed = false;
        char* lfn = textProperty(c, r, PR_ATTACH_LONG_FILENAME_W, PR_ATTACH_LONG_FILENAME_A, CHARSET_UTF8, &wideFailed);
        if (wideFailed) return MAIL_NO_NAME;
        if (lfn && *lfn) {
            name = replaceReserved(lfn, recordIndex);
        } else if (r->title && *r->title) {
            name = replaceReserved(r->title, recordIndex);
            for (char& ch : name)
                if (!isAcceptedNameByte(uint8_t(ch))) ch = ' ';
        } else {
            name = propertyBlockName(c, r, recordIndex);
        }
        heap.free(lfn);
    }
    name = sanitizeName(name, recordIndex);
    r->name = heap.copy(name.data(), int64_t(name.size()));
    return r->name ? MAIL_OK : MAIL_NO_MEMORY;
}

}  // namespace wrapsack
