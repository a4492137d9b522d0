// MIME messages for tests and seeds: a clear-signed message whose signed
// part holds a text body and one attachment.
#pragma once
#include <string>

namespace mailtest {

inline std::string clearSignedMime(const std::string& bodyHeaders, const std::string& body,
                                   const std::string& attachmentName = "a.bin") {
    return "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: multipart/mixed; boundary=\"b2\"\r\n\r\n"
           "--b2\r\n" + bodyHeaders + "\r\n\r\n" + body + "\r\n"
           "--b2\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
           attachmentName + "\"\r\n\r\nxyz\r\n--b2--\r\n"
           "--b1\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n\r\nsig\r\n--b1--\r\n";
}

}  // namespace mailtest
