// OLE attachments for tests: a CompObj stream naming the object's user type,
// and a message whose one attachment is an OLE object holding a storage.
#pragma once
#include <string>

#include "mail/testing/tnef_builder.h"

namespace mailtest {

inline Bytes compObj(const std::string& userType) {
    Bytes b(28, 0);
    put32(&b, uint32_t(userType.size() + 1));
    append(&b, textz(userType));
    append(&b, Bytes(8, 0));
    return b;
}

// The attachment's object value: a 16-byte interface id, then the storage.
inline Bytes withObject(const Bytes& storage) {
    Bytes value(16, 0xAB);
    append(&value, storage);
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "obj"));
    t.startAttachment().attachTitle("Object").attachProps(PropertyBlock().i32(0x37050003, 6).var(0x3701000D, value));
    return t.bytes();
}

}  // namespace mailtest
