// The classes of the node types, one per FileNodeID (the factory's table is
// in file_node_factory.cpp).
#pragma once
#include "one/nodes/file_node_types.h"

namespace jotbinder {

// A node type that reads nothing: accepted and ignored. Size is the body's
// fixed size.
class CObjectFixed : public CObject {
public:
    CObjectFixed(CFileNodeContext* context, uint64_t size) : CObject(context), size_(size) {}
    uint32_t Init(const uint8_t*, uint64_t) override { return 0; }
    uint64_t GetSize() const override { return size_; }

private:
    uint64_t size_;
};

// A node type with a reference that reads nothing; size is R + extra.
class CObjectRefFixed : public CObjectRef {
public:
    CObjectRefFixed(CFileNodeContext* context, uint64_t extra) : CObjectRef(context), extra_(extra) {}
    uint32_t Init(const uint8_t*, uint64_t) override { return 0; }
    uint64_t GetSize() const override { return RefWidth() + extra_; }

private:
    uint64_t extra_;
};

#define JOTBINDER_FIXED_NODE(Name, Size) \
    class Name : public CObjectFixed {   \
    public:                              \
        explicit Name(CFileNodeContext* c) : CObjectFixed(c, Size) {} \
    };
#define JOTBINDER_REF_NODE(Name, Extra) \
    class Name : public CObjectRefFixed { \
    public:                               \
        explicit Name(CFileNodeContext* c) : CObjectRefFixed(c, Extra) {} \
    };

JOTBINDER_FIXED_NODE(CObjectSpaceManifestRootFND, 20)
JOTBINDER_FIXED_NODE(CRevisionManifestListStartFND, 24)
JOTBINDER_FIXED_NODE(CRevisionManifestEndFND, 1)
JOTBINDER_FIXED_NODE(CGlobalIdTableStartFNDX, 1)
JOTBINDER_FIXED_NODE(CGlobalIdTableStart2FND, 1)
JOTBINDER_FIXED_NODE(CGlobalIdTableEndFNDX, 1)
JOTBINDER_FIXED_NODE(CRevisionRoleAndContextDeclarationFND, 44)
JOTBINDER_FIXED_NODE(CDataSignatureGroupDefinitionFND, 20)
JOTBINDER_FIXED_NODE(CObjectGroupStartFND, 20)
JOTBINDER_FIXED_NODE(CObjectGroupEndFND, 1)
JOTBINDER_FIXED_NODE(CChunkTerminatorFND, 1)
JOTBINDER_REF_NODE(CObject0x79, 11)
JOTBINDER_REF_NODE(CObjectInfoDependencyOverridesFND, 0)
JOTBINDER_REF_NODE(CHashedChunkDescriptor2FND, 16)
JOTBINDER_REF_NODE(CObjectDeclarationWithClassTypeAndRefCount2FNDX, 14)

#undef JOTBINDER_FIXED_NODE
#undef JOTBINDER_REF_NODE

// The encrypted notebook: refused as a whole with 8.
class CObjectDataEncryptionKeyV2FNDX : public CObjectRef {
public:
    using CObjectRef::CObjectRef;
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return RefWidth() + 1; }
};

// The four references to a child list; the list itself is read by the node
// list reader.
class CChildListReference : public CObjectRef {
public:
    CChildListReference(CFileNodeContext* c, uint64_t extra) : CObjectRef(c), extra_(extra) {}
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return RefWidth() + extra_; }

private:
    uint64_t extra_;
};
class CObjectSpaceManifestListReferenceFND : public CChildListReference {
public:
    explicit CObjectSpaceManifestListReferenceFND(CFileNodeContext* c) : CChildListReference(c, 20) {}
};
class CRevisionManifestListReferenceFND : public CChildListReference {
public:
    explicit CRevisionManifestListReferenceFND(CFileNodeContext* c) : CChildListReference(c, 0) {}
};
class CFileDataStoreListReferenceFND : public CChildListReference {
public:
    explicit CFileDataStoreListReferenceFND(CFileNodeContext* c) : CChildListReference(c, 0) {}
};
class CObjectGroupListReferenceFND : public CChildListReference {
public:
    explicit CObjectGroupListReferenceFND(CFileNodeContext* c) : CChildListReference(c, 20) {}
};

// Object space and revision manifests.
class CObjectSpaceManifestListStartFND : public CObject {
public:
    using CObject::CObject;
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return 20; }
};

// A revision manifest start: rid at 0, ridDependent at 20; a new revision.
class CRevisionManifestStartBase : public CObject {
public:
    CRevisionManifestStartBase(CFileNodeContext* c, uint64_t size) : CObject(c), size_(size) {}
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return size_; }

private:
    uint64_t size_;
};
class CRevisionManifestStart4FND : public CRevisionManifestStartBase {
public:
    explicit CRevisionManifestStart4FND(CFileNodeContext* c, uint64_t size = 54) : CRevisionManifestStartBase(c, size) {}
};
class CRevisionManifestStart5FND : public CRevisionManifestStart4FND {
public:
    explicit CRevisionManifestStart5FND(CFileNodeContext* c) : CRevisionManifestStart4FND(c, 74) {}
};
class CRevisionManifestStart6FND : public CRevisionManifestStartBase {
public:
    explicit CRevisionManifestStart6FND(CFileNodeContext* c, uint64_t size = 46) : CRevisionManifestStartBase(c, size) {}
};
class CRevisionManifestStart7FND : public CRevisionManifestStart6FND {
public:
    explicit CRevisionManifestStart7FND(CFileNodeContext* c) : CRevisionManifestStart6FND(c, 66) {}
};

