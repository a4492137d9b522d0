// Test helper: a document encrypted by qpdf (the peer tool), for tests of
// what the reader decrypts.
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/scratch_dir.h"

namespace pdftest {

// qpdf's encryption of pdf with the user password given, the owner
// password "owner" and how (key length and options, "128 --use-aes=y"),
// objects kept out of object streams: "" when qpdf is missing or fails.
inline std::string QpdfEncrypt(const std::string& pdf, const std::string& user, const std::string& how) {
    const docsuite::testing::ScratchDir dir("leafwright-enc");
    const std::string in = dir / "in.pdf", out = dir / "out.pdf";
    std::ofstream(in, std::ios::binary) << pdf;
    const std::string cmd = "qpdf --object-streams=disable --allow-weak-crypto --encrypt '" + user + "' owner " + how +
                            " -- " + in + " " + out + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return "";
    std::ifstream read(out, std::ios::binary);
    std::stringstream ss;
    ss << read.rdbuf();
    return ss.str();
}

}  // namespace pdftest
