/*
 * Checks certificate pinning from two sides. Real handshakes run against a loopback server with
 * the fixture's root, intermediate and leaf, while the client trusts the root, so the name and
 * fingerprint given to the verifier decide the outcome. The second part calls evaluate directly on
 * hand-built chains, which can be empty, untrusted, damaged or reordered at will. Both parts take
 * the expected fingerprint from sha1 over the intermediate's DER bytes.
 */
#include <gtest/gtest.h>

#include <optional>

#include "kit/XKServerCertificatePinning.h"
#include "platform/HttpClient.h"
#include "support/LoopbackTlsServer.h"

using namespace platform;
using qvtest::TestCertificate;

TEST(XKServerCertificatePinning, Sha1TextIsBlankSeparatedLowerCaseHex) {
    EXPECT_EQ(XKServerCertificatePinning::sha1(""), "da 39 a3 ee 5e 6b 4b 0d 32 55 bf ef 95 60 18 90 af d8 07 09");
    // Twenty digest bytes give 40 hex digits and 19 separators, 59 characters with no trailing
    // blank.
    EXPECT_EQ(XKServerCertificatePinning::sha1("abc").size(), 59u);
}

namespace {

// A root the client trusts, the pinned intermediate under it, and a server certificate under that.
struct PinningFixture : ::testing::Test {
    std::shared_ptr<TestCertificate> root = TestCertificate::authority("QV Test Root");
    // Members initialise in declaration order, so each issuer must stay declared above the
    // certificate it signs.
    std::shared_ptr<TestCertificate> intermediate = TestCertificate::authority("QV Test Intermediate", root.get());
    std::shared_ptr<TestCertificate> leaf = TestCertificate::server("127.0.0.1", *intermediate);
    std::shared_ptr<MainLoop> loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());

    // Turns the asynchronous send into a blocking call: the callback fills the local result and
    // the loop runs until it is there.
    HttpResult fetch(const std::string& url, TlsVerifier verifier) {
        HttpClient::Options options;
        options.extraTrustedCertificatesPem = root->pem();
        HttpClient client(options);
        HttpRequest request;
        request.url = url;
        request.tlsVerifier = std::move(verifier);
        std::optional<HttpResult> result;
        client.send(std::move(request), [&](HttpResult r) { result = std::move(r); }, loop);
        EXPECT_TRUE(loop->runUntil([&] { return result.has_value(); }, 10));
        // EXPECT_TRUE does not leave the function, so a request that never finished still arrives
        // here with an empty optional.
        return result ? *result : HttpResult{};
    }
};

}  // namespace

TEST_F(PinningFixture, RealHandshakesAreAcceptedOnlyWithThePinnedAuthority) {
    // The server also gets the intermediate, because the client is handed only the root.
    qvtest::LoopbackTlsServer server(leaf, {intermediate});
    const std::string fingerprint = XKServerCertificatePinning::sha1(intermediate->der());
    struct Case {
        const char* what;
        std::string name;
        std::string fingerprint;
        bool accepted;
    };
    // Name and fingerprint must match on the same certificate. The last row pairs two genuine
    // values that belong to different certificates.
    const Case cases[] = {
        {"pinned authority present", "QV Test Intermediate", fingerprint, true},
        {"no certificate with the pinned name", "QV Other Authority", fingerprint, false},
        {"pinned name with another fingerprint", "QV Test Intermediate", XKServerCertificatePinning::sha1("x"), false},
        {"the root's name with the intermediate's fingerprint", "QV Test Root", fingerprint, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpResult result = fetch(server.url(), XKServerCertificatePinning::verifier(c.name, c.fingerprint));
        if (c.accepted) {
            ASSERT_TRUE(result.ok()) << result.error->debugDescription();
            EXPECT_EQ(result.response->body, "secure");
        } else {
            ASSERT_FALSE(result.ok());
            // The code separates a refusal by the verifier from an ordinary connection failure.
            EXPECT_EQ(result.error->code, static_cast<std::int64_t>(HttpErrorCode::TlsRefused));
        }
    }
    // Four fetches but one answer: a refused handshake ends before the request is served.
    EXPECT_EQ(server.answered(), 1);
}

TEST_F(PinningFixture, EmptyDamagedOrUntrustedChainsFailClosed) {
    const std::string name = "QV Test Intermediate";
    const std::string fingerprint = XKServerCertificatePinning::sha1(intermediate->der());
    TlsPeerChain good{"127.0.0.1", {leaf->der(), intermediate->der(), root->der()}, true};
    // The intact chain must pass first, otherwise the refusals below would prove nothing.
    EXPECT_TRUE(XKServerCertificatePinning::evaluate(good, name, fingerprint));

    TlsPeerChain empty{"127.0.0.1", {}, true};
    EXPECT_FALSE(XKServerCertificatePinning::evaluate(empty, name, fingerprint));

    TlsPeerChain untrusted = good;
    // Only the trust flag changes, so a matching pin does not replace system trust.
    untrusted.systemTrusted = false;
    EXPECT_FALSE(XKServerCertificatePinning::evaluate(untrusted, name, fingerprint));

    for (Bytes damaged : {Bytes{0x30, 0x82, 0x01}, Bytes{}, [&] {
                              Bytes b = leaf->der();
                              b.push_back(0);  // trailing bytes after one certificate
                              return b;
                          }()}) {
        // The damage is in the leaf while the pinned intermediate stays intact, so skipping
        // unreadable entries would wrongly accept the chain.
        TlsPeerChain chain{"127.0.0.1", {damaged, intermediate->der()}, true};
        EXPECT_FALSE(XKServerCertificatePinning::evaluate(chain, name, fingerprint));
    }

    // The last certificate carrying the name decides.
    auto impostor = TestCertificate::authority(name);
    // Stopping at the first certificate with the name would accept this order.
    TlsPeerChain lastDecides{"127.0.0.1", {intermediate->der(), impostor->der()}, true};
    EXPECT_FALSE(XKServerCertificatePinning::evaluate(lastDecides, name, fingerprint));
    TlsPeerChain lastMatches{"127.0.0.1", {impostor->der(), intermediate->der()}, true};
    EXPECT_TRUE(XKServerCertificatePinning::evaluate(lastMatches, name, fingerprint));
}
