// filterhost markup html|xml [options] DOC OUT.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "common/stream_options.h"
#include "platform/host/host.h"

namespace filterhost {

struct MarkupOptions {
    std::string kind;       // html or xml
    std::string doc, out;
    std::string css = "none";
    bool attributes = false;
    uint32_t encoding = 53;
    bool noOptions = false;
    std::vector<std::string> highlight;
    bool revisions = false;
    std::string tokensFile;
    std::vector<std::pair<std::string, uint32_t>> fields;  // --option FIELD=N, in order
};

bool parseMarkupArgs(const std::vector<std::string>& args, MarkupOptions* o, std::string* error);
void buildStreamOptions(const MarkupOptions& o, tag_RQXSAOpenStreamOptions* r, std::vector<std::string>* keep);
int runMarkup(gfhost::Host& host, const MarkupOptions& o);

}  // namespace filterhost
