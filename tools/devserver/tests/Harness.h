#pragma once
// Test harness of the development server: the server in-process on its own port and thread,
// libcurl as the plain client, and raw sockets for requests no client library would send.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "Server.h"

namespace devtest {

using Json = nlohmann::ordered_json;

struct HttpResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::vector<std::string> statusLines;        // every status line, interim replies' first
    double seconds = 0;

    Json json() const { return Json::parse(body, nullptr, false); }
};

struct HttpOptions {
    std::vector<std::string> headers;
    long timeoutMs = 10000;
    bool decodeGzip = false;  // let libcurl inflate "Content-Encoding: gzip"
};

HttpResult http(const std::string& method, const std::string& url, const std::string& body = {},
                const HttpOptions& options = {});

std::string fixturesDir();
// What the build made for the server: its databases and images.
std::string generatedDir();
std::string sign(const std::string& timestamp, const std::string& method, const std::string& body);
std::string nowStamp();

// Sends bytes on a fresh connection, half-closes when asked, and reads until the server
// closes or two seconds pass.
std::string rawExchange(int port, const std::string& bytes, bool halfClose = true);

class DevServer : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return base() + path; }

    // Posts a signed batch to the gateway.
    HttpResult batch(const std::string& method, const std::string& body, const std::string& timestamp = nowStamp());
    HttpResult control(const std::string& method, const std::string& what, const Json& body = Json());
    std::vector<Json> recorded(const std::string& path);
    void setFault(const Json& fault);
    // Stops the server and starts a new one that keeps its game state in `stateFile`.
    void restartWithState(const std::string& stateFile);

private:
    std::unique_ptr<devserver::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::string stateFile_;
};

}  // namespace devtest
