// libFuzzer target of the mail container reader: bytes opened as a TNEF
// container through the exported table, every sub-file listed, its metadata
// asked for and extracted; the same bytes fed to the RTF decompressor and to
// S/MIME unwrapping directly; the body of an S/MIME attachment's message is
// converted to text.
#include <cstddef>
#include <cstdint>

#include "mail/fuzz_targets.h"
#include "mail/testing/mail_session.h"
#include "mail/tnef/tnef_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mailtest::Bytes bytes(data, data + size);
    for (uint32_t flags : {0u, uint32_t(RQINIT_FLAG_ROOT)}) {
        mailtest::MailSession s(bytes, flags);
        if (!s.context()) continue;
        // The body of an S/MIME attachment's message, as another component asks for it.
        static auto body = reinterpret_cast<uint32_t (*)(wrapsack::MimeContext*, int32_t, _GFTPIOobj*)>(
            mailtest::pluginSymbol("getMIMEmsgbody"));
        if (auto* mime = static_cast<wrapsack::TnefContext*>(s.context())->mime; mime && body) {
            mailtest::TestOutput text;
            body(mime, 0, &text.io);
        }
        int32_t n = s.count();
        for (int32_t i = 0; i < n && i < 10000; ++i) {
            s.info(i);
            mailtest::Bytes out;
            s.extract(i, &out, 0);
            s.extract(i, &out, 6);
        }
    }
    wrapsack::fuzzDirectEntries(data, size);
    // The exported unwrapping, as another component calls it.
    static auto unwrap = reinterpret_cast<uint32_t (*)(tag_TPZAPIServices*, void*, _GFTPIOobj*, _GFTPIOobj*)>(
        mailtest::pluginSymbol("unwrapSMIME"));
    if (unwrap) {
        static gfhost::Host* host = new gfhost::Host(mailtest::testHostOptions());
        mailtest::TestInput in(bytes);
        mailtest::TestOutput out;
        static char name[] = "entity.eml";
        out.io.pszFileName = name;
        unwrap(host->genServices(), nullptr, &in.io, &out.io);
    }
    return 0;
}
