// The error words of the system's one numbering, in words, for messages that
// name the cause of a failure.
#pragma once
#include <cstdint>
#include <string>

namespace filterhost {

// What an error word means ("the input is malformed or cut short"); a
// number outside the numbering gives "error N".
std::string errorWordText(uint32_t word);

}  // namespace filterhost
