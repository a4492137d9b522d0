#include "one/store/file_node_context.h"

#include "one/util/status.h"

namespace jotbinder {

uint32_t CFileNodeContext::IncreaseLevel() {
    int32_t before = level_++;
    return before >= kMaxListLevel ? kMalformed : kOk;
}

}  // namespace jotbinder
