// RQValidate: the template validator's entry point.
#include <cstdint>
#include <cstdlib>

#include "common/gf_services.h"
#include "platform/testing/standin_log.h"

// Logs the call, with 1 or 0 for a services table given or not, then returns VETLINE_RESULT read
// as a decimal number, or 1 when it is unset or empty.
extern "C" __attribute__((visibility("default"))) uint32_t RQValidate(tag_TPZAPIServices* services, void* a1,
                                                                      void* a2, void* a3, void* a4, void* a5,
                                                                      void* a6) {
    standinLog("vetline RQValidate services=%d %p %p %p %p %p %p", services != nullptr, a1, a2, a3, a4, a5, a6);
    const char* v = getenv("VETLINE_RESULT");
    return v && *v ? uint32_t(strtoul(v, nullptr, 10)) : 1;
}
