// The summary information a reader offers, as JSON for `info --json`.
#pragma once
#include <string>

#include "platform/filterhost/session.h"

namespace filterhost {

// "[{"slot":N,"name":"...","type":T,"value":V}, ...]" for every set element,
// or an empty string when the reader offers no summary. Strings are UTF-8
// (type 1 from the document's character set), types 2 and 5 integers, type 3
// the FILETIME's 100-ns ticks.
std::string summaryJson(ReaderSession& s);

}  // namespace filterhost
