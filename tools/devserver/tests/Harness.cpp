/*
 * Runs the server inside the test process and talks to it over real loopback connections. SetUp
 * creates it on a port the system picks and runs it on a thread; TearDown stops it, joins the
 * thread and only then frees it. The gateway and control helpers build URLs from that port and go
 * through http(), which gathers the reply in an HttpResult, while rawExchange() bypasses libcurl
 * and returns unparsed bytes.
 */
#include "Harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>

#include "Util.h"
#include "qv/build_settings.h"
#include "qv/build_paths.h"

namespace devtest {

namespace {

size_t onBody(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// libcurl hands over one header line per call, with its line end. A status line starts a new
// reply, so an interim 100 and the final 200 give two entries in statusLines; the blank line that
// ends a header block has no colon and is dropped.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto& result = *static_cast<HttpResult*>(user);
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        result.statusLines.push_back(line);
        return size * n;
    }
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(value.begin());
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        // A repeated header name keeps its last value, and headers of interim replies land in the
        // same map.
        result.headers[name] = value;
    }
    return size * n;
}

}  // namespace

HttpResult http(const std::string& method, const std::string& url, const std::string& body,
                const HttpOptions& options) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpResult result;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& h : options.headers) headers = curl_slist_append(headers, h.c_str());
    bool expect = false;
    for (const auto& h : options.headers) expect = expect || h.rfind("Expect:", 0) == 0;
    // A header with nothing after its colon tells libcurl to leave it out. Otherwise it may add
    // its own Expect to a large body and wait for an interim reply, which would disturb
    // statusLines and the timing.
    if (!expect) headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    if (method == "POST" || !body.empty()) {
        // libcurl keeps this pointer without copying, so body must outlive the transfer; the
        // explicit size lets it hold zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (options.decodeGzip) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
    auto start = std::chrono::steady_clock::now();
    result.code = curl_easy_perform(curl);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

std::string fixturesDir() { return std::string(qv::build::kSourceDir) + "/tools/devserver/fixtures"; }
std::string generatedDir() { return qv::build::kDevServerGeneratedDir; }

// The signed text is the parts run together without separators: stamp 1700000000, method call and
// body [] give 1700000000BatchController.call[]. batch() must send the same three values it signs.
std::string sign(const std::string& timestamp, const std::string& method, const std::string& body) {
    return devserver::hmacMd5Hex(qv::build::kBatchSecret, timestamp + "BatchController." + method + body);
}

std::string nowStamp() { return std::to_string(static_cast<long long>(std::time(nullptr))); }

std::string rawExchange(int port, const std::string& bytes, bool halfClose) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // The server may refuse and close while bytes are still going out. MSG_NOSIGNAL turns
            // that into a failed send instead of a SIGPIPE that would kill the test process, and
            // the loop below still tries to read a reply.
            auto n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        if (halfClose) shutdown(fd, SHUT_WR);
        char buf[4096];
        for (;;) {
            auto n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return out;
}

void DevServer::SetUp() {
    devserver::ServerOptions options;
    options.fixturesDir = fixturesDir();
    options.generatedDir = generatedDir();
    options.port = 0;
    options.batchSecret = qv::build::kBatchSecret;
    options.transferSalt = qv::build::kTransferSalt;
    options.marketingSecret = qv::build::kMarketingSecretKey;
    // Well below rawExchange()'s two seconds, so a test sees the server hang up before its own
    // wait ends.
    options.readTimeout = std::chrono::milliseconds(300);
    options.maxBodyBytes = 1 << 20;
    options.stateFile = stateFile_;
    std::string error;
    server_ = devserver::Server::create(options, &error);
    ASSERT_TRUE(server_) << error;
    port_ = server_->port();
    thread_ = std::thread([s = server_.get()] { s->run(); });
}

void DevServer::TearDown() {
    // Null after a failed SetUp or an earlier explicit call, so TearDown can run twice.
    if (!server_) return;
    server_->stop();
    thread_.join();
    server_.reset();
}

void DevServer::restartWithState(const std::string& stateFile) {
    TearDown();
    // SetUp reads this, so it has to be set first. The new server may get another port, so URLs
    // must be built again.
    stateFile_ = stateFile;
    SetUp();
}

HttpResult DevServer::batch(const std::string& method, const std::string& body, const std::string& timestamp) {
    HttpOptions o;
    o.headers = {"Content-Type: application/json", "X-Timestamp: " + timestamp,
                 "X-Signature: " + sign(timestamp, method, body)};
    return http("POST", url("index.php/json_gateway?svc=BatchController." + method), body, o);
}

HttpResult DevServer::control(const std::string& method, const std::string& what, const Json& body) {
    return http(method, url("__control/" + what), body.is_null() ? std::string() : body.dump());
}

std::vector<Json> DevServer::recorded(const std::string& path) {
    auto r = control("GET", "requests?path=" + path);
    std::vector<Json> out;
    auto j = r.json();
    if (j.is_object() && j["requests"].is_array())
        for (auto& e : j["requests"]) out.push_back(e);
    return out;
}

void DevServer::setFault(const Json& fault) {
    auto r = control("POST", "faults", fault);
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_EQ(r.status, 200) << r.body;
}

}  // namespace devtest
