// The commands of the command-line host.
#pragma once
#include <string>

#include "platform/filterhost/session.h"

namespace filterhost {

struct CommandOptions {
    std::string file;
    std::string outDir;       // convert
    std::string picturesDir;  // keep picture streams here; empty = don't
    int page = 0;             // dump: only this page (1-based); 0 = all
    bool json = false;        // info, dump, mail
    std::string extractDir;   // mail: extract every sub-file here; empty = list only
};

// Each returns the process exit status and prints its own errors.
int runInfo(gfhost::Host& host, const CommandOptions& o);
int runDump(gfhost::Host& host, const CommandOptions& o);
int runText(gfhost::Host& host, const CommandOptions& o);
int runConvert(gfhost::Host& host, const CommandOptions& o);

// A JSON string's content for the text (quotes, backslashes and control
// characters escaped).
std::string jsonEscape(const std::string& v);

// Writes the bytes of a picture stream into dir under the stream's name.
bool savePicture(const std::string& dir, _GFTPIOobj* stream, std::string* error);

}  // namespace filterhost
