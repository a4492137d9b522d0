// Metadata of a mail container's sub-file as the mail command prints it.
#pragma once
#include <cstdint>
#include <string>

#include "common/container_reader.h"

namespace filterhost {

// The items of a metadata result as a JSON array of {"label", "tag", "type",
// "value"}: texts in UTF-8 (8-bit ones taken in the message's character set),
// integers as numbers, times as UTC ISO 8601 texts, bytes as their count.
std::string metadataJson(const tag_RQSubFileMetadata& result, uint32_t charset);

}  // namespace filterhost
