// Blocks from the host heap of the general services table.
#pragma once
#include <cstdint>

struct tag_TPZAPIServices;

namespace jotbinder {

// A block of size bytes, or null when the table is missing, the size does not
// fit the host's signed size or the host refuses it.
void* HostMalloc(tag_TPZAPIServices* gen, uint64_t size);
void HostFree(tag_TPZAPIServices* gen, void* block);

// Owns one host heap block for the length of a scope.
class HostBlock {
public:
    HostBlock(tag_TPZAPIServices* gen, uint64_t size) : gen_(gen), p_(static_cast<uint8_t*>(HostMalloc(gen, size))) {}
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    ~HostBlock() { HostFree(gen_, p_); }
    uint8_t* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    tag_TPZAPIServices* gen_;
    uint8_t* p_;
};

// Owns the host heap text a conversion hands back through a char** (null
// until then), for the length of a scope: freed on every way out, an
// exception from what the caller does with the text included.
class HostText {
public:
    explicit HostText(tag_TPZAPIServices* gen) : gen_(gen) {}
    HostText(const HostText&) = delete;
    HostText& operator=(const HostText&) = delete;
    ~HostText() { HostFree(gen_, p_); }
    char** out() { return &p_; }
    const char* get() const { return p_; }

private:
    tag_TPZAPIServices* gen_;
    char* p_ = nullptr;
};

}  // namespace jotbinder
