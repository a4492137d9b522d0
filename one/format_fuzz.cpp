// libFuzzer target: bytes as a revision-store file through the header and the
// root file node list, with the recording notebook context.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "one/testing/recording_context.h"
#include "platform/host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gfhost::Host* host = new gfhost::Host(gfhost::HostOptions{});
    std::vector<uint8_t> bytes(data, data + size);
    jotbinder::testing::RecordingContext context(&bytes, host->genServices());
    context.ReadFile();
    return 0;
}
