// The handler table fpHTML, indexed by token identifier.
#include "html/operations.h"

extern const CnvTokenHandler fpHTML[CNV_HANDLER_SLOTS];
const CnvTokenHandler fpHTML[CNV_HANDLER_SLOTS] = {};
