// The notebook reader's model of one open file: it reads the file's bytes
// through the host stream, receives what the file nodes declare, and builds
// the document: revisions resolved, then one page walker per page (reader
// path) or the list of embedded files (container path, COneContextEx).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/container_reader.h"
#include "common/gf_stream.h"
#include "one/page/page.h"
#include "one/store/file_header.h"
#include "one/store/file_node_context.h"
#include "one/store/object_set.h"

struct _GFTPgfifServices;

namespace jotbinder {

// Positions and lengths the reader reaches: files up to 2 GiB.
constexpr uint64_t kMaxFilePosition = uint64_t(1) << 31;
// Embedded file data is copied in blocks of this size.
constexpr uint32_t kExtractBlock = 4096;
// The header of a file data store object: GUID, u64 length, 12 more bytes.
constexpr uint32_t kFileDataHeaderSize = 36;
constexpr uint32_t kFileDataLengthOffset = 16;

struct TGlobalID {
    uint32_t index;
    std::array<uint8_t, 16> guid;
};
struct CSubFile {
    CFileChunkReference reference;
    std::array<uint8_t, 16> guid;
};
struct CSubFileGuid {
    std::string text;
    CCompatID id;
};
struct CSubFileEx {
    std::string name;
    CFileChunkReference reference;
};

class COneContext : public CFileNodeContext {
public:
    COneContext() = default;
    ~COneContext() override;

    uint32_t Init(_GFTPIOobj* io, _GFTPgfifServices* objServices, tag_TPZAPIServices* genServices);

    tag_TPZAPIServices* GetGenServices() override { return genServices_; }
    uint64_t GetFileSize() override;
    uint32_t ReadBlock(const CFileChunkReference* reference, void* buffer) override;
    // Reads size bytes at the stream's current position.
    virtual uint32_t ReadBlock(uint64_t size, void* buffer);
    virtual uint32_t CreateStructure(E_DOCTYPE docType);
    virtual _GFTPobject* GetObject(int32_t page);

    uint32_t SetCurrentObjectSpace(const uint8_t guid[16], uint32_t n) override;
    uint32_t AddObjectSet(const ExtendedGUID& rid, const ExtendedGUID& ridDependent) override;
    uint32_t AddGlobalId(uint32_t index, const uint8_t guid[16]) override;
    uint32_t AddIndexMapDependency(uint32_t from, uint32_t to) override;
    uint32_t AddIndexMapDependencyRange(uint32_t fromStart, uint32_t count, uint32_t toStart) override;
    uint32_t ModifyID(CCompatID* id) override;
    uint32_t GetModifiedID(const uint8_t guid[16]) override;
    const uint8_t* GetGlobalGuid(uint32_t index) const;
    void SetContentRoot(const CCompatID& id, uint32_t role) override;
    const IndexMap* GetTIndexMap() override;
    uint32_t AddObject(const CCompatID& id, COneObject* object, int* added) override;
    uint32_t AddSubFile(const CFileChunkReference& reference, const uint8_t guid[16]) override;
    uint32_t AddSubFileGuid(const char* text, const CCompatID& id) override;

    int32_t GetPageNum() const { return int32_t(pages_.size()); }
    void GetPageSize(float* w, float* h) const;
    const std::vector<std::unique_ptr<CObjectSet>>& Revisions() const { return revisions_; }

protected:
    // The stream the reads go through.
    virtual _GFTPIOobj* stream() const { return io_; }
    uint32_t openStream(_GFTPIOobj* io);
    // Reads count bytes at position into buffer, looping over short reads.
    uint32_t readAt(uint64_t position, uint64_t count, void* buffer);

    enum class Mode { kPages, kEmbeddedFiles };
    uint32_t ResolveDependency();
    uint32_t CreatePages(Mode mode);
    uint32_t CreateTOC();
    // The embedded files of the nodes, in order.
    uint32_t ProcessEmbeddedFiles(const std::vector<const COneObject*>& nodes);
    uint32_t ParseSubfileGuids(size_t i, uint8_t guid[16], bool* found) const;

    CObjectSet* current() const { return revisions_.empty() ? nullptr : revisions_.back().get(); }

    _GFTPIOobj* io_ = nullptr;
    _GFTPgfifServices* objServices_ = nullptr;
    std::vector<std::unique_ptr<CObjectSet>> revisions_;
    // The first set of each rid's GUID, for the revisions that reuse entries
    // of the revision they depend on.
    std::map<std::array<uint8_t, 16>, size_t> setByRidGuid_;
    std::vector<std::unique_ptr<CPage>> pages_;
    // The nodes the page walks may still visit, for all pages together.
    uint32_t pageNodeBudget_ = kMaxNodesPerNotebook;
    std::vector<CSubFile> fileDataObjects_;
    std::vector<CSubFileGuid> fileDataRefs_;
    std::vector<CSubFileEx> embeddedFiles_;
    // Lookups of the embedded-file pass, made on its first run.
    struct FileIndex {
        bool built = false;
        std::multimap<uint32_t, size_t> refsByDeclaring;
        std::map<std::array<uint8_t, 16>, size_t> dataByGuid;
    } fileIndex_;
    uint32_t revisionListCount_ = 0;
    std::vector<TGlobalID> globalIds_;
    // Each GUID's position in globalIds_, so that a GUID is found without a scan.
    std::map<std::array<uint8_t, 16>, uint32_t> globalIndex_;
    ExtendedGUID objectSpace_;
    tag_TPZAPIServices* genServices_ = nullptr;
    bool emptyDocumentPageGiven_ = false;
    bool fileSizeKnown_ = false;
    uint64_t fileSize_ = 0;
};

// The container path: reads through its own stream, builds no pages and
// collects the embedded files instead.
class COneContextEx : public COneContext {
public:
    uint32_t Init(_GFTPIOobj64* io64, tag_TPZAPIServices* genServices);
    uint32_t CreateStructure(E_DOCTYPE docType) override;
    _GFTPobject* GetObject(int32_t) override { return nullptr; }

    int32_t GetSubFileNumber() const { return int32_t(embeddedFiles_.size()); }
    std::string GetSubFileName(int64_t i) const;
    int64_t GetSubFileSize(int64_t i);
    // Writes the file's data to output in blocks; 16 when a write fails.
    uint32_t ExtractSubFileToIOobj(int64_t i, _GFTPIOobj64* output);

protected:
    _GFTPIOobj* stream() const override { return io64_; }

private:
    // The data length a file data object declares, clamped to its chunk.
    uint64_t dataLength(const CSubFileEx& file);
    _GFTPIOobj64* io64_ = nullptr;
};

}  // namespace jotbinder
