// Comments pages (every drawing page followed by its comments when the host
// asks for them) and comment callouts drawn on the page itself.
#pragma once
#include "vsd/reader/context.h"

namespace plancraft {

// The comments page of a page into the context's comments list.
int vsdCommentsPage(VsdContext* g, const CVisObj* page);
// The page's comment callouts into the comments list.
int vsdCommentCallouts(VsdContext* g, const CVisObj* page);

}  // namespace plancraft