// Global ID tables.
class CGlobalIdTableEntryFNDX : public CObject {
public:
    using CObject::CObject;
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return 20; }
};
class CGlobalIdTableEntry2FNDX : public CObject {
public:
    using CObject::CObject;
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return 8; }
};
class CGlobalIdTableEntry3FNDX : public CObject {
public:
    using CObject::CObject;
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return 12; }
};

// Roots.
class CRootObjectReference2FNDX : public CObject {
public:
    using CObject::CObject;
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return 8; }
};
class CRootObjectReference3FND : public CObject {
public:
    using CObject::CObject;
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return 24; }
};
class CRevisionRoleDeclarationFND : public CObject {
public:
    using CObject::CObject;
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return 24; }
};

// Object declarations and revisions: R, the compact ID at R, a class word of
// classWordBytes (0 for a revision) at R + 4.
class CObjectDeclarationBase : public CObjectRef {
public:
    CObjectDeclarationBase(CFileNodeContext* c, uint32_t classWordBytes, uint64_t sizeExtra)
        : CObjectRef(c), classWordBytes_(classWordBytes), sizeExtra_(sizeExtra) {}
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return RefWidth() + sizeExtra_; }

private:
    uint32_t classWordBytes_;
    uint64_t sizeExtra_;
};

#define JOTBINDER_DECL_NODE(Name, Base, Word, Extra) \
    class Name : public Base {                       \
    public:                                          \
        explicit Name(CFileNodeContext* c, uint32_t w = Word, uint64_t e = Extra) : Base(c, w, e) {} \
    };
JOTBINDER_DECL_NODE(CObjectRevisionWithRefCountFNDX, CObjectDeclarationBase, 0, 5)
JOTBINDER_DECL_NODE(CObjectRevisionWithRefCount2FNDX, CObjectRevisionWithRefCountFNDX, 0, 12)
JOTBINDER_DECL_NODE(CObjectDeclarationWithRefCountFNDX, CObjectDeclarationBase, 2, 11)
JOTBINDER_DECL_NODE(CObjectDeclarationWithRefCount2FNDX, CObjectDeclarationWithRefCountFNDX, 2, 14)
JOTBINDER_DECL_NODE(CObjectDeclarationWithClassTypeAndRefCountFNDX, CObjectDeclarationWithRefCountFNDX, 2, 11)
JOTBINDER_DECL_NODE(CReadOnlyObjectDeclarationWithClassTypeAndRefCountHashFND,
                    CObjectDeclarationWithClassTypeAndRefCountFNDX, 2, 30)
JOTBINDER_DECL_NODE(ObjectDeclaration2RefCountFND, CObjectDeclarationBase, 4, 10)
JOTBINDER_DECL_NODE(ObjectDeclaration2LargeRefCountFND, ObjectDeclaration2RefCountFND, 4, 13)
JOTBINDER_DECL_NODE(ReadOnlyObjectDeclaration2RefCountFND, ObjectDeclaration2RefCountFND, 4, 26)
JOTBINDER_DECL_NODE(ReadOnlyObjectDeclaration2LargeRefCountFND, ObjectDeclaration2RefCountFND, 4, 29)
#undef JOTBINDER_DECL_NODE

// Embedded files.
class CFileDataStoreObjectReferenceFND : public CObjectRef {
public:
    using CObjectRef::CObjectRef;
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return RefWidth() + 16; }
};

// An embedded file's declaration: compact ID at 0, the file data reference
// and the extension as stored strings from stringOffset.
class CObjectDeclarationFileDataBase : public CObject {
public:
    CObjectDeclarationFileDataBase(CFileNodeContext* c, uint64_t stringOffset)
        : CObject(c), stringOffset_(stringOffset) {}
    uint32_t Init(const uint8_t* bytes, uint64_t length) override;
    uint64_t GetSize() const override { return stringOffset_ + stringBytes_; }

private:
    uint64_t stringOffset_;
    uint64_t stringBytes_ = 0;
};
class CObjectDeclarationFileDataWithRefCountFNDX : public CObjectDeclarationFileDataBase {
public:
    explicit CObjectDeclarationFileDataWithRefCountFNDX(CFileNodeContext* c) : CObjectDeclarationFileDataBase(c, 34) {}
};
class CObjectDeclarationFileData3RefCountFND : public CObjectDeclarationFileDataBase {
public:
    explicit CObjectDeclarationFileData3RefCountFND(CFileNodeContext* c, uint64_t offset = 9)
        : CObjectDeclarationFileDataBase(c, offset) {}
};
class ObjectDeclarationFileData3LargeRefCountFND : public CObjectDeclarationFileData3RefCountFND {
public:
    explicit ObjectDeclarationFileData3LargeRefCountFND(CFileNodeContext* c)
        : CObjectDeclarationFileData3RefCountFND(c, 12) {}
};

}  // namespace jotbinder
