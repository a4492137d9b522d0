// Random TNEF streams of valid structure for the mail reader's tests, in the
// orders and forms producers write them: the version and code page, message
// attributes (class, subject, dates, priority, body), a message property
// block (now and then with an RTF body, compressed or stored, short or past
// the reach of LZFu references; now and then after the attachments), then
// attachments with rendering data, data of random sizes (0 now and then; now
// and then in the data property of the block instead of an attribute), and
// names as Outlook and Exchange write them: an 8.3 title with an 8-bit or
// UTF-16 long file name, a title alone, names in the property block alone
// (long, short or display name), or a title with an empty UTF-16 long file
// name; letters beyond ASCII in UTF-16 or in the stream's code page.
// Multi-valued and named properties come before the ones that matter. Every
// long name is unique in its message. What a peer is known to name otherwise
// (ytnef reads no UTF-16 name, tnef no short or display name) is noted
// beside each message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "html/testing/random_doc.h"
#include "mail/testing/tnef_builder.h"

namespace mailtest {

// A part a peer writes under another name than ours: peerName is the peer's
// ("tnef-tmp" for tnef's unnamed part), ours the name we give it.
struct PeerName {
    std::string peer;
    std::string peerName;
    std::string ours;
};

class RandomTnefWriter {
public:
    explicit RandomTnefWriter(uint64_t seed) : rng_(seed) {}

    Bytes make() {
        serial_ = 0;
        peerNames_.clear();
        unnamedForTnef_ = false;
        TnefBuilder t;
        t.attribute(1, 0x9006, 8, Bytes{0, 0, 1, 0});              // TNEF version
        t.attribute(1, 0x9007, 6, Bytes{0xE4, 4, 0, 0, 0, 0, 0, 0});  // code page 1252
        if (rng_.chance(80)) t.attribute(1, 0x8008, 7, textz("IPM.Microsoft Mail.Note"));
        if (rng_.chance(70)) t.attribute(1, 0x8004, 1, textz("Subject " + std::to_string(rng_.below(1000))));
        if (rng_.chance(50)) t.attribute(1, 0x8005, 3, date());
        if (rng_.chance(30)) t.attribute(1, 0x800D, 4, Bytes{2, 0});
        if (rng_.chance(40)) t.body("Body text " + std::to_string(rng_.below(100000)) + ".\r\n");
        PropertyBlock m;
        m.str8(0x001A001E, "IPM.Note").str8(0x0037001E, "Random message");
        if (rng_.chance(50)) m.i32(0x00170003, uint32_t(rng_.below(3)));
        if (rng_.chance(40)) m.str8(0x1000001E, "Property body");
        rtf_.clear();
        if (rng_.chance(30)) {
            rtf_ = rtf();
            rtfStored_ = rng_.chance(30);
            m.var(0x10090102, rtfStored_ ? melaRtf(rtf_) : lzfuRtf(rtf_));
        }
        propsLast_ = rng_.chance(15);
        if (!propsLast_) t.messageProps(m);
        const int n = rng_.below(6);
        for (int i = 0; i < n; ++i) attachment(&t);
        if (propsLast_) t.messageProps(m);
        return t.bytes();
    }

    // The parts of the last message that a peer names otherwise.
    const std::vector<PeerName>& peerNames() const { return peerNames_; }
    // The last message's RTF body (empty when it has none), and whether it
    // is stored rather than compressed; whether its message properties came
    // after the attachments (where the reader does not take them).
    const std::string& rtfBody() const { return rtf_; }
    bool rtfStored() const { return rtfStored_; }
    bool messagePropsLast() const { return propsLast_; }

private:
    markuptest::Rng rng_;
    int serial_ = 0;
    std::vector<PeerName> peerNames_;
    bool unnamedForTnef_ = false;  // tnef writes a second unnamed part over the first
    std::string rtf_;
    bool rtfStored_ = false;
    bool propsLast_ = false;

    // An RTF body of a few lines to some thousands of bytes (past the 4096
    // bytes LZFu references reach back), with the repeats compression finds.
    std::string rtf() {
        static const char* const words[] = {"quarterly", "figures", "\\b bold\\b0 ", "meeting", "{\\i note}", "\\tab ",
                                            "\\'e9t\\'e9", "report"};
        std::string r = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 ";
        const int lines = rng_.chance(30) ? 100 + rng_.below(300) : 1 + rng_.below(10);
        for (int i = 0; i < lines; ++i) {
            r += "Line " + std::to_string(rng_.below(100000));
            for (int k = rng_.below(8); k > 0; --k) r += std::string(" ") + words[rng_.below(8)];
            r += "\\par\r\n";
        }
        return r + "}";
    }

