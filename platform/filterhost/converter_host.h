// The host side of the markup converters' interface: loads a converter by
// name, walks the chunks of a DOC model through its handlers, answers its
// callback from the model and collects its output.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/cnv_interface.h"
#include "platform/filterhost/doc_format.h"
#include "platform/filterhost/output_file.h"
#include "platform/host/host.h"

namespace filterhost {

// Walks one chunk (the bytes may be rewritten: a charset token of value 0
// receives the default character set). Returns 0, or 4 when a token passes
// the chunk's end, has size 0, or its handler fails; *failedAt is then the
// offset of that token. Pass-through payloads are appended to *passThrough.
uint32_t walkChunk(const ClpbrdCnvInterface& cnv, void* ctx, uint8_t* bytes, size_t size, uint32_t defaultCharSet,
                   std::string* passThrough, size_t* failedAt, std::string* reason);

class ConverterHost {
public:
    ConverterHost(gfhost::Host& host, const DocModel& doc, std::string outputPath);
    // Over a services table of a host made elsewhere (a services library's),
    // with converters loaded from pluginDir.
    ConverterHost(tag_TPZAPIServices* services, std::string pluginDir, const DocModel& doc, std::string outputPath);
    ConverterHost(const ConverterHost&) = delete;
    ConverterHost& operator=(const ConverterHost&) = delete;
    ~ConverterHost();

    bool loadPlugin(const std::string& name, std::string* error);
    void bind(const ClpbrdCnvInterface& cnv) { cnv_ = cnv; }
    // Folder that relative picture paths of the DOC file start from.
    void setSourceFolder(std::string folder) { sourceFolder_ = std::move(folder); }

    // The whole conversion: init, every chunk, done. On failure *line is the
    // DOC line of the failing token (0 when none) and *error the reason.
    bool convert(tag_RQXSAOpenStreamOptions* options, bool headAndTrailer, uint32_t flags, std::string* error, int* line);

    // The same conversion a piece at a time: start it, feed the chunks
    // [first, end) of the document in order (output() grows), end it. A
    // failed step ends the conversion.
    bool begin(tag_RQXSAOpenStreamOptions* options, bool headAndTrailer, uint32_t flags, std::string* error);
    bool feed(size_t first, size_t end, std::string* error, int* line);
    bool end(std::string* error);
    bool running() const { return ctx_ != nullptr; }

    // Picture files are then written under temporary names beside their
    // final ones, which commitFiles gives them; those not committed are
    // removed with the host.
    void writeFilesWhole() { wholeFiles_ = true; }
    bool commitFiles(std::string* error);

    const std::string& output() const { return out_; }
    CnvStreamState& state() { return state_; }
    // Files the host created for the converter (pictures), in order.
    const std::vector<std::string>& createdFiles() const { return created_; }
    uint32_t callsOf(uint32_t code) const { return code < 64 ? calls_[code] : 0; }

private:
    static int callback(void* self, uint32_t code, void* buffer, uint64_t length);
    int answer(uint32_t code, void* buffer, uint64_t length);
    std::string folder() const;
    void nameStyles();
    int answerPicture(tag_RQT_PictureInfo* pic, uint64_t length);
    int answerExtName(CnvExtIOInfo* r);
    int answerExtRecord(CnvExtIORecord* r);

    gfhost::Host* host_;
    tag_TPZAPIServices* services_;
    std::string pluginDir_;
    const DocModel& doc_;
    std::string outputPath_;
    gfhost::Library lib_;
    ClpbrdCnvInterface cnv_{};
    CnvStreamState state_{};
    std::string out_;
    std::vector<DocStyle> styles_;
    std::vector<std::string> created_;
    std::deque<std::string> extPaths_;  // what the records of code 20 point at
    bool wholeFiles_ = false;
    std::vector<std::unique_ptr<OutputFile>> pending_;  // files not yet under their names
    uint32_t calls_[64] = {};
    int noteAnchors_ = 0;
    std::string sourceFolder_;
    std::string picturePath_;   // the source of the picture being fetched
    const tag_RQXSAOpenStreamOptions* options_ = nullptr;
    int extFiles_ = 0;
    void* ctx_ = nullptr;  // the converter context between begin and end
    bool headAndTrailer_ = false;
};

}  // namespace filterhost
