// The random notebook generator's own parts: the objects it declares, the
// revisions and object spaces that hold them, and the generator that builds
// the model's content (random_notebook.cpp), its objects
// (random_notebook_objects.cpp) and their layout in the file
// (random_notebook_layout.cpp).
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "one/testing/notebook_ids.h"
#include "one/testing/random_notebook.h"
#include "one/testing/store_writer.h"

namespace jotbinder::testing::notebookgen {

// Class words as OneNote writes them: the class index with the flags of a
// content node, a property container or a style.
constexpr uint32_t kNode = 0x00060000, kContainer = 0x00020000, kStyleFlags = 0x00120000;
constexpr uint32_t kJcidSection = kNode | kJciSection;
constexpr uint32_t kJcidPageSeries = kNode | kJciPageSeries;
constexpr uint32_t kJcidPage = kNode | kJciPage;
constexpr uint32_t kJcidOutline = kNode | kJciOutline;
constexpr uint32_t kJcidElement = kNode | kJciOutlineElement;
constexpr uint32_t kJcidRichText = kNode | kJciRichText;
constexpr uint32_t kJcidTable = kNode | kJciTable;
constexpr uint32_t kJcidRow = kNode | kJciTableRow;
constexpr uint32_t kJcidCell = kNode | kJciTableCell;
constexpr uint32_t kJcidTitle = kNode | kJciTitle;
constexpr uint32_t kJcidEmbeddedFile = kNode | kJciEmbeddedFile;
constexpr uint32_t kJcidManifest = kNode | kJciPageManifest;
constexpr uint32_t kJcidPicture = kNode | kJciPicture;
constexpr uint32_t kJcidGroup = kNode | kJciOutlineGroup;
constexpr uint32_t kJcidPageMetadata = kContainer | kJciPageMetadata;
constexpr uint32_t kJcidTocContainer = kContainer | kJciTocContainer;
constexpr uint32_t kJcidStyle = kStyleFlags | kJciParagraphStyle;

struct Guid16 {
    uint8_t b[16];
};

// An object's ID: a GUID of the notebook (by number) and n.
struct Oid {
    uint32_t guid = 0;
    uint8_t n = 0;
};

struct Prop {
    uint32_t id = 0;
    Bytes value;
    std::vector<Oid> oids;         // object references (types 0x8, 0x9)
    std::vector<uint32_t> spaces;  // object space references by GUID number (0xA, 0xB)
    uint32_t contexts = 0;         // context references (0xC, 0xD)
};

struct Obj {
    Oid id;
    uint32_t jcid = 0;
    std::vector<Prop> props;
    bool asRevision = false;  // written as an object revision: no class of its own
};

// A file data reference declared in a revision.
struct FileDecl {
    Oid id;
    uint32_t fileGuid = 0;  // GUID number of the file data store object
};

struct Revision {
    FileGuid rid, dependent;
    std::vector<Obj> objects;
    std::vector<FileDecl> files;
    std::vector<std::pair<Oid, uint32_t>> roots;  // (object, role)
    std::map<uint32_t, uint32_t> table;            // GUID number -> the revision's index
};

struct Space {
    uint32_t gosid = 0;             // GUID number
    std::vector<uint32_t> pool;     // GUIDs its objects are named with
    std::set<std::pair<uint32_t, uint8_t>> used;
    std::vector<Revision> revisions;
};

inline bool same(const Oid& a, const Oid& b) { return a.guid == b.guid && a.n == b.n; }

inline Bytes u32(uint32_t v) {
    Bytes b;
    PutU32(b, v);
    return b;
}
inline Bytes f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

// The IDs reachable from id through object references (id included).
void reach(const std::vector<Obj>& objects, const Oid& id, std::set<std::pair<uint32_t, uint8_t>>* out);

class Generator {
public:
    explicit Generator(markuptest::Rng& rng) : rng_(rng) {}
    RandomNotebook make();

private:
    // Content of the model.
    std::u16string text(bool ascii);
    RandomParagraph paragraph();
    RandomTable table();
    RandomFile file();
    RandomItem item(int depth);
    RandomFrame frame(bool title);
    RandomPage page();

    // Objects of a page's content.
    uint32_t newGuid();
    Oid newId(Space& s);
    Prop children(uint32_t id, const std::vector<Oid>& ids) { return Prop{id, u32(uint32_t(ids.size())), ids, {}, 0}; }
    Prop value(uint32_t id, Bytes v) { return Prop{id, std::move(v), {}, {}, 0}; }
    Oid add(Space& s, Revision& r, uint32_t jcid, std::vector<Prop> props);
    void noise(Space& s, Revision& r, std::vector<Prop>* props);
    Oid richText(Space& s, Revision& r, const RandomParagraph& p);
    Oid element(Space& s, Revision& r, const std::vector<Oid>& content, const std::vector<Oid>& kids);
    Oid tableObject(Space& s, Revision& r, const RandomTable& t);
    Oid fileNode(Space& s, Revision& r, const RandomFile& f);
    Oid itemObject(Space& s, Revision& r, const RandomItem& it);
    Oid frameObject(Space& s, Revision& r, const RandomFrame& f);
    Oid picture(Space& s, Revision& r);
    // The page's objects into r (the IDs of its frames into frames_); the
    // page manifest's ID.
    Oid pageObjects(Space& s, Revision& r, const RandomPage& p);
    void metadata(Space& s, Revision& r, uint32_t guid);
    void retime(Obj& older, Obj& newer);
    void pageSpace(Space& s, const RandomPage& p);
    void sectionSpace(Space& s, const std::vector<uint32_t>& pageSpaces);
    Oid tocEntry(Space& s, Revision& r, int depth, std::vector<std::u16string>* names);
    Oid tocNamed(Space& s, Revision& r, const std::u16string& name, int depth, std::vector<std::u16string>* names);
    RandomNotebook makeToc();

    // Writing.
    void tableOf(Revision& r);
    std::vector<Node> revisionNodes(Revision& r, const Revision* parent);
    Node declaration(const Obj& o, const Revision& r);
    Bytes chunk(const Obj& o, const Revision& r) const;
    void formats(Ref ref, uint8_t* stp, uint8_t* cb);
    Node refNode(uint16_t id, Ref ref, const Bytes& tail);
    Ref writeSpace(Space& s);
    size_t listSplit();
    void putCompact(Bytes& b, const Oid& id, const Revision& r) const { PutCompactId(b, id.n, r.table.at(id.guid)); }
    FileGuid extended(uint32_t guid, uint32_t n) const {
        FileGuid g;
        std::memcpy(g.guid, guids_[guid].b, 16);
        g.n = n;
        return g;
    }
    Bytes extendedBytes(uint32_t guid, uint32_t n) const {
        Bytes b;
        PutExtendedGuid(b, extended(guid, n));
        return b;
    }
    template <class T>
    void shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[size_t(rng_.below(int(i)))]);
    }

    markuptest::Rng& rng_;
    StoreWriter w_;
    std::vector<Guid16> guids_;
    std::vector<std::pair<uint32_t, Bytes>> fileData_;  // GUID number, data
    bool legacy_ = false;  // the older layout: no object groups, 16-bit class words
    uint32_t clock_ = 1000;
    std::string layout_;
    int fileSerial_ = 0;
    std::vector<Oid> frames_;
    Bytes lastData_;
};

}  // namespace jotbinder::testing::notebookgen
