// The reset before every conversion: frees what the last conversion left and,
// when an exporter was bound, clears the context back to what persists.
#include <cstring>

#include "export/anchors/indexes.h"
#include "export/context/context.h"

namespace outfitter {

namespace {

void freeAnchors(ExportContext* c) {
    if (c->pAnchors) {
        for (int32_t p = 0; p < c->nAnchors; ++p) {
            PageAnchors& a = c->pAnchors[p];
            xFree(c, a.page.psz);
            if (a.pHeadings) {
                for (int32_t h = 0; h < a.nHeadings; ++h) xFree(c, a.pHeadings[h].psz);
                xFree(c, a.pHeadings);
            }
        }
        xFree(c, c->pAnchors);
    }
    c->pAnchors = nullptr;
    c->nAnchors = 0;
    xFree(c, c->apPageStreams);
    c->apPageStreams = nullptr;
    if (c->ppContBlocks) {
        for (uint32_t b = 0; b < c->nContBlocks; ++b) {
            SplitContinuation* blk = c->ppContBlocks[b];
            if (!blk) continue;
            for (int i = 0; i < 5; ++i) xFree(c, blk[i].pszName);
            xFree(c, blk);
        }
        xFree(c, c->ppContBlocks);
    }
    c->ppContBlocks = nullptr;
    c->nContBlocks = c->nContUsed = 0;
    c->nCursorBlock = -1;
    c->nCursorPos = 0;
    c->pCurContinuation = nullptr;
    if (c->ppBookmarkNames) {
        for (uint32_t i = 0; i < c->nBookmarkNames; ++i) xFree(c, c->ppBookmarkNames[i]);
        xFree(c, c->ppBookmarkNames);
    }
    c->ppBookmarkNames = nullptr;
    c->nBookmarkNames = 0;
    xFreeText(c, &c->ExtraFile.psz);
    xFreeText(c, &c->RevisionFile.psz);
    destroyIndexes(c);
}

}  // namespace

void freeAuxStreams(ExportContext* c) {
    if (!c->ppAuxBlocks) return;
    for (uint32_t b = 0; b < c->nAuxBlocks; ++b) {
        OutputStream* blk = c->ppAuxBlocks[b];
        if (!blk) continue;
        for (int i = 0; i < 5; ++i)
            if (blk[i].fpClose && c->pServices->fpFileToOutputStreamFree)
                c->pServices->fpFileToOutputStreamFree(c->pServices, &blk[i]);
        xFree(c, blk);
    }
    xFree(c, c->ppAuxBlocks);
    c->ppAuxBlocks = nullptr;
    c->nAuxBlocks = c->nAuxUsed = 0;
}

void freeFileList(ExportContext* c) {
    if (c->ppFileList) {
        for (int32_t i = 0; i < c->nFileList; ++i) xFree(c, c->ppFileList[i]);
        xFree(c, c->ppFileList);
    }
    c->ppFileList = nullptr;
    c->nFileList = 0;
    c->nFileListCap = 0;
    c->nStateBits &= ~kStateFileListFinal;
}

void freeTemplateTokens(ExportContext* c) {
    for (TemplateSlot& s : c->aTemplates) {
        xFree(c, s.pTokens);
        s.pTokens = nullptr;
        s.nTokens = 0;
        s.nCap = 0;
    }
}

void freeOptionCopies(ExportContext* c) {
    xFreeText(c, &c->StreamOptions.pszPicUrlPrefix);
    xFreeText(c, &c->StreamOptions.pszAppletCodeBase);
    xFreeText(c, &c->StreamOptions.pszAppletArchive);
}

void freePerConversion(ExportContext* c) {
    freeAuxStreams(c);
    freeAnchors(c);
    freeFileList(c);
    xFreeText(c, &c->pszStem);
    c->StreamOptions.pszStem = nullptr;
    freeOptionCopies(c);
    xFreeText(c, &c->pszXmlProlog);
    c->nXmlProlog = 0;
    if (c->bOwnDatabase) xFree(c, c->pDatabase);
    c->pDatabase = nullptr;
    c->bOwnDatabase = 0;
    xFree(c, c->pDefaultStyles);
    c->pDefaultStyles = nullptr;
    freeTemplateTokens(c);
    if (c->Db.pDocs && c->Db.pDocs != &c->SingleEntry) {
        for (int32_t i = 0; i < int32_t(c->Db.nEntries); ++i) xFree(c, c->Db.pDocs[i].pszAuthor);
        xFree(c, c->Db.pDocs);
    }
    c->Db.pDocs = nullptr;
    xFree(c, c->Db.pPreBlock);
    c->Db.pPreBlock = nullptr;
    if (c->pExportOptions == c->pOwnOptions) c->pExportOptions = nullptr;
    if (c->pTemplateSet == c->pOwnTemplates) c->pTemplateSet = nullptr;
    xFree(c, c->pOwnOptions);
    c->pOwnOptions = nullptr;
    xFree(c, c->pOwnTemplates);
    c->pOwnTemplates = nullptr;
    if (c->pReader && c->pReader->fpRelease) c->pReader->fpRelease(c->pReader);
    c->pReader = nullptr;
}

void resetContext(ExportContext* c) {
    freePerConversion(c);
    if (!c->hExporterLib) return;
    tag_TPZAPIServices* g = c->pServices;
    if (!c->bStyleSheetSet) {
        xFreeText(c, &c->pszStyleSheetLink);
        xFreeText(c, &c->pszStyleSheetPath);
    }
    if (g->fpFreeLibrary) g->fpFreeLibrary(g, c->hExporterLib);
    ExportContext keep;
    memcpy(static_cast<void*>(&keep), c, sizeof keep);
    memset(static_cast<void*>(c), 0, sizeof *c);
    c->pServices = keep.pServices;
    c->pszInstallDir = keep.pszInstallDir;
    c->nInitFlags = keep.nInitFlags;
    c->nProcessId = keep.nProcessId;
    c->hServicesLib = keep.hServicesLib;
    c->hExtractLib = keep.hExtractLib;
    c->hDetectLib = keep.hDetectLib;
    c->pDetector = keep.pDetector;
    c->StreamOptions.nConfigBits = keep.StreamOptions.nConfigBits;
    c->pStyleMap = keep.pStyleMap;
    c->nStyleMap = keep.nStyleMap;
    c->bStyleMapOwned = keep.bStyleMapOwned;
    c->pClientData1 = keep.pClientData1;
    c->pClientData2 = keep.pClientData2;
    c->pVolume = keep.pVolume;
    c->pExportOptions = keep.pExportOptions;
    c->pTemplateSet = keep.pTemplateSet;
    memcpy(c->apStyles, keep.apStyles, sizeof c->apStyles);
    c->apElementMap = keep.apElementMap;
    c->nElementMap = keep.nElementMap;
    c->bThumbnail = keep.bThumbnail;
    c->nCursorBlock = -1;
    if (keep.bStyleSheetSet) {
        c->pszStyleSheetLink = keep.pszStyleSheetLink;
        c->pszStyleSheetPath = keep.pszStyleSheetPath;
        c->bStyleSheetSet = 1;
    }
    // The element map's count moved with the context record.
    g->pElementMapCount = &c->nElementMap;
    if (g->fpResetConversion) g->fpResetConversion(g);
}

}  // namespace outfitter
