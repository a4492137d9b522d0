// The node types the reader knows, by FileNodeID.
#include <new>

#include "one/nodes/node_classes.h"

namespace jotbinder {

namespace {

template <class T>
CObject* make(CFileNodeContext* c) {
    return new (std::nothrow) T(c);
}

struct NodeType {
    uint16_t id;
    CObject* (*create)(CFileNodeContext*);
};

constexpr NodeType kNodeTypes[] = {
    {0x004, make<CObjectSpaceManifestRootFND>},
    {0x008, make<CObjectSpaceManifestListReferenceFND>},
    {0x00C, make<CObjectSpaceManifestListStartFND>},
    {0x010, make<CRevisionManifestListReferenceFND>},
    {0x014, make<CRevisionManifestListStartFND>},
    {0x01B, make<CRevisionManifestStart4FND>},
    {0x01C, make<CRevisionManifestEndFND>},
    {0x01D, make<CRevisionManifestStart5FND>},
    {0x01E, make<CRevisionManifestStart6FND>},
    {0x01F, make<CRevisionManifestStart7FND>},
    {0x021, make<CGlobalIdTableStartFNDX>},
    {0x022, make<CGlobalIdTableStart2FND>},
    {0x024, make<CGlobalIdTableEntryFNDX>},
    {0x025, make<CGlobalIdTableEntry2FNDX>},
    {0x026, make<CGlobalIdTableEntry3FNDX>},
    {0x028, make<CGlobalIdTableEndFNDX>},
    {0x02D, make<CObjectDeclarationWithRefCountFNDX>},
    {0x02E, make<CObjectDeclarationWithRefCount2FNDX>},
    {0x041, make<CObjectRevisionWithRefCountFNDX>},
    {0x042, make<CObjectRevisionWithRefCount2FNDX>},
    {0x059, make<CRootObjectReference2FNDX>},
    {0x05A, make<CRootObjectReference3FND>},
    {0x05C, make<CRevisionRoleDeclarationFND>},
    {0x05D, make<CRevisionRoleAndContextDeclarationFND>},
    {0x071, make<CObjectDeclarationFileDataWithRefCountFNDX>},
    {0x072, make<CObjectDeclarationFileData3RefCountFND>},
    {0x073, make<ObjectDeclarationFileData3LargeRefCountFND>},
    {0x079, make<CObject0x79>},
    {0x07C, make<CObjectDataEncryptionKeyV2FNDX>},
    {0x084, make<CObjectInfoDependencyOverridesFND>},
    {0x08C, make<CDataSignatureGroupDefinitionFND>},
    {0x090, make<CFileDataStoreListReferenceFND>},
    {0x094, make<CFileDataStoreObjectReferenceFND>},
    {0x0A1, make<CObjectDeclarationWithClassTypeAndRefCountFNDX>},
    {0x0A2, make<CObjectDeclarationWithClassTypeAndRefCount2FNDX>},
    {0x0A4, make<ObjectDeclaration2RefCountFND>},
    {0x0A5, make<ObjectDeclaration2LargeRefCountFND>},
    {0x0B0, make<CObjectGroupListReferenceFND>},
    {0x0B4, make<CObjectGroupStartFND>},
    {0x0B8, make<CObjectGroupEndFND>},
    {0x0C0, make<CReadOnlyObjectDeclarationWithClassTypeAndRefCountHashFND>},
    {0x0C2, make<CHashedChunkDescriptor2FND>},
    {0x0C4, make<ReadOnlyObjectDeclaration2RefCountFND>},
    {0x0C5, make<ReadOnlyObjectDeclaration2LargeRefCountFND>},
    {0x0FF, make<CChunkTerminatorFND>},
};

}  // namespace

std::unique_ptr<CObject> NewFileNodeObject(uint16_t id, CFileNodeContext* context) {
    for (const NodeType& t : kNodeTypes)
        if (t.id == id) return std::unique_ptr<CObject>(t.create(context));
    return nullptr;
}

bool IsKnownFileNode(uint16_t id) {
    for (const NodeType& t : kNodeTypes)
        if (t.id == id) return true;
    return false;
}

}  // namespace jotbinder
