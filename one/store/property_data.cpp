// The value classes, one per property type.
#include <cstring>
#include <new>

#include "one/store/property_set.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

namespace {

// Properties whose value is the ID's own bit, a reference taken from a stream,
// or a type with no data: nothing in the file.
class CPropertyDataEmpty : public CPropertyData {
public:
    explicit CPropertyDataEmpty(uint32_t type) : type_(type) {}
    // Nothing is consumed and GetSize is 0, so the next value starts at the same byte. What counts
    // for the reference types among these is their type and place, which COneObject's range walk
    // uses.
    uint32_t Init(const uint8_t*, uint64_t) override { return kOk; }
    uint64_t GetSize() const override { return 0; }
    uint32_t GetDataType() const override { return type_; }

private:
    uint32_t type_;
};

// A fixed-size value copied as stored.
template <uint32_t Type, uint32_t Size>
class CPropertyDataFixed : public CPropertyData {
public:
    // Bytes after the first Size belong to later values, so a longer input is normal. A shorter
    // one is refused before the copy, and the value stays all zero.
    uint32_t Init(const uint8_t* bytes, uint64_t length) override {
        if (length < Size) return kMalformed;
        std::memcpy(value_, bytes, Size);
        return kOk;
    }
    uint64_t GetSize() const override { return Size; }
    const uint8_t* GetData() const override { return value_; }
    uint64_t GetDataLength() const override { return Size; }
    uint32_t GetDataType() const override { return Type; }

private:
    uint8_t value_[Size] = {};
};

}  // namespace

class CPropertyData0x1 : public CPropertyDataEmpty {
public:
    CPropertyData0x1() : CPropertyDataEmpty(0x1) {}
};

// The value is a bit of the property ID, not file data, so the set passes it to SetData before
// Init, and Init leaves it alone. GetSize is 0 to keep the file position, while GetDataLength is 4
// so that the value can be read as a u32.
class CPropertyData0x2 : public CPropertyData {
public:
    uint32_t Init(const uint8_t*, uint64_t) override { return kOk; }
    uint64_t GetSize() const override { return 0; }
    void SetData(uint32_t v) override { std::memcpy(value_, &v, 4); }
    const uint8_t* GetData() const override { return value_; }
    uint64_t GetDataLength() const override { return 4; }
    uint32_t GetDataType() const override { return 0x2; }

private:
    uint8_t value_[4] = {};
};

class CPropertyData0x3 : public CPropertyDataFixed<0x3, 1> {};
class CPropertyData0x4 : public CPropertyDataFixed<0x4, 2> {};
class CPropertyData0x5 : public CPropertyDataFixed<0x5, 4> {};
class CPropertyData0x6 : public CPropertyDataFixed<0x6, 8> {};
// The values of 0x9, 0xB and 0xD are the number of references the property takes; the references
// themselves are entries of the object's ID lists.
class CPropertyData0x9 : public CPropertyDataFixed<0x9, 4> {};
class CPropertyData0xB : public CPropertyDataFixed<0xB, 4> {};
class CPropertyData0xD : public CPropertyDataFixed<0xD, 4> {};
// Types 0x8, 0xA and 0xC take one reference each from those lists, with no bytes here.
class CPropertyData0x8 : public CPropertyDataEmpty {
public:
    CPropertyData0x8() : CPropertyDataEmpty(0x8) {}
};
class CPropertyData0xA : public CPropertyDataEmpty {
public:
    CPropertyData0xA() : CPropertyDataEmpty(0xA) {}
};
class CPropertyData0xC : public CPropertyDataEmpty {
public:
    CPropertyData0xC() : CPropertyDataEmpty(0xC) {}
};

// u32 length, then that many bytes.
class CPropertyData0x7 : public CPropertyData {
public:
    // Lengths from here on count as one zero byte (5 bytes in all).
    static constexpr uint32_t kOversizeLength = 0x40000000;

    uint32_t Init(const uint8_t* bytes, uint64_t length) override {
        if (length < 4) return kMalformed;
        uint32_t l = Util::readIntLE(bytes);
        // Both special lengths store one zero byte, so GetData is not null after success. Length 0
        // gives a GetSize of 4; 0x40000000 gives 5, and its claimed bytes are not looked for.
        if (l == 0 || l >= kOversizeLength) {
            length_ = l == 0 ? 0 : 1;
            data_.reset(new (std::nothrow) uint8_t[1]{0});
            return data_ ? kOk : kNoMemory;
        }
        // The length is tested before anything is allocated for it.
        if (l > length - 4) return kMalformed;
        // By now l is from 1 to length - 4: with 12 bytes in all, a length of 8 passes and 9 is
        // refused.
        data_.reset(new (std::nothrow) uint8_t[l]);
        if (!data_) return kNoMemory;
        std::memcpy(data_.get(), bytes + 4, l);
        length_ = l;
        return kOk;
    }
    // The prefix counts here because the enclosing set moves its position by this value;
    // GetDataLength leaves it out. For a length of 3 they give 7 and 3, for an empty value 4 and
    // 1.
    uint64_t GetSize() const override { return 4 + uint64_t(length_); }
    const uint8_t* GetData() const override { return data_.get(); }
    uint64_t GetDataLength() const override { return data_ ? (length_ == 0 ? 1 : length_) : 0; }
    uint32_t GetDataType() const override { return 0x7; }

private:
    uint32_t length_ = 0;
    std::unique_ptr<uint8_t[]> data_;
};

