/*
 * Turns an error number into the phrase that messages show, through a plain switch that keeps no
 * state.
 */
#include "platform/filterhost/error_words.h"

namespace filterhost {

// Each phrase ends with its own number, so a message can still be matched to the code.
std::string errorWordText(uint32_t word) {
    switch (word) {
    case 1: return "a library or entry point is missing (error 1)";
    case 2: return "out of memory (error 2)";
    case 4: return "the input is malformed or cut short (error 4)";
    case 5: return "the output cannot be opened (error 5)";
    case 6: return "internal failure (error 6)";
    case 7: return "unsupported version, class or format (error 7)";
    case 8: return "not openable: encrypted or not allowed (error 8)";
    case 12: return "nothing found, or an incomplete interface (error 12)";
    case 16: return "input or output failure (error 16)";
    case 20: return "index out of range (error 20)";
    case 23: return "the extraction or OLE interface is missing (error 23)";
    case 25: return "no stream can be made for the message body (error 25)";
    case 34: return "bad argument (error 34)";
    // Numbers without a case land here, 0 and 3 among them: 3 gives "error 3".
    default: return "error " + std::to_string(word);
    }
}

}  // namespace filterhost
