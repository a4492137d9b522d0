// The names of TNEF attributes and the diagnostic line made of one attribute
// (the reader has no trace sink: the line is formed and goes nowhere).
#pragma once
#include <cstddef>
#include <cstdint>

namespace wrapsack {

// The attribute's name, or null for an id outside the table.
const char* tnefAttributeName(uint32_t attributeId);

// Writes "NAME -- recID 0x.. -- recLen N, 0x.. -- recType 0x.., location 0x.."
// into out; false (out empty) for an id outside the table.
bool tnefAttributeLine(uint32_t attributeId, uint32_t attributeType, int32_t length, uint32_t location, char* out,
                       size_t capacity);

}  // namespace wrapsack
