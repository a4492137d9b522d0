// Sub-file metadata through the container-reader table (slot 4): the
// message's default values and requested MAPI properties, copied to the
// caller's allocator; the requests the reader takes and the argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mail/testing/mail_session.h"
#include "mail/testing/tnef_builder.h"

namespace {

using namespace mailtest;

constexpr uint64_t kSubmitTime = 132186786390000000ull;

// A message with a subject, a sender, an importance and a submit time, and
// one attachment with a long file name, a MIME type and a size.
Bytes message() {
    TnefBuilder t;
    t.messageProps(PropertyBlock()
                       .str8(0x001A001E, "IPM.Note")
                       .str8(0x0037001E, "Quarterly")
                       .str8(0x0C1A001E, "Ann")
                       .str8(0x0C1F001E, "ann@example.com")
                       .i32(0x00170003, 2)
                       .i64(0x00390040, kSubmitTime));
    t.startAttachment().attachData(text("data")).attachTitle("a.txt").attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, "a.txt").str8(0x370E001E, "text/plain").i32(0x0E200003, 77));
    return t.bytes();
}

struct Item {
    uint32_t present, tag, type;
    std::string label;
    std::string text;  // string values, without their two NULs
    uint64_t number = 0;
};

struct Answer {
    uint32_t result;
    bool touched;
    std::vector<Item> items;
};

// Calls slot 4 and reads the result; every block it handed out is freed the
// way a caller frees it, so that the allocator's count shows what leaked.
Answer metadata(MailSession& s, uint32_t index, uint32_t count, tag_RQMetadataRequest** requests,
                tag_RQCTNHeap* heap = nullptr) {
    tag_RQSubFileMetadata r{};
    r.header = {kRQRecordSignature, sizeof r, 0};
    Answer a;
    a.result = readerTable().fpGetSubFileMetadata(s.context(), index, count, requests, &r, heap ? heap : s.heap());
    a.touched = r.nCount != 0 || r.pItems != nullptr;
    tag_RQAllocator* al = &s.allocator().table;
    for (uint32_t i = 0; r.pItems && i < r.nCount; ++i) {
        tag_RQMetadataItem* m = r.pItems[i];
        Item it{m->bPresent, m->nPropTag, m->nType, m->pszLabel ? m->pszLabel : "", "", 0};
        if (m->nType == RQMETA_STRING8 || m->nType == RQMETA_BYTES) {
            const char* p = static_cast<const char*>(m->pValue);
            it.text.assign(p, m->nLength);
            EXPECT_EQ(p[m->nLength], 0);
            EXPECT_EQ(p[m->nLength + 1], 0);
        } else if (m->nType == RQMETA_INT32 || m->nType == RQMETA_BOOL) {
            it.number = m->nValue & 0xFFFFFFFF;
        } else if (m->nType == RQMETA_TIME && m->pValue) {
            memcpy(&it.number, m->pValue, 8);
        }
        if (m->nType != RQMETA_INT32 && m->nType != RQMETA_BOOL) al->fpFree(al, m->pValue);
        al->fpFree(al, m->pszLabel);
        al->fpFree(al, m);
        a.items.push_back(it);
    }
    al->fpFree(al, r.pItems);
    return a;
}

std::string trimmed(const std::string& s) { return s.substr(0, s.find('\0')); }

TEST(SubFileMetadata, DefaultValuesOfTheMessage) {
    for (uint32_t flags : {0u, uint32_t(RQINIT_FLAG_ROOT)}) {
        SCOPED_TRACE(flags);
        MailSession s(message(), flags);
        ASSERT_EQ(s.error(), 0u);
        const uint32_t messageIndex = flags ? 1 : 0;
        Answer a = metadata(s, messageIndex, 0, nullptr);
        EXPECT_EQ(a.result, 0u);
        ASSERT_EQ(a.items.size(), 7u);
        const char* labels[] = {"From", "Sent", "To", "Cc", "Bcc", "Subject", "Priority"};
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(a.items[i].label, labels[i]);
        EXPECT_EQ(a.items[0].present, 1u);
        EXPECT_EQ(trimmed(a.items[0].text), "\"Ann\" <ann@example.com>");
        EXPECT_EQ(a.items[1].type, uint32_t(RQMETA_TIME));
        EXPECT_EQ(a.items[1].number, kSubmitTime);
        // No recipient table: To, Cc and Bcc carry their labels only.
        for (size_t i = 2; i <= 4; ++i) {
            EXPECT_EQ(a.items[i].present, 0u);
            EXPECT_TRUE(a.items[i].text.empty());
        }
        EXPECT_EQ(trimmed(a.items[5].text), "Quarterly");
        EXPECT_EQ(a.items[6].type, uint32_t(RQMETA_INT32));
        EXPECT_EQ(a.items[6].number, 2u);
        EXPECT_EQ(s.allocator().live, 0);
        // The root entry has none.
        if (flags) {
            Answer root = metadata(s, 0, 0, nullptr);
            EXPECT_EQ(root.result, 0u);
            EXPECT_FALSE(root.touched);
        }
    }
}

