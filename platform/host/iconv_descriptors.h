// Conversion descriptors the host keeps for the sets iconv converts. Opening
// one makes glibc find and load its modules each time, which costs far more
// than most conversions, so a descriptor is kept after use, not closed, and
// reset by its next holder (iconv(cd, nullptr, nullptr, nullptr, nullptr))
// before it converts. Any thread may take one: a descriptor has one holder
// at a time.
#pragma once
#include <iconv.h>

namespace gfhost {

// A descriptor converting from `from` to `to` for the life of the holder; it
// goes back to the cache (or is closed) at the end.
class IconvDescriptor {
public:
    IconvDescriptor(const char* to, const char* from);
    ~IconvDescriptor();
    IconvDescriptor(const IconvDescriptor&) = delete;
    IconvDescriptor& operator=(const IconvDescriptor&) = delete;

    bool opened() const { return cd_ != iconv_t(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
    int slot_ = -1;  // its place in the cache; -1: closed at the end
};

}  // namespace gfhost
