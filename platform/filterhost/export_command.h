// filterhost export: a document through the export driver into HTML or XML.
#pragma once
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace filterhost {

struct ExportCommand {
    bool xml = false, frame = false, db = false, noPid = false;
    std::string templatesDir, configFile, pluginDir;
    std::string input, outDir;
};

bool parseExportArgs(const std::vector<std::string>& args, ExportCommand* o, std::string* error);
int runExport(const ExportCommand& o);

// The built-in template texts for slot i of HTML or XML output (null: none).
const char* builtinTemplate(int slot, bool xml);

}  // namespace filterhost
