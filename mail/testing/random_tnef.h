// Random TNEF streams of valid structure for the mail reader's tests, in the
// order producers write them: the version and code page, message attributes
// (class, subject, dates, priority, body), a message property block, then
// attachments with rendering data, data of random sizes (0 now and then), an
// 8.3 title, dates and a property block with the long file name (now and
// then left out, so that the title names the file). Every long name is
// unique in its message and made of letters a file system keeps as they are.
#pragma once
#include <cstdint>
#include <string>

#include "html/testing/random_doc.h"
#include "mail/testing/tnef_builder.h"

namespace mailtest {

class RandomTnefWriter {
public:
    explicit RandomTnefWriter(uint64_t seed) : rng_(seed) {}

    Bytes make() {
        serial_ = 0;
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
        t.messageProps(m);
        const int n = rng_.below(6);
        for (int i = 0; i < n; ++i) attachment(&t);
        return t.bytes();
    }

private:
    markuptest::Rng rng_;
    int serial_ = 0;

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

    void attachment(TnefBuilder* t) {
        std::string ext;
        const std::string name = longName(&ext);
        const bool longForm = rng_.chance(75);
        const int sizes[] = {0, 1, 17, 300, 4096, 20000};
        Bytes data(size_t(sizes[rng_.below(6)] + (rng_.chance(50) ? rng_.below(100) : 0)));
        for (uint8_t& b : data) b = uint8_t(rng_.below(256));
        t->startAttachment();
        t->attachData(data);
        t->attachTitle(longForm ? shortName(name, ext) : name);
        if (rng_.chance(50)) t->attribute(2, 0x8012, 3, date());
        if (rng_.chance(50)) t->attribute(2, 0x8013, 3, date());
        if (!longForm) return;
        PropertyBlock p;
        p.i32(0x37050003, 1);
        if (rng_.chance(50)) p.str8(0x3704001E, shortName(name, ext));
        p.str8(0x3707001E, name);
        if (!ext.empty() && rng_.chance(50)) p.str8(0x3703001E, ext);
        if (rng_.chance(40)) p.str8(0x3001001E, name);
        if (rng_.chance(30)) p.i32(0x0E200003, uint32_t(data.size()));
        t->attachProps(p);
    }
};

}  // namespace mailtest
