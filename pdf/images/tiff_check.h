// Test helpers: reading back the fields of a TIFF we wrote, and having libtiff
// (tiffinfo -D, from libtiff-tools) read the whole file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/testing/scratch_dir.h"

namespace tiffcheck {

struct Field {
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint32_t> values;  // RATIONAL: numerator, denominator pairs
};

struct File {
    bool ok = false;
    std::vector<uint16_t> tagOrder;
    std::map<uint16_t, Field> fields;
    uint32_t nextIfd = 1;
    uint32_t valuesEnd = 0;  // end of the IFD and of the out-of-line values
    uint32_t first(uint16_t tag) const {
        auto it = fields.find(tag);
        return it == fields.end() || it->second.values.empty() ? 0xFFFFFFFFu : it->second.values[0];
    }
};

inline uint32_t be(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b.at(at + i);
    return v;
}

inline File parse(const std::vector<uint8_t>& b) {
    File f;
    if (b.size() < 14 || b[0] != 'M' || b[1] != 'M' || be(b, 2, 2) != 42) return f;
    size_t ifd = be(b, 4, 4);
    uint32_t n = be(b, ifd, 2);
    f.valuesEnd = uint32_t(ifd + 2 + 12 * n + 4);
    for (uint32_t i = 0; i < n; ++i) {
        size_t e = ifd + 2 + 12 * i;
        Field fd;
        uint16_t tag = uint16_t(be(b, e, 2));
        fd.type = uint16_t(be(b, e + 2, 2));
        fd.count = be(b, e + 4, 4);
        int size = fd.type == 3 ? 2 : fd.type == 4 ? 4 : 8;
        size_t bytes = size_t(size) * fd.count;
        size_t at = bytes <= 4 ? e + 8 : be(b, e + 8, 4);
        if (bytes > 4 && at + bytes > f.valuesEnd) f.valuesEnd = uint32_t(at + bytes);
        for (uint32_t k = 0; k < fd.count; ++k) {
            if (fd.type == 5) {
                fd.values.push_back(be(b, at + 8 * k, 4));
                fd.values.push_back(be(b, at + 8 * k + 4, 4));
            } else {
                fd.values.push_back(be(b, at + size_t(size) * k, size));
            }
        }
        f.tagOrder.push_back(tag);
        f.fields[tag] = fd;
    }
    f.nextIfd = be(b, ifd + 2 + 12 * n, 4);
    f.ok = true;
    return f;
}

// Runs tiffinfo -D over the bytes (without decode: tiffinfo, for data no TIFF
// codec decodes); returns its output when libtiff reported an error (or could
// not run), an empty string when it read the file cleanly.
inline std::string libtiffErrors(const std::vector<uint8_t>& bytes, bool decode = true) {
    std::string name = docsuite::testing::ProcessScratch() / "tiff-XXXXXX";
    const char* path = name.data();
    int fd = mkstemp(name.data());
    if (fd < 0) return "cannot create a temporary file";
    bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    if (!written) {
        unlink(path);
        return "cannot write the temporary file";
    }
    std::string cmd = std::string(decode ? "tiffinfo -D " : "tiffinfo ") + path + " 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (p) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    }
    int status = p ? pclose(p) : -1;
    unlink(path);
    if (status != 0) return "tiffinfo failed (" + std::to_string(status) + "): " + out;
    // Warnings (an unknown private tag) are fine; errors are not.
    if (out.find("rror") != std::string::npos) return out;
    return "";
}

inline bool haveTiffinfo() { return std::system("command -v tiffinfo >/dev/null 2>&1") == 0; }

}  // namespace tiffcheck
