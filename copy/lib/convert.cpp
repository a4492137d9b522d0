/*
 * Copies a file while changing its line ends and, for the OS390 modes, its character set.
 * convertfile reads blocks, scans them for binary bytes, passes them through one LineConverter and
 * writes to a staged output, which is committed only if reading and writing succeeded. The
 * converter keeps state between blocks, and end() has to follow the last block to release a held
 * CR. A binary byte abandons the conversion: the output is restarted and the source copied as it
 * is. A failed pre-check is milder and only leaves the remaining line ends alone.
 */
#include "convert.h"

#include "stagedfile.h"
#include "stricmp.h"
#include "unixcopy.h"
#include "unixdir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Indexed directly by the source byte; with 256 entries no byte value needs a range check.
const uint8_t atoe390[256] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x15, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B,
    0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08, 0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xFF,
    0x41, 0xAA, 0x4A, 0xB1, 0x9F, 0xB2, 0x6A, 0xB5, 0xBB, 0xB4, 0x9A, 0x8A, 0xB0, 0xCA, 0xAF, 0xBC,
    0x90, 0x8F, 0xEA, 0xFA, 0xBE, 0xA0, 0xB6, 0xB3, 0x9D, 0xDA, 0x9B, 0x8B, 0xB7, 0xB8, 0xB9, 0xAB,
    0x64, 0x65, 0x62, 0x66, 0x63, 0x67, 0x9E, 0x68, 0x74, 0x71, 0x72, 0x73, 0x78, 0x75, 0x76, 0x77,
    0xAC, 0x69, 0xED, 0xEE, 0xEB, 0xEF, 0xEC, 0xBF, 0x80, 0xFD, 0xFE, 0xFB, 0xFC, 0xBA, 0xAE, 0x59,
    0x44, 0x45, 0x42, 0x46, 0x43, 0x47, 0x9C, 0x48, 0x54, 0x51, 0x52, 0x53, 0x58, 0x55, 0x56, 0x57,
    0x8C, 0x49, 0xCD, 0xCE, 0xCB, 0xCF, 0xCC, 0xE1, 0x70, 0xDD, 0xDE, 0xDB, 0xDC, 0x8D, 0x8E, 0xDF,
};

const uint8_t etoa390[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x9D, 0x0A, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07,
    0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98, 0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A,
    0x20, 0xA0, 0xE2, 0xE4, 0xE0, 0xE1, 0xE3, 0xE5, 0xE7, 0xF1, 0xA2, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,
    0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0x5E,
    0x2D, 0x2F, 0xC2, 0xC4, 0xC0, 0xC1, 0xC3, 0xC5, 0xC7, 0xD1, 0xA6, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0xF8, 0xC9, 0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0xD8, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0xF0, 0xFD, 0xFE, 0xB1,
    0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xAA, 0xBA, 0xE6, 0xB8, 0xC6, 0xA4,
    0xB5, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1, 0xBF, 0xD0, 0x5B, 0xDE, 0xAE,
    0xAC, 0xA3, 0xA5, 0xB7, 0xA9, 0xA7, 0xB6, 0xBC, 0xBD, 0xBE, 0xDD, 0xA8, 0xAF, 0x5D, 0xB4, 0xD7,
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xAD, 0xF4, 0xF6, 0xF2, 0xF3, 0xF5,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xB9, 0xFB, 0xFC, 0xF9, 0xFA, 0xFF,
    0x5C, 0xF7, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0xD4, 0xD6, 0xD2, 0xD3, 0xD5,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xB3, 0xDB, 0xDC, 0xD9, 0xDA, 0x9F,
};

// Judges source bytes before any translation, so 0x15 (EbcdicNL) has to pass here just as CR, LF
// and 0x1A (CtrlZ) do. Bytes from 0x80 to 0xFE pass too.
bool IsBinaryByte(uint8_t b)
{
    return b <= 0x04 || b == 0x06 || b == 0x0B || (b >= 0x0E && b <= 0x14) || (b >= 0x17 && b <= 0x19) ||
           (b >= 0x1B && b <= 0x1F) || b == 0xFF;
}

// The result is the word's position in the list plus one: "pctounix" gives 3, an unknown word 0.
// Reordering the list would change the mode numbers.
int ConvertModeFromWord(const char* word)
{
    static const char* const kWords[] = {"mactopc",   "pctomac",   "pctounix",    "unixtopc",   "mactounix",
                                         "unixtomac", "pctoos390", "os390topc", "unixtoos390", "os390tounix"};
    for (int i = 0; i < 10; ++i)
        if (stricmp(word, kWords[i]) == 0)
            return i + 1;
    return 0;
}

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CtrlZ = 0x1A;
constexpr uint8_t EbcdicNL = 0x15;
constexpr uint8_t EbcdicSub = 0x3F;
constexpr std::size_t kSrcBlock = 1025;

// Keeps a failure from being returned as 0 when errno is not set.
int error_or_io() { return errno != 0 ? errno : EIO; }

