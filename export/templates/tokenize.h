// The macro keywords of the templates and the tokenizer that finds them.
#pragma once
#include "export/context/context.h"

namespace outfitter {

enum KeywordId : uint32_t {
    kKwEscape = 0,
    kKwAnchor = 1, kKwBase, kKwCharset, kKwContent, kKwEndnote, kKwEndnoteAll, kKwFooter, kKwFooterAll,
    kKwFootnote, kKwFootnoteAll, kKwHeader, kKwHeaderAll, kKwMainUrl, kKwName, kKwNext, kKwPrev,
    kKwSplitBlockNumber, kKwStyleSheet, kKwSummary, kKwToc, kKwTocB, kKwTocBE, kKwTocE, kKwTocPE, kKwTocTE,
    kKwTopAnchor, kKwUserCb, kKwUserSummary, kKwXAnchor,
};

// The keyword a run of letters names (any case, at most 17 letters), or 0.
uint32_t lookupKeyword(const char* letters, size_t n);
// The length of a keyword's name.
size_t keywordLength(uint32_t id);

// Tokenizes every template; 0 when memory for a token array runs out.
uint32_t rqxTokenize(ExportContext* c);

}  // namespace outfitter
