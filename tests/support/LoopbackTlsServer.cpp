/*
 * Builds short-lived certificates in memory and serves a fixed body over TLS with them. A
 * certificate is signed by its issuer's key or by its own, so authorities come first and the
 * certificates they issue after. The server loads the leaf, its key and the intermediates into one
 * context, binds a port the system picks and then starts its thread. That thread handles one
 * connection at a time until the destructor sets the stop flag, joins it and frees the context.
 */
#include "support/LoopbackTlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace qvtest {

namespace {
// Atomic and shared by all certificates, so that each one made in the process gets its own serial
// number.
std::atomic<long> gSerial{100};
}

TestCertificate::TestCertificate(const std::string& commonName, const TestCertificate* issuer, bool isAuthority) {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), gSerial++);
    // Validity starts an hour in the past and ends an hour ahead, so a new certificate is valid at
    // once.
    X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Without an issuer the certificate names itself, which is why its subject must be filled in
    // before this line.
    X509_set_issuer_name(cert_, issuer ? X509_get_subject_name(issuer->cert_) : name);
    X509_set_pubkey(cert_, key_);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer->cert_ : cert_, cert_, nullptr, nullptr, 0);
    std::vector<std::pair<int, const char*>> extensions;
    if (isAuthority) {
        extensions = {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign,cRLSign"}};
    } else {
        // The server's URL uses the numeric address, so a client checking the host needs it as an
        // IP entry; the common name does not serve for that.
        extensions = {{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "critical,CA:FALSE"}};
    }
    for (auto [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert_, ext, -1);
        // X509_add_ext stores a copy, so the original is freed here.
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    X509_sign(cert_, issuer ? issuer->key_ : key_, EVP_sha256());
}

TestCertificate::~TestCertificate() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
}

std::shared_ptr<TestCertificate> TestCertificate::authority(const std::string& commonName, const TestCertificate* issuer) {
    return std::make_shared<TestCertificate>(commonName, issuer, true);
}

std::shared_ptr<TestCertificate> TestCertificate::server(const std::string& commonName, const TestCertificate& issuer) {
    return std::make_shared<TestCertificate>(commonName, &issuer, false);
}

std::string TestCertificate::pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert_);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO, so it is copied before the BIO is freed.
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

platform::Bytes TestCertificate::der() const {
    platform::Bytes out(static_cast<std::size_t>(i2d_X509(cert_, nullptr)));
    // The first call only measured the length. The second writes and moves its pointer past the
    // end, hence a separate variable.
    unsigned char* p = out.data();
    i2d_X509(cert_, &p);
    return out;
}

LoopbackTlsServer::LoopbackTlsServer(std::shared_ptr<TestCertificate> leaf,
                                     std::vector<std::shared_ptr<TestCertificate>> intermediates, std::string body)
    : leaf_(std::move(leaf)), intermediates_(std::move(intermediates)), body_(std::move(body)) {
    ssl_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ssl_, leaf_->x509());
    SSL_CTX_use_PrivateKey(ssl_, leaf_->key());
    // The add1 form takes a reference of its own, so the context and the shared pointer each
    // release theirs.
    for (const auto& c : intermediates_) SSL_CTX_add1_chain_cert(ssl_, c->x509());

    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

LoopbackTlsServer::~LoopbackTlsServer() {
    // The thread notices the flag after a poll of at most 100 ms, or after the connection in hand.
    // The socket and context may go only after the join, as run uses both.
    stop_ = true;
    thread_.join();
    ::close(fd_);
    SSL_CTX_free(ssl_);
}

std::string LoopbackTlsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackTlsServer::run() {
    for (int turns = 0; !stop_ && turns < 200; ++turns) {  // bounded: 20 s at most
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // A loaded machine (sanitizers, a busy CI runner) can take seconds between the handshake
        // and the request; a short read timeout there would look like a client fault.
        timeval tv{30, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* s = SSL_new(ssl_);
        SSL_set_fd(s, c);
        // A client that rejects the certificate makes the handshake fail; it gets no reply and is
        // not counted as answered.
        if (SSL_accept(s) == 1) {
            std::string req;
            char buf[4096];
            // Reading stops at the blank line after the headers; the path is not looked at, as
            // each reply is the same.
            while (req.find("\r\n\r\n") == std::string::npos) {
                int n = SSL_read(s, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                                      "\r\nConnection: close\r\n\r\n" + body_;
            SSL_write(s, reply.data(), static_cast<int>(reply.size()));
            SSL_shutdown(s);
            answered_++;
        }
        SSL_free(s);
        ::close(c);
    }
}

}  // namespace qvtest