    static std::string latin1ToUtf8(const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            if (c < 0x80) {
                out += char(c);
            } else {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    // Properties producers write before the ones a reader looks for: named
    // ones (numeric id, string name), multi-valued ones of every layout,
    // short fixed ones padded to 4 bytes, binary values of odd lengths.
    void otherProperties(PropertyBlock* p) {
        const int n = rng_.below(5);
        for (int i = 0; i < n; ++i) {
            Bytes b;
            switch (rng_.below(7)) {
            case 0: p->namedI32(0x80000003 + (uint32_t(rng_.below(0x7F)) << 16), 0x8200 + uint32_t(rng_.below(64)), 7); break;
            case 1: {  // named by a string: GUID, kind 1, the UTF-16 name and its padding, then a UTF-16 value
                put32(&b, 0x8100001F);
                for (int k = 0; k < 16; ++k) b.push_back(uint8_t(0xA0 + k));
                put32(&b, 1);
                const Bytes name = utf16z("Keywords" + std::to_string(rng_.below(10)));
                put32(&b, uint32_t(name.size()));
                append(&b, name);
                while (b.size() % 4) b.push_back(0);
                const Bytes value = utf16z("x");
                put32(&b, 1);
                put32(&b, uint32_t(value.size()));
                append(&b, value);
                while (b.size() % 4) b.push_back(0);
                p->raw(b, 1);
                break;
            }
            case 2: {  // PT_MV_LONG
                const int k = 1 + rng_.below(4);
                put32(&b, 0x68011003);
                put32(&b, uint32_t(k));
                for (int j = 0; j < k; ++j) put32(&b, uint32_t(rng_.below(1000)));
                p->raw(b, 1);
                break;
            }
            case 3:    // PT_MV_STRING8, PT_MV_UNICODE, PT_MV_BINARY: count, then length and padded bytes each
            case 4: {
                static const uint16_t types[] = {0x101E, 0x101F, 0x1102};
                const uint16_t type = types[rng_.below(3)];
                const int k = 1 + rng_.below(3);
                put32(&b, 0x68020000u | type);
                put32(&b, uint32_t(k));
                for (int j = 0; j < k; ++j) {
                    const std::string v(size_t(rng_.below(7)), char('a' + j));
                    const Bytes bytes = type == 0x101F ? utf16z(v) : type == 0x101E ? textz(v) : text(v);
                    put32(&b, uint32_t(bytes.size()));
                    append(&b, bytes);
                    while (b.size() % 4) b.push_back(0);
                }
                p->raw(b, 1);
                break;
            }
            case 5:  // PT_I2 and PT_BOOLEAN take 4 bytes, PT_SYSTIME 8, PT_CLSID 16
                put32(&b, rng_.chance(50) ? 0x0E1B000B : 0x00260002);
                put32(&b, 1);
                put32(&b, 0x0E060040);
                put64(&b, 132186786390000000ull);
                put32(&b, 0x7FFF0048);
                for (int k = 0; k < 16; ++k) b.push_back(uint8_t(k * 7));
                p->raw(b, 3);
                break;
            default: p->var(0x0FF90102, Bytes(size_t(1 + rng_.below(23)), 0x5A)); break;
            }
        }
    }

    Bytes date() {
        Bytes d;
        for (int v : {2026, 1 + rng_.below(12), 1 + rng_.below(28), rng_.below(24), rng_.below(60), rng_.below(60), 1})
            put16(&d, uint16_t(v));
        return d;
    }

    // A long file name of 1 to about 200 characters and its extension.
    std::string longName(std::string* ext) {
        static const char* const words[] = {"report", "Budget", "photo", "minutes of the meeting", "v2", "data_set"};
        static const char* const exts[] = {".pdf", ".txt", ".xlsx", ".bin", ".jpeg", ""};
        std::string n = "a" + std::to_string(serial_++);
        const int k = rng_.chance(20) ? 10 + rng_.below(20) : rng_.below(4);
        for (int i = 0; i < k; ++i) n += std::string(rng_.chance(50) ? " " : "-") + words[rng_.below(6)];
        // Longer names than a file system takes are another test's.
        if (n.size() > 200) n.resize(200);
        *ext = exts[rng_.below(6)];
        return n + *ext;
    }

    static std::string shortName(const std::string& longName, const std::string& ext) {
        std::string base;
        for (char c : longName.substr(0, longName.size() - ext.size()))
            if (isalnum(uint8_t(c)) && base.size() < 6) base += char(toupper(uint8_t(c)));
        std::string e;
        for (char c : ext.substr(ext.empty() ? 0 : 1, 3)) e += char(toupper(uint8_t(c)));
        return base + "~1" + (e.empty() ? "" : "." + e);
    }

    // How an attachment is named, as its producer writes it.
    enum NameForm { kTitleLong8, kTitleOnly, kTitleLong16, kLong16Only, kShortOnly, kDisplayOnly, kTitleEmptyLong16 };

    NameForm nameForm() {
        const int k = rng_.below(100);
        NameForm f = k < 40 ? kTitleLong8 : k < 52 ? kTitleOnly : k < 67 ? kTitleLong16 : k < 79 ? kLong16Only
                   : k < 87 ? kShortOnly : k < 95 ? kDisplayOnly : kTitleEmptyLong16;
        if ((f == kShortOnly || f == kDisplayOnly || f == kTitleEmptyLong16) && unnamedForTnef_) f = kTitleLong8;
        return f;
    }

    void attachment(TnefBuilder* t) {
        std::string ext;
        std::string name = longName(&ext);
        const NameForm form = nameForm();
        const bool wide = form == kTitleLong16 || form == kLong16Only || rng_.chance(50);
        // The form the name that counts is in; it carries letters beyond
        // ASCII now and then: Latin-1 units in UTF-16, windows-1252 bytes
        // (the stream's code page) in 8 bits.
        const bool nameWide = form == kTitleLong16 || form == kLong16Only || (form == kDisplayOnly && wide);
        if (form != kShortOnly && rng_.chance(40)) name = "\xE9t\xE9 " + name;
        const int sizes[] = {0, 1, 17, 300, 4096, 20000};
        Bytes data(size_t(sizes[rng_.below(6)] + (rng_.chance(50) ? rng_.below(100) : 0)));
        for (uint8_t& b : data) b = uint8_t(rng_.below(256));
        const bool dataInBlock = form != kTitleOnly && rng_.chance(20);
        t->startAttachment();
        if (!dataInBlock) t->attachData(data);
        const std::string shortForm = shortName(name, ext);
        if (form == kTitleLong8 || form == kTitleLong16) t->attachTitle(shortForm);
        if (form == kTitleOnly || form == kTitleEmptyLong16) t->attachTitle(name);
        if (rng_.chance(50)) t->attribute(2, 0x8012, 3, date());
        if (rng_.chance(50)) t->attribute(2, 0x8013, 3, date());
        if (form == kTitleOnly) return;
        PropertyBlock p;
        otherProperties(&p);
        p.i32(0x37050003, 1);
        if (form != kLong16Only && form != kDisplayOnly && form != kTitleEmptyLong16 &&
            (form == kShortOnly || rng_.chance(50))) {
            if (form == kShortOnly && wide) p.str16(0x3704001F, shortForm);
            else p.str8(0x3704001E, shortForm);
        }
        if (form == kTitleLong8) p.str8(0x3707001E, name);
        if (form == kTitleLong16 || form == kLong16Only) p.str16(0x3707001F, name);
        if (form == kTitleEmptyLong16) p.str16(0x3707001F, "");
        if (!ext.empty() && rng_.chance(50)) p.str8(0x3703001E, ext);
        if (form == kDisplayOnly || (form != kShortOnly && form != kTitleEmptyLong16 && rng_.chance(40))) {
            if (wide) p.str16(0x3001001F, name);
            else p.str8(0x3001001E, name);
        }
        otherProperties(&p);
        if (rng_.chance(30)) p.i32(0x0E200003, uint32_t(data.size()));
        if (dataInBlock) p.var(0x37010102, data);
        t->attachProps(p);
        // What the peers make of it.
        const std::string ours = form == kShortOnly ? shortForm : nameWide ? latin1ToUtf8(name) : name;
        if (form == kShortOnly || form == kDisplayOnly || form == kTitleEmptyLong16) {
            peerNames_.push_back({"tnef", "tnef-tmp", ours});
            unnamedForTnef_ = true;
        }
        if (form == kTitleLong16) peerNames_.push_back({"ytnef", shortForm, ours});
    }
};

}  // namespace mailtest
