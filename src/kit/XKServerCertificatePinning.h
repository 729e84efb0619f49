#pragma once
// Certificate pinning of the command batches: the server is accepted only when the default
// verification trusts its chain and the chain holds the pinned certification authority,
// recognised by its common name and the SHA-1 fingerprint of its DER encoding.
#include <string>

#include "platform/ByteView.h"
#include "platform/HttpClient.h"

class XKServerCertificatePinning {
public:
    // The 20 SHA-1 bytes of the data as lower-case hex pairs separated by single blanks.
    static std::string sha1(platform::ByteView der);

    // The pinned authority of this build's game server.
    static std::string pinnedCertificateName();
    static std::string pinnedFingerprint();

    // The decision for one handshake. The last certificate in the chain that carries the pinned
    // name decides; an empty chain, a certificate that does not parse, or a chain the default
    // verification did not trust is refused.
    static bool evaluate(const platform::TlsPeerChain& chain, const std::string& pinnedName,
                         const std::string& pinnedFingerprint);
    static bool evaluate(const platform::TlsPeerChain& chain) {
        return evaluate(chain, pinnedCertificateName(), pinnedFingerprint());
    }

    // A verification hook for HttpRequest::tlsVerifier.
    static platform::TlsVerifier verifier(std::string pinnedName, std::string pinnedFingerprint);
    static platform::TlsVerifier verifier() { return verifier(pinnedCertificateName(), pinnedFingerprint()); }

    // The common name of a DER certificate; nothing when it does not parse or has none.
    static std::optional<std::string> commonName(platform::ByteView der);
};
