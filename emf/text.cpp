// Text attributes, runs of text, appended text, justification and the text
// block escape. Not written yet: each entry accepts its object and draws nothing.
#include "emf/writer.h"

int32_t EMFtTextAtt(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtText(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtAppendText(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtJustifyText(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtTextBlockInfo(EMFtTarget*, const void* record, uint32_t) { return record ? 1 : 0; }
