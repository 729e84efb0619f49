#pragma once
// Certificates made with OpenSSL for tests, and a one-thread TLS server on 127.0.0.1 that
// presents a chosen chain and answers every request with a fixed body.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Value.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct ssl_ctx_st SSL_CTX;

namespace qvtest {

class TestCertificate {
public:
    // A certification authority: self-signed without an issuer.
    static std::shared_ptr<TestCertificate> authority(const std::string& commonName, const TestCertificate* issuer = nullptr);
    // A server certificate for 127.0.0.1.
    static std::shared_ptr<TestCertificate> server(const std::string& commonName, const TestCertificate& issuer);
    ~TestCertificate();

    std::string pem() const;
    platform::Bytes der() const;
    X509* x509() const { return cert_; }
    EVP_PKEY* key() const { return key_; }

    TestCertificate(const std::string& commonName, const TestCertificate* issuer, bool isAuthority);

private:
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
};

class LoopbackTlsServer {
public:
    // Presents `leaf` followed by `intermediates`.
    LoopbackTlsServer(std::shared_ptr<TestCertificate> leaf, std::vector<std::shared_ptr<TestCertificate>> intermediates,
                      std::string body = "secure");
    ~LoopbackTlsServer();
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

    std::string url(const std::string& path = "/") const;
    int answered() const { return answered_.load(); }

private:
    void run();

    std::shared_ptr<TestCertificate> leaf_;
    std::vector<std::shared_ptr<TestCertificate>> intermediates_;
    std::string body_;
    SSL_CTX* ssl_ = nullptr;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

}  // namespace qvtest
