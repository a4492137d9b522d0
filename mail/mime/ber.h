// The content of signed PKCS #7 / CMS data: a walk of the BER (or DER)
// structure to the encapsulated content, its OCTET STRING chunks joined.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wrapsack {

// Cut: a PKCS #7 ContentInfo whose structure (a length, or an open-ended
// element's end-of-contents mark) runs past the end of the data.
enum class CmsKind { NotCms, Signed, Enveloped, Other, Cut };

// Classifies a ContentInfo and, for signed data, gives its encapsulated
// content (empty when the content is detached).
CmsKind cmsSignedContent(const uint8_t* data, size_t n, std::vector<uint8_t>* content);

// Standard base64 (white space skipped); false on other characters.
bool decodeBase64(const uint8_t* data, size_t n, std::vector<uint8_t>* out);

}  // namespace wrapsack
