// Container documents (mail messages): the container reader chosen by the
// file's first bytes, its sub-files listed and extracted into a folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/filterhost/commands.h"
#include "platform/filterhost/extraction_names.h"

namespace filterhost {

struct ContainerKind {
    const char* reader;  // "tnef", "smime", "mime": what `info` and `mail` call the reader
    bool (*matches)(const uint8_t* head, size_t size);
};

// The container reader for a file's first bytes, or nullptr.
const ContainerKind* detectContainer(const uint8_t* head, size_t size);
const ContainerKind* detectContainerFile(const std::string& path);

// `info` of a container: the reader and the number of sub-files.
int runContainerInfo(gfhost::Host& host, const CommandOptions& o, const ContainerKind& kind);
// `mail`: lists the sub-files and, with o.outDir, extracts each into it.
int runMail(gfhost::Host& host, const CommandOptions& o);

// `extract`: drives a container reader's interface as an extraction caller
// would: each sub-file i goes to o.outDir/subfile-NNNN (never a name from the
// file), one line per sub-file (or one JSON object with o.json).
int runExtract(gfhost::Host& host, const CommandOptions& o);

}  // namespace filterhost
