// Standard security handler: the interface the object layer calls.
//
// The handler does no parsing. The object layer reads the trailer's /Encrypt
// dictionary (resolving indirect references) and the first string of the
// trailer's /ID array, fills a PDFEncryptDict with the decoded values, and
// calls CPDFInitEncryptInfo once, before the page tree is read. The handler
// then keeps everything it needs in the PDFSecurity record, which lives in
// the document context; the PDFEncryptDict and the memory it points to may be
// released as soon as CPDFInitEncryptInfo returns.
//
// From then on the object layer calls
//   - PDFDecryptString for every string value it takes out of an object's
//     dictionary or array (not for strings inside content streams or object
//     streams: those are decrypted with the stream that holds them, and not
//     for the strings of the /Encrypt dictionary or of the trailer);
//   - PDFDecryptStream for the raw bytes of every stream, before any filter
//     runs.
// Both work in place and update the length. The object and generation
// numbers are those of the indirect object that holds the string or stream,
// as the cross-reference data records them; for an object that lives in an
// object stream the caller must not call PDFDecryptString at all.
//
// At shutdown the document calls PDFClearSecurity, which wipes the key.
//
// /V and /Perms are not read: the revision (/R) decides the key derivation
// and permissions are not enforced. /EFF is not read either: embedded file
// streams are not decoded by the reader.
//
// Dictionary keys must be matched as whole names by the caller ("/O" is not
// "/OE", "/U" is not "/UE"). Nothing here allocates, logs or keeps a copy of
// a password.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Input: the decoded values of the /Encrypt dictionary.

// State of one value of the dictionary.
enum : int32_t {
  kPDFValueAbsent = 0,     // key not present (or its value is null)
  kPDFValueGiven = 1,      // present and of the expected type
  kPDFValueWrongType = 2,  // present but of another type (for instance an unresolvable reference)
};

struct PDFNumberValue {
  int32_t nState;
  int64_t nValue;  // an integer; a real number is passed truncated toward zero
};

struct PDFStringValue {
  int32_t nState;
  const uint8_t* pData;  // the string's bytes after literal or hex decoding (never decrypted)
  uint32_t nLength;
};

struct PDFNameValue {
  int32_t nState;
  const char* pszName;  // 0-terminated, with or without the leading '/', after #xx decoding
};

struct PDFBoolValue {
  int32_t nState;
  int32_t bValue;  // 1 for true, 0 for false
};

// One entry of the /CF dictionary: its key and the entries the handler reads.
struct PDFCryptFilterValues {
  const char* pszName;       // the key in /CF, e.g. "StdCF" (with or without '/')
  PDFNameValue cfm;          // /CFM: "None", "V2", "AESV2", "AESV3"
  PDFNameValue authEvent;    // /AuthEvent: "DocOpen" (default) or "EFOpen"
  PDFNumberValue length;     // /Length of the crypt filter
};

struct PDFEncryptDict {
  PDFNameValue filter;            // /Filter, must be "Standard"
  PDFNumberValue r;               // /R, 2 to 6
  PDFNumberValue length;          // /Length, key length in bits
  PDFNumberValue p;               // /P, read as a signed 32-bit integer
  PDFStringValue o;               // /O
  PDFStringValue u;               // /U
  PDFStringValue oe;              // /OE (revisions 5 and 6)
  PDFStringValue ue;              // /UE (revisions 5 and 6)
  PDFBoolValue encryptMetadata;   // /EncryptMetadata (revisions 4 to 6)
  const PDFCryptFilterValues* pCryptFilters;  // the entries of /CF (revisions 4 to 6)
  uint32_t nCryptFilters;
  PDFNameValue stmF;              // /StmF, default "Identity"
  PDFNameValue strF;              // /StrF, default "Identity"
  PDFStringValue docID;           // first string of the trailer's /ID array; absent when there is none
};

// ---------------------------------------------------------------------------
// State kept by the document context.

// Ciphers a crypt filter can name.
enum : int32_t {
  kPDFCipherIdentity = 0,
  kPDFCipherRC4 = 1,
  kPDFCipherAES128 = 2,
  kPDFCipherAES256 = 3,
  kPDFCipherUnusable = -1,  // the filter cannot work with this revision
};

constexpr uint32_t kPDFMaxCryptFilters = 8;
constexpr uint32_t kPDFMaxFilterName = 64;

struct PDFCryptFilter {
  char szName[kPDFMaxFilterName];  // without the leading '/'
  int32_t nCipher;
};

struct PDFSecurity {
  int32_t bEncryptionRefused;  // 1: the document must not be opened (start-up error 8)
  int32_t nCryptMethod;        // key derivation: the revision, 2 to 6
  int32_t nKeyBytes;           // file key length in bytes
  uint8_t abFileKey[32];
  int32_t bDecrypt;            // 1 once a password is accepted: strings and streams are decrypted
  int32_t bEncryptMetadata;    // 0 when /EncryptMetadata is false (revisions 4 to 6)
  int32_t nStringCipher;       // cipher of the filter named by /StrF
  int32_t nStreamCipher;       // cipher of the filter named by /StmF
  PDFCryptFilter aFilters[kPDFMaxCryptFilters];  // named filters, for streams with their own /Crypt filter
  uint32_t nFilters;
};

// Result of CPDFInitEncryptInfo when the document is refused: the error word
// the reader's start-up reports.
constexpr int32_t kPDFErrorEncryption = 8;

// Reads the dictionary and tries the password candidates: the empty password,
// then pszHostPassword (the general services table's szPassword; may be null
// or empty; its bytes up to the first 0, at most 127, are used as they are).
// Each candidate is tried as the owner password, then as the user password.
// Result 1: the document may be read (bDecrypt is 1, or 0 when nothing in the
// document is encrypted). Result kPDFErrorEncryption: another handler is
// named, the dictionary is damaged (missing or out-of-range /R, missing /O,
// /U, /P, strings too short, unusable key length, unknown crypt filter), or
// no candidate is accepted; bEncryptionRefused is then 1 and the document
// must be refused with error 8.
int32_t CPDFInitEncryptInfo(PDFSecurity* security, const PDFEncryptDict* dict, const char* pszHostPassword);

// Decrypts a string value of object objectNumber, generation generation, in
// place; *length is updated. Result: 1 decrypted; -3 nothing to do (document
// not encrypted, or /StrF is Identity; data unchanged); -4 malformed (AES data
// that is not an IV plus whole blocks, or bad padding): *length is set to 0.
int32_t PDFDecryptString(const PDFSecurity* security, uint8_t* data, uint32_t* length, uint32_t objectNumber,
                          uint32_t generation);

enum : int32_t {
  kPDFStreamOrdinary = 0,
  kPDFStreamMetadata = 1,  // a stream whose /Type is /Metadata
  kPDFStreamXRef = 2,      // a cross-reference stream: never decrypted
};

// Decrypts the raw bytes of a stream in place, before its filters run.
// pszCryptFilter is null unless the stream's /Filter array holds /Crypt: then
// it is the /Name of that filter's decode parameters ("Identity" when the
// parameters give no name). Results as for PDFDecryptString; -3 also for
// cross-reference streams and, with /EncryptMetadata false, metadata streams.
// A /Crypt name that the /CF dictionary does not define gives -4 (emptied).
int32_t PDFDecryptStream(const PDFSecurity* security, uint8_t* data, uint32_t* length, uint32_t objectNumber,
                          uint32_t generation, int32_t streamKind, const char* pszCryptFilter);

// Wipes the key and resets the record (document shutdown).
void PDFClearSecurity(PDFSecurity* security);
