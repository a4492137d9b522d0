// A form field as its widget sees it: the widget's own dictionary, then
// the dictionaries of the fields above it (/Parent, nearest first), in which
// the entries a field inherits (its type, value, options and default
// appearance) are looked up; and the document's form dictionary, whose
// default appearance stands for the fields that give none.
#pragma once
#include <cstdint>

#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// The most dictionaries of one chain: the widget and its ancestors.
constexpr int32_t PDF_MAX_FIELD_DEPTH = 32;

class PDFFieldChain {
public:
    explicit PDFFieldChain(PDFContext* ctx) : ctx_(ctx) {}
    ~PDFFieldChain();
    PDFFieldChain(const PDFFieldChain&) = delete;
    PDFFieldChain& operator=(const PDFFieldChain&) = delete;

    // Copies the widget's text (object objnum) and loads its ancestors,
    // up to a field without /Parent, a parent that cannot be had or that is
    // met again, or the depth limit. 1, or 0 when memory fails or a loader
    // fails fatally.
    int Load(const char* text, int32_t length, int32_t objnum);
    // The value of key in the nearest dictionary of the chain that holds it:
    // 1 (*value points into that dictionary's text; *objnum is its object),
    // -3 in none, -4 malformed, 0 fatal.
    int Find(const char* key, PDFTagValue* value, int32_t* objnum) const;
    // The form dictionary's (/AcroForm of the catalog) value of key: as Find.
    int FindInForm(const char* key, PDFTagValue* value, int32_t* objnum);

private:
    PDFContext* ctx_;
    PDFStringBuffer text_[PDF_MAX_FIELD_DEPTH] = {};
    int32_t obj_[PDF_MAX_FIELD_DEPTH] = {};
    int32_t count_ = 0;
    PDFStringBuffer form_{};
    int32_t formObj_ = 0;
    int formLoaded_ = 0;  // 0 not yet, 1 loaded, -3 none to be had
};