// One nested property set.
class CPropertyData0x11 : public CNestedPropertyData {
public:
    // The nested set is parsed one level deeper, so SetDepth must come before Init for the nesting
    // limit to work. Its properties are moved into this value's own lists, from where the
    // enclosing InitAtDepth moves them up.
    uint32_t Init(const uint8_t* bytes, uint64_t length) override {
        std::unique_ptr<CPropertySet> set = CPropertySet::NewPropertySet();
        if (!set) return kNoMemory;
        uint32_t status = set->InitAtDepth(bytes, length, depth_ + 1);
        if (status != kOk) return status;
        for (auto& id : set->TakeIDs()) nestedIds_.push_back(std::move(id));
        for (auto& d : set->TakeData()) nestedData_.push_back(std::move(d));
        size_ = set->GetSize();
        set->EraseProperty();
        return kOk;
    }
    uint64_t GetSize() const override { return size_; }
    uint32_t GetDataType() const override { return 0x11; }

private:
    uint64_t size_ = 0;
};

// u32 count; with a count, a property ID of type 0x11 and count sets.
class CPropertyData0x10 : public CNestedPropertyData {
public:
    // Without sets the value is just the count, 4 bytes. Otherwise one ID follows at byte 4 and
    // the sets are packed from byte 8: two sets of 2 and 8 bytes end at 10 and 18, and the size is
    // 18.
    uint32_t Init(const uint8_t* bytes, uint64_t length) override {
        if (length < 4) return kMalformed;
        count_ = Util::readIntLE(bytes);
        size_ = 4;
        if (count_ == 0) return kOk;
        uint32_t status = id_.Init(bytes + 4, length - 4);
        if (status != kOk) return status;
        if (id_.GetType() != 0x11) return kMalformed;
        uint64_t pos = 8;
        // Every set takes at least 2 bytes, so the loop ends with the bytes.
        for (uint32_t i = 0; i < count_; ++i) {
            std::unique_ptr<CPropertySet> set = CPropertySet::NewPropertySet();
            if (!set) return kNoMemory;
            status = set->InitAtDepth(bytes + pos, length - pos, depth_ + 1);
            if (status != kOk) return status;
            for (auto& id : set->TakeIDs()) nestedIds_.push_back(std::move(id));
            for (auto& d : set->TakeData()) nestedData_.push_back(std::move(d));
            pos += set->GetSize();
            set->EraseProperty();
            size_ = pos;
        }
        return kOk;
    }
    uint64_t GetSize() const override { return size_; }
    uint32_t GetDataType() const override { return 0x10; }

private:
    uint32_t count_ = 0;
    CPropertyID id_;
    uint64_t size_ = 4;
};

// Null means that memory ran out, not that the type is unknown: a type without a class of its own
// still gets a value, so its ID has a partner in the data list.
std::unique_ptr<CPropertyData> NewPropertyData(uint8_t type) {
    CPropertyData* d = nullptr;
    switch (type) {
    case 0x2: d = new (std::nothrow) CPropertyData0x2; break;
    case 0x3: d = new (std::nothrow) CPropertyData0x3; break;
    case 0x4: d = new (std::nothrow) CPropertyData0x4; break;
    case 0x5: d = new (std::nothrow) CPropertyData0x5; break;
    case 0x6: d = new (std::nothrow) CPropertyData0x6; break;
    case 0x7: d = new (std::nothrow) CPropertyData0x7; break;
    case 0x8: d = new (std::nothrow) CPropertyData0x8; break;
    case 0x9: d = new (std::nothrow) CPropertyData0x9; break;
    case 0xA: d = new (std::nothrow) CPropertyData0xA; break;
    case 0xB: d = new (std::nothrow) CPropertyData0xB; break;
    case 0xC: d = new (std::nothrow) CPropertyData0xC; break;
    case 0xD: d = new (std::nothrow) CPropertyData0xD; break;
    case 0x10: d = new (std::nothrow) CPropertyData0x10; break;
    case 0x11: d = new (std::nothrow) CPropertyData0x11; break;
    // These read no bytes and report type 0x1 whatever type the ID carries.
    default: d = new (std::nothrow) CPropertyData0x1; break;  // 0x1, 0xE, 0xF, 0x12-0x1F
    }
    return std::unique_ptr<CPropertyData>(d);
}

}  // namespace jotbinder
