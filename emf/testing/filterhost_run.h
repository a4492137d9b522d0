// Running the command-line host on a corpus file from the writer's tests: its
// text of a page, and its EMF files of a conversion.
#pragma once
#include <string>
#include <vector>

namespace emftest {

// The folder of the built plug-ins and of filterhost.
std::string pluginDir();
// Why the end-to-end tests cannot run here (a plug-in or filterhost missing);
// empty when they can.
std::string endToEndMissing();
// A corpus file by name.
std::string corpusPdf(const std::string& name);

struct RunResult {
    int status = -1;     // exit status; -1 when the command could not be run
    std::string output;  // what it wrote to stdout
};
// Runs filterhost with the arguments (no shell in between).
RunResult runFilterhost(const std::vector<std::string>& args);

// "filterhost text" of the file, page 1 only.
bool pageOneText(const std::string& pdf, std::string* text, std::string* error);
// "filterhost convert" of the file into a fresh folder; the bytes of page-0001.emf.
bool pageOneEmf(const std::string& pdf, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace emftest