TEST(SubFileMetadata, RequestsAndArguments) {
    MailSession s(message());
    ASSERT_EQ(s.error(), 0u);
    auto req = [](uint32_t tag, uint32_t kind = 0) { return tag_RQMetadataRequest{kind, 0xDEADBEEF, tag}; };
    struct Case {
        const char* what;
        uint32_t index, count;
        std::vector<tag_RQMetadataRequest> requests;
        bool noRequests;
        uint32_t result;
        std::vector<uint32_t> tags;  // of the values handed back, in order
        bool touched;
    } cases[] = {
        {"found ones in order, the missing left out", 1, 4,
         {req(0x3707001E), req(0x30070040), req(0x0E200003), req(0x370E001E)}, false, 0,
         {0x3707001E, 0x0E200003, 0x370E001E}, true},
        {"none found", 1, 2, {req(0x30070040), req(0x3712001E)}, false, 0, {}, true},
        {"none kept: kinds, ids 0 and 0xFFFF, types outside the list", 1, 5,
         {req(0x3707001E, 1), req(0x0000001E), req(0xFFFF0003), req(0x37070008), req(0x37070041)}, false, 0, {},
         false},
        {"the message's own properties", 0, 1, {req(0x0037001E)}, false, 0, {0x0037001E}, true},
        {"an attachment without requests", 1, 0, {}, true, 0, {}, false},
        {"count 0 with requests", 1, 0, {req(0x3707001E)}, false, 0, {}, false},
        {"a count without requests", 1, 2, {}, true, 34, {}, false},
        {"a negative count", 1, 0x80000000u, {req(0x3707001E)}, false, 34, {}, false},
        {"an index past the sub-files", 2, 0, {}, true, 34, {}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<tag_RQMetadataRequest*> pointers;
        for (auto& r : c.requests) pointers.push_back(&r);
        Answer a = metadata(s, c.index, c.count, c.noRequests ? nullptr : pointers.data());
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.touched, c.touched);
        std::vector<uint32_t> tags;
        for (const Item& it : a.items) tags.push_back(it.tag);
        EXPECT_EQ(tags, c.tags);
        for (const Item& it : a.items) {
            if (it.tag == 0x3707001E) {
                EXPECT_EQ(trimmed(it.text), "a.txt");
            }
            if (it.tag == 0x0E200003) {
                EXPECT_EQ(it.number, 77u);
            }
        }
        EXPECT_EQ(s.allocator().live, 0);
    }
    // A null request pointer among the requests is passed over.
    tag_RQMetadataRequest one = req(0x3707001E);
    tag_RQMetadataRequest* withNull[] = {nullptr, &one};
    Answer a = metadata(s, 1, 2, withNull);
    EXPECT_EQ(a.items.size(), 1u);
    // A heap without an allocator is refused.
    tag_RQCTNHeap bare{s.heap()->pServices, nullptr};
    EXPECT_EQ(metadata(s, 0, 0, nullptr, &bare).result, 34u);
}

// When the caller's allocator runs dry part way, the answer is 2 and nothing
// stays allocated.
TEST(SubFileMetadata, AllocationFailureLeavesNothing) {
    for (int64_t allowed = 0; allowed < 20; ++allowed) {
        SCOPED_TRACE(allowed);
        MailSession s(message());
        s.allocator().failAfter = allowed;
        Answer a = metadata(s, 0, 0, nullptr);
        s.allocator().failAfter = -1;
        EXPECT_TRUE(a.result == 0 || a.result == 2) << a.result;
        if (a.result == 2) {
            EXPECT_FALSE(a.touched);
        }
        EXPECT_EQ(s.allocator().live, 0);
    }
}

}  // namespace
