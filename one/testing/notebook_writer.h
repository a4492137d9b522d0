// Whole notebooks written in code: a section of pages (titles, outlines,
// paragraphs, tables, embedded files) or a table of contents, laid out as the
// revision store does: one object space per page, reached from the section's
// page series.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "one/testing/store_writer.h"

namespace jotbinder::testing {

struct TableSpec {
    std::vector<std::vector<std::u16string>> rows;  // cells of one paragraph each
    // Cells (row, column) that hold a picture with a text of its own instead
    // of their paragraph.
    std::vector<std::pair<size_t, size_t>> pictures = {};
};

struct OutlineSpec {
    float x = 2, y = 3, width = 10, height = 4;
    std::vector<std::u16string> paragraphs;
    std::vector<TableSpec> tables;  // after the paragraphs
};

struct EmbeddedFileSpec {
    std::u16string name;
    Bytes data;
    uint64_t declaredLength = UINT64_MAX;  // the length in the data header; default: the data's
    uint64_t chunkPosition = UINT64_MAX;   // where the file data reference points; default: the data
    bool onPage = true;  // false: declared, but listed by no node of the page (as one taken off it)
};

struct PageSpec {
    float width = 15, height = 20;
    std::vector<std::u16string> title;  // paragraphs of the title; none: no title
    std::vector<OutlineSpec> outlines;
    std::vector<EmbeddedFileSpec> files;
};

Bytes NotebookFixture(const std::vector<PageSpec>& pages);

// A file data store object as a producer writes it: the header GUID, the
// data's length, 12 reserved bytes, the data padded to a multiple of 8, and
// the footer GUID.
Bytes FileDataStoreChunk(const Bytes& data);

struct TocEntry {
    std::u16string name;
    std::vector<TocEntry> children;
};
Bytes TocFixture(const std::vector<TocEntry>& entries);

// Hostile tables of contents. Entries that list themselves and each other.
Bytes TocCycleFixture();
// Each of depth levels lists the next level twice (2^depth paths), in each of
// revisions independent revisions (one page each).
Bytes TocFanOutFixture(uint32_t depth, uint32_t revisions = 1);
// A table of contents whose one revision depends on itself (mutual: two
// revisions that depend on each other).
Bytes TocSelfDependentFixture(bool mutual);

// One revision of a single-space table of contents, for the revision
// resolver. Every revision maps its GUID index 0 to one shared GUID, so an
// n names the same object in all of them.
struct TocRevision {
    uint32_t rid = 1;        // revision number
    uint32_t dependsOn = 0;  // the parent's revision number; 0: independent
    uint32_t sameAs = 0;     // GUID number of a metadata root; 0: none
    std::u16string entry;    // an entry declared at n = entryN; empty: none
    uint8_t entryN = 1;
    bool root = true;               // a content root (a container named "root")
    std::vector<uint8_t> rootLists;  // the n of the entries the root lists
};
Bytes TocRevisionsFixture(const std::vector<TocRevision>& revisions);

// A GUID for fixtures: kind and number spread over its bytes.
FileGuid FixtureGuid(uint8_t kind, uint32_t number, uint32_t n = 0);

// Builds one revision: its global ID table and its objects.
class RevisionBuilder {
public:
    RevisionBuilder(StoreWriter& w, const FileGuid& rid, const FileGuid& dependent = {});
    // Maps the revision's GUID index to a GUID.
    void Guid(uint32_t index, const uint8_t guid[16]) { ids_.push_back(GlobalIdEntry(index, guid)); }
    // Declares an object of the class with the properties and references;
    // returns its n (the compact ID's low byte; GUID index 0).
    uint8_t Object(uint32_t jci, const PropSet& props, const std::vector<CompactRef>& oids = {},
                   const std::vector<CompactRef>* osids = nullptr);
    void Root(uint8_t n, uint32_t role) { roots_.push_back(RootReference(n, 0, role)); }
    void AddNode(const Node& node) { objects_.push_back(node); }
    // Takes an n for a node that is not an object declaration.
    uint8_t Reserve() { return next_++; }
    // The n the next object gets (for references to objects declared later).
    uint8_t Next() const { return next_; }
    std::vector<Node> Nodes() const;

private:
    StoreWriter& w_;
    FileGuid rid_, dependent_;
    std::vector<Node> ids_, objects_, roots_;
    uint8_t next_ = 1;
};

// A list holding one object space with the given revisions' nodes.
Ref ObjectSpaceList(StoreWriter& w, const FileGuid& gosid, const std::vector<std::vector<Node>>& revisions);

}  // namespace jotbinder::testing