// Streaming line-end conversion. State runs across blocks, so that a CR LF
// pair split by a block boundary, a lone LF at the start of a block and an
// end-of-file marker are handled as they would be in one piece.
class LineConverter {
public:
    LineConverter(int mode, bool precheck) : mode_(mode), precheck_(precheck)
    {
        translate_ = mode == kPcToOs390 || mode == kUnixToOs390 ? atoe390
                     : mode == kOs390ToPc || mode == kOs390ToUnix ? etoa390
                                                                   : nullptr;
    }

    bool unchanged() const { return passthrough_; }

    void block(const uint8_t* src, std::size_t n, std::vector<uint8_t>& out)
    {
        for (std::size_t i = 0; i < n; ++i) {
            // Translation comes before the line-end logic, so the tests that follow see translated
            // bytes, and pass-through still translates.
            uint8_t b = translate_ != nullptr ? translate_[src[i]] : src[i];
            if (passthrough_) {
                out.push_back(b);
                continue;
            }
            // checkedBlock_ limits this to the first byte; without it the whole block would be
            // scanned again for each byte.
            if (first_ && !checkedBlock_) {
                checkedBlock_ = true;
                if (precheck_ && first_block_fails(src, n)) {
                    passthrough_ = true;
                    out.push_back(b);
                    continue;
                }
            }
            put(b, out);
        }
        first_ = false;
    }

    void end(std::vector<uint8_t>& out)
    {
        // No byte came to disprove the held CR, so it counts as a line end: under kPcToUnix a file
        // "a CR" becomes "a LF".
        if (pendingCR_) {
            pendingCR_ = false;
            out.push_back(pair_replacement());
        }
        pendingSub_ = false;  // an end-of-file marker is dropped
    }

private:
    // Pre-checks made on the whole first block (before any byte of it is written).
    bool first_block_fails(const uint8_t* src, std::size_t n) const
    {
        // The byte looked for is one the source format does not use as its line end: CR for
        // kUnixToMac, LF for the Mac sources. These three modes have no translation table, so raw
        // source bytes can be compared.
        uint8_t look = mode_ == kUnixToMac ? CR : LF;
        if (mode_ != kMacToPc && mode_ != kMacToUnix && mode_ != kUnixToMac)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (src[i] == look)
                return true;
        return false;
    }

    bool pair_mode() const { return mode_ == kPcToMac || mode_ == kPcToUnix || mode_ == kPcToOs390; }
    // Compared with bytes that are already translated, hence the EBCDIC value for kPcToOs390.
    uint8_t line_feed() const { return mode_ == kPcToOs390 ? EbcdicNL : LF; }
    uint8_t pair_replacement() const
    {
        return mode_ == kPcToMac ? CR : line_feed();
    }
    uint8_t eof_marker() const { return mode_ == kPcToOs390 ? EbcdicSub : CtrlZ; }

    void put(uint8_t b, std::vector<uint8_t>& out)
    {
        // Another byte has arrived, so the held marker did not end the file and is written first.
        // It goes through put_pair_mode so that a waiting CR sees the marker as the byte after it.
        if (pendingSub_) {
            pendingSub_ = false;
            put_pair_mode(eof_marker(), out);
        }
        switch (mode_) {
        case kMacToPc:
            out.push_back(b);
            if (b == CR)
                out.push_back(LF);
            break;
        case kMacToUnix:
            out.push_back(b == CR ? LF : b);
            break;
        case kUnixToMac:
            out.push_back(b == LF ? CR : b);
            break;
        case kUnixToPc:
        case kOs390ToPc:
            // Under these modes "a LF" becomes "a CR LF", while an existing "a CR LF" stays as it
            // is. prevCR_ also holds when the pair is split between blocks.
            if (b == LF && !prevCR_)
                out.push_back(CR);
            out.push_back(b);
            prevCR_ = b == CR;
            break;
        case kPcToMac:
        case kPcToUnix:
        case kPcToOs390:
            if (b == eof_marker()) {
                pendingSub_ = true;  // dropped only when it ends the file
                break;
            }
            put_pair_mode(b, out);
            break;
        // kOs390ToUnix ends up here, as translation has already done its work.
        default:
            out.push_back(b);
            break;
        }
    }

    void put_pair_mode(uint8_t b, std::vector<uint8_t>& out)
    {
        if (pendingCR_) {
            // The first CR of the file waited for the byte after it.
            pendingCR_ = false;
            // A first CR without a line feed means the file does not have CR LF line ends. The CR
            // is written back and conversion stops; no line end before it was altered, because the
            // pair modes act only from a CR onwards.
            if (b != line_feed()) {
                passthrough_ = true;
                out.push_back(CR);
                out.push_back(b);
                return;
            }
            // The pair is confirmed. Under kPcToUnix one LF is written here for the CR, and
            // prevCR_ then makes the code below drop the incoming LF.
            out.push_back(pair_replacement());
            prevCR_ = true;
        }
        // Reached when a marker released by put() has just turned pass-through on and the byte
        // after it follows in the same call.
        if (passthrough_) {
            out.push_back(b);
            return;
        }
        if (b == line_feed() && prevCR_) {
            prevCR_ = false;
            return;
        }
        prevCR_ = false;
        if (b == CR) {
            // Only the first CR of the file is held for checking. Later ones, or all of them
            // without the pre-check, are replaced at once, even if no line feed follows.
            if (precheck_ && !checkedCR_) {
                checkedCR_ = true;
                pendingCR_ = true;
                return;
            }
            out.push_back(pair_replacement());
            prevCR_ = true;
            return;
        }
        out.push_back(b);
    }

