/*
 * Decides whether a TLS peer is accepted by looking for one named certificate in its chain and
 * comparing that certificate's hash text with a pinned one. evaluate reads each certificate's name
 * through commonName and hashes only those whose name matches. verifier wraps the same decision as
 * a callback for the HTTP client.
 */
#include "kit/XKServerCertificatePinning.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <cstdio>

#include "platform/Crypto.h"

using namespace platform;

// evaluate compares this text exactly, so a pinned fingerprint must have the same form: bytes 0x0a
// and 0xff give "0a ff".
std::string XKServerCertificatePinning::sha1(ByteView der) {
    const Bytes digest = crypto::sha1(der);
    std::string out;
    for (std::uint8_t b : digest) {
        // Two hex digits, a blank and the terminating zero.
        char group[4];
        std::snprintf(group, sizeof group, "%02x ", b);
        out += group;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// This build's game server is reached over plain HTTP on loopback; a deployment that speaks TLS
// sets its authority here.
std::string XKServerCertificatePinning::pinnedCertificateName() { return "QV Server Authority"; }
std::string XKServerCertificatePinning::pinnedFingerprint() {
    return "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
}

std::optional<std::string> XKServerCertificatePinning::commonName(ByteView der) {
    const unsigned char* p = der.data();
    // d2i_X509 moves p past what it parsed, which the length check below uses, and allocates a
    // certificate that this method must free.
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!cert) return std::nullopt;
    std::optional<std::string> name;
    // A trailing remainder means this was not one certificate.
    if (p == der.data() + der.size()) {
        // Owned by cert: it is not freed here and must not be used after X509_free.
        X509_NAME* subject = X509_get_subject_name(cert);
        // Starting from -1 finds the first common name; further ones in the subject are ignored.
        const int index = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
        if (index >= 0) {
            unsigned char* utf8 = nullptr;
            const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
            // The explicit length keeps a zero byte inside the name, so such a name does not equal
            // its shorter prefix. A failed conversion leaves name unset, which evaluate treats as
            // a refusal.
            if (len >= 0) name = std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(len));
            OPENSSL_free(utf8);
        } else {
            // A certificate without a common name gives an empty string, not nullopt, so evaluate
            // compares it like any other name instead of refusing the chain.
            name = std::string();
        }
    }
    X509_free(cert);
    return name;
}

bool XKServerCertificatePinning::evaluate(const TlsPeerChain& chain, const std::string& pinnedName,
                                          const std::string& pinnedFingerprint) {
    if (!chain.systemTrusted || chain.certificates.empty()) return false;
    bool matched = false, seen = false;
    for (const Bytes& der : chain.certificates) {
        auto name = commonName(der);
        if (!name) return false;  // a damaged chain fails closed
        if (*name != pinnedName) continue;
        seen = true;
        // Assigned, not accumulated: if two certificates carry the pinned name and only the first
        // has the right hash, the result is false.
        matched = sha1(der) == pinnedFingerprint;
    }
    return seen && matched;
}

TlsVerifier XKServerCertificatePinning::verifier(std::string pinnedName, std::string pinnedFingerprint) {
    // The strings are moved into the closure, so the hook does not depend on the caller's copies.
    return [pinnedName = std::move(pinnedName), pinnedFingerprint = std::move(pinnedFingerprint)](const TlsPeerChain& chain) {
        return evaluate(chain, pinnedName, pinnedFingerprint);
    };
}
