/*
 * Builds the lookup tables on first use and keeps them on the context until destroyIndexes frees
 * them. A directory listing is a snapshot, so a file created later is not seen in it.
 */
#include "export/anchors/indexes.h"

#include "common/rqvos/rqvos.h"

namespace outfitter {

bool nameKnownTaken(ExportContext* c, const std::string& dir, const std::string& name) {
    if (!c->pNameIndex) c->pNameIndex = new NameIndex;  // bad_alloc is caught at the entry points
    auto it = c->pNameIndex->taken.find(dir);
    if (it == c->pNameIndex->taken.end()) {
        std::unordered_set<std::string> names;
        if (DIR* d = rqvos_opendir(dir.empty() ? "." : dir.c_str())) {
            // Closed on every way out, a failing insert included.
            struct Close {
                DIR* d;
                ~Close() { rqvos_closedir(d); }
            } close{d};
            while (struct dirent* e = rqvos_readdir(d)) names.insert(e->d_name);
        }
        // A directory that cannot be opened is stored as an empty set, so it is not tried again
        // and reports no name as taken.
        it = c->pNameIndex->taken.emplace(dir, std::move(names)).first;
    }
    return it->second.count(name) != 0;
}

BookmarkIndex& bookmarkIndex(ExportContext* c) {
    if (!c->pBookmarkIndex) c->pBookmarkIndex = new BookmarkIndex;
    return *c->pBookmarkIndex;
}

void destroyIndexes(ExportContext* c) {
    delete c->pNameIndex;
    // Nulling the pointer allows a second call and lets a later lookup rebuild.
    c->pNameIndex = nullptr;
    delete c->pBookmarkIndex;
    c->pBookmarkIndex = nullptr;
}

}  // namespace outfitter