    int mode_;
    bool precheck_;
    const uint8_t* translate_ = nullptr;
    bool first_ = true;
    bool checkedBlock_ = false;
    bool checkedCR_ = false;
    bool passthrough_ = false;
    // In the pair modes: a CR was just replaced, so a line feed directly after it is dropped. In
    // the modes that write CR LF: the last byte was a CR.
    bool prevCR_ = false;
    bool pendingCR_ = false;
    bool pendingSub_ = false;
};

void allocate_buffers(ConvertBuffers& buffers)
{
    // The buffers belong to the caller and can serve several files; a non-empty SrcBuffer means
    // they are already set up.
    if (!buffers.SrcBuffer.empty())
        return;
    try {
        buffers.SrcBuffer.resize(kSrcBlock);
        // One source byte can become two, so a full block needs up to 2 * 1025 bytes.
        buffers.DstBuffer.reserve(2 * kSrcBlock + 2);
    } catch (const std::bad_alloc&) {
        std::printf("Out of memory.\n");
        std::exit(255);
    }
}

ssize_t read_block(int fd, uint8_t* buf, std::size_t size)
{
    for (;;) {
        ssize_t n = read(fd, buf, size);
        // A signal that interrupts the read before data arrives is no error, so the read is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

}  // namespace

int convertfile(ConvertBuffers& buffers, int ConvertType, const char* SrcFile, const char* DstFile, int bForce)
{
    // CONVERT_FORCE, whatever its value, turns off only the line-end checks; bForce also turns off
    // the binary scan below.
    bool precheck = std::getenv("CONVERT_FORCE") == nullptr && !bForce;
    allocate_buffers(buffers);
    std::vector<uint8_t>& srcBuf = buffers.SrcBuffer;
    std::vector<uint8_t>& dstBuf = buffers.DstBuffer;

    // Written under a temporary name and renamed when complete, as the
    // plain copy is.
    CopyEnds ends;
    if (int r = ends.open(SrcFile, DstFile))
        return r;
    const struct stat& st = ends.source;
    StagedFile& out = ends.out;

    int result = 0;
    bool raw = false;
    LineConverter conv(ConvertType, precheck);
    unsigned long long offset = 0;
    for (;;) {
        ssize_t n = read_block(ends.in, srcBuf.data(), kSrcBlock);
        if (n < 0) {
            result = error_or_io();
            break;
        }
        dstBuf.clear();
        // At the end of the file the loop body still runs once, so that a CR released by end()
        // gets written.
        if (n == 0) {
            if (!raw)
                conv.end(dstBuf);
        } else if (raw) {
            dstBuf.assign(srcBuf.begin(), srcBuf.begin() + n);
        } else {
            if (!bForce) {
                for (ssize_t i = 0; i < n; ++i) {
                    if (!IsBinaryByte(srcBuf[static_cast<std::size_t>(i)]))
                        continue;
                    // With a full first block, a binary byte at index 5 of the second is reported
                    // at 1025 + 5 = 1030, printed as 0x406.
                    std::printf("(binary file, offset %#llx - char %#x) restarting",
                                offset + static_cast<unsigned long long>(i),
                                static_cast<unsigned>(srcBuf[static_cast<std::size_t>(i)]));
                    raw = true;
                    break;
                }
            }
            if (raw) {
                // Start again and copy the whole file unchanged.
                if (lseek(ends.in, 0, SEEK_SET) < 0) {
                    result = error_or_io();
                    break;
                }
                // Earlier blocks may already have been written in converted form, so the output
                // has to start over along with the source. From now on raw bypasses both the scan
                // and the converter.
                if (int r = out.restart()) {
                    result = r;
                    break;
                }
                continue;
            }
            conv.block(srcBuf.data(), static_cast<std::size_t>(n), dstBuf);
        }
        offset += static_cast<unsigned long long>(n);
        if (!dstBuf.empty()) {
            if (int r = write_all(out.fd(), dstBuf.data(), dstBuf.size())) {
                result = r;
                break;
            }
        }
        if (n == 0)
            break;
    }
    if (!raw && conv.unchanged() && result == 0)
        std::printf("(no conversion needed) ");

    // Returning here skips the commit, so an incomplete result is not put in place.
    if (result != 0)
        return result;
    // The times are set after the last write, because a later write would change the modification
    // time again.
    if (out.staged()) {
        // Unlike the plain copy, a conversion does not fail on these.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)futimens(out.fd(), times);
        (void)fchmod(out.fd(), st.st_mode & 07777);
    }
    return out.commit();
}
