#include "mail/render/render.h"

namespace wrapsack {

uint32_t tnefSaveMsgAsHTMLRTF(TnefContext* c, TnefAttachment* m, int32_t, _GFTPIOobj64* output) {
    return tnefSaveMsgAsText(c, m, output);
}
uint32_t tnefResolveImgLink(TnefContext*, _GFTPIOobj64*, const char*, int32_t) { return 0; }

}  // namespace wrapsack
