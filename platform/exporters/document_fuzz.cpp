// Fuzz entry of the stand-in exporters' document readers: the bytes as a
// document (DOC lines, RTF, HTML or plain text) cut into pages, and as RTF
// and HTML read for their text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/exporters/document.h"
#include "platform/exporters/html_text.h"
#include "platform/exporters/rtf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    solo::Document doc;
    std::string why;
    solo::buildDocument(bytes, &doc, &why);
    solo::rtfText(bytes);
    solo::htmlText(bytes);
    return 0;
}
