#include "mail/tnef/attribute_names.h"

#include <cstdio>

namespace wrapsack {

namespace {

struct AttributeName {
    uint32_t id;
    const char* name;
};

const AttributeName kNames[] = {
    {0x0000, "TNEFREC_OWNER"},
    {0x0001, "TNEFREC_SENTFOR"},
    {0x0002, "TNEFREC_DELEGATE"},
    {0x0006, "TNEFREC_DATESTART"},
    {0x0007, "TNEFREC_DATEEND"},
    {0x0008, "TNEFREC_AIDOWNER"},
    {0x0009, "TNEFREC_REQUESTRES"},
    {0x8000, "TNEFREC_FROM"},
    {0x8004, "TNEFREC_SUBJECT"},
    {0x8005, "TNEFREC_DATESENT"},
    {0x8006, "TNEFREC_DATERECD"},
    {0x8007, "TNEFREC_MESSAGESTATUS"},
    {0x8008, "TNEFREC_MESSAGECLASS"},
    {0x8009, "TNEFREC_MESSAGEID"},
    {0x800A, "TNEFREC_PARENTID"},
    {0x800B, "TNEFREC_CONVERSATIONID"},
    {0x800C, "TNEFREC_BODY"},
    {0x800D, "TNEFREC_PRIORITY"},
    {0x800F, "TNEFREC_ATTACHDATA"},
    {0x8010, "TNEFREC_ATTACHTITLE"},
    {0x8011, "TNEFREC_ATTACHMETAFILE"},
    {0x8012, "TNEFREC_ATTACHCREATEDATE"},
    {0x8013, "TNEFREC_ATTACHMODIFYDATE"},
    {0x8020, "TNEFREC_DATEMODIFY"},
    {0x9001, "TNEFREC_ATTACHTRANSPORTFILENAME"},
    {0x9002, "TNEFREC_ATTACHRENDDATA"},
    {0x9003, "TNEFREC_MAPIPROPS"},
    {0x9004, "TNEFREC_RECIPTABLE"},
    {0x9005, "TNEFREC_ATTACHMENT"},
    {0x9006, "TNEFREC_TNEFVERSION"},
    {0x9007, "TNEFREC_OEMCODEPAGE"},
    {0x9008, "TNEFREC_ORIGNINALMESSAGECLASS"},
};
static_assert(sizeof kNames / sizeof kNames[0] == 32);

}  // namespace

const char* tnefAttributeName(uint32_t attributeId) {
    for (const AttributeName& a : kNames)
        if (a.id == attributeId) return a.name;
    return nullptr;
}

bool tnefAttributeLine(uint32_t attributeId, uint32_t attributeType, int32_t length, uint32_t location, char* out,
                       size_t capacity) {
    if (capacity) out[0] = 0;
    const char* name = tnefAttributeName(attributeId);
    if (!name || !capacity) return false;
    snprintf(out, capacity, "%s -- recID 0x%X -- recLen %d, 0x%X -- recType 0x%X, location 0x%X", name, attributeId,
             length, uint32_t(length), attributeType, location);
    return true;
}

}  // namespace wrapsack
