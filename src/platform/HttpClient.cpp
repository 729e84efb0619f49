/*
 * Runs HTTP transfers on worker threads, each driving its own curl multi handle. send() checks a
 * request, arms its timers on the caller's loop and queues it; a worker takes it from the queue,
 * start() sets up the curl handle, the callbacks collect headers and body, and finish() posts the
 * outcome to the loop, where deliver() calls the completion. Cancelling, a timer and a finished
 * transfer compete for one atomic claim, and only the winner may use the completion. The queue,
 * the stop flag and the list of multi handles are shared under the State mutex.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/StringUtils.h"

namespace platform {

namespace {

// The sizes are compared first because std::equal gets no end for b and would read past a shorter
// one. The casts matter too: tolower is undefined for negative char values.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Accepts printable ASCII without spaces or separators, as method and header names need:
// "Content-Type" passes, while "X Y", "X:" and an empty name fail.
bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c <= 32 || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

// A line break inside a value would start another header line, and a NUL would cut the value short
// when it is passed to curl as a C string.
bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != std::string_view::npos; }

// A curlCode of 0 is left out of the user info, so an error found before or after a successful
// transfer carries no curl code.
Error makeError(HttpErrorCode code, std::string description, const std::string& url, long curlCode = 0) {
    Dictionary info;
    info.set(Error::kLocalizedDescriptionKey, std::move(description));
    info.set("url", url);
    if (curlCode) info.set("curlCode", static_cast<std::int64_t>(curlCode));
    return Error(kHttpErrorDomain, static_cast<std::int64_t>(code), std::move(info));
}

// Runs curl's global set-up once per process, however many clients are built; call_once makes a
// second thread wait until the first has finished it.
void ensureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the OpenSSL verify callback needs, owned by the SSL_CTX of the connection (which may
// outlive the transfer in the connection cache).
struct TlsHook {
    TlsVerifier verifier;
    std::string host;
    std::string extraPem;
};

// OpenSSL calls this when an SSL_CTX is freed, also for contexts that never had a hook; ptr is
// null then and the delete does nothing.
void freeTlsHook(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<TlsHook*>(ptr); }

// The index is reserved once per process and shared by all contexts; the static's initialisation
// is thread-safe, so workers may arrive here together.
int tlsHookIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeTlsHook);
    return index;
}

// Encodes in two passes: the first call only returns the length, the second writes. i2d_X509 moves
// the pointer it is given past the output, hence the separate p. A certificate that cannot be
// encoded gives empty bytes.
Bytes derOf(X509* cert) {
    Bytes out;
    int len = i2d_X509(cert, nullptr);
    if (len <= 0) return out;
    out.resize(static_cast<std::size_t>(len));
    unsigned char* p = out.data();
    i2d_X509(cert, &p);
    return out;
}

// Replaces OpenSSL's own chain check, so it has to run X509_verify_cert itself before asking the
// hook. The hook can only narrow the result: its refusal returns 0, but its consent returns what
// the default check said.
int verifyChain(X509_STORE_CTX* storeCtx, void* arg) {
    auto* hook = static_cast<TlsHook*>(arg);
    const int trusted = X509_verify_cert(storeCtx);
    if (!hook || !hook->verifier) return trusted;
    TlsPeerChain chain;
    chain.host = hook->host;
    chain.systemTrusted = trusted == 1;
    // After a successful check this is the chain that was built, up to the root; otherwise only
    // the certificates as the server sent them are to be had.
    STACK_OF(X509)* certs = trusted == 1 ? X509_STORE_CTX_get0_chain(storeCtx) : X509_STORE_CTX_get0_untrusted(storeCtx);
    if (certs) {
        for (int i = 0; i < sk_X509_num(certs); ++i) chain.certificates.push_back(derOf(sk_X509_value(certs, i)));
    } else if (X509* leaf = X509_STORE_CTX_get0_cert(storeCtx)) {
        chain.certificates.push_back(derOf(leaf));
    }
    bool accepted = false;
    // The callers are C code, which an exception must not cross, so a hook that throws counts as a
    // refusal.
    try {
        accepted = hook->verifier(chain);
    } catch (...) {
        accepted = false;
    }
    if (!accepted) {
        X509_STORE_CTX_set_error(storeCtx, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    return trusted;
}

// Curl calls this for a new TLS context before the handshake. The hook is copied because the
// context can stay in the connection cache after the task that owns userData is gone; the
// unique_ptr frees the copy on each path that does not hand it to the context.
CURLcode onSslContext(CURL*, void* sslCtx, void* userData) {
    auto* ctx = static_cast<SSL_CTX*>(sslCtx);
    std::unique_ptr<TlsHook> hook(new TlsHook(*static_cast<const TlsHook*>(userData)));
    if (!hook->extraPem.empty()) {
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        BIO* bio = BIO_new_mem_buf(hook->extraPem.data(), static_cast<int>(hook->extraPem.size()));
        if (!bio) return CURLE_SSL_CERTPROBLEM;
        while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            // The store takes its own reference, so the one from reading is released right after.
            // The loop ends at the first read that yields no certificate.
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
        ERR_clear_error();  // the end of the PEM text leaves an error behind
        BIO_free(bio);
    }
    if (hook->verifier) {
        TlsHook* raw = hook.get();
        if (!SSL_CTX_set_ex_data(ctx, tlsHookIndex(), raw)) return CURLE_SSL_CERTPROBLEM;
        // Ownership passes only after SSL_CTX_set_ex_data succeeded; releasing earlier would leak
        // the hook on failure, and not releasing would free it twice.
        hook.release();  // freed with the SSL_CTX
        SSL_CTX_set_cert_verify_callback(ctx, verifyChain, raw);
    }
    return CURLE_OK;
}

}  // namespace

// The result points into headers, so it is valid only while this response exists and its headers
// stay unchanged.
const std::string* HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return &v;
    return nullptr;
}

// --- one transfer ----------------------------------------------------------------------------

struct HttpTask::Impl {
    HttpRequest request;
    HttpCompletion completion;  // owned by whoever claims the task
    std::weak_ptr<MainLoop> loop;
    std::shared_ptr<Clock> clock;
    // Weak, because the client's queue holds its tasks strongly and a strong pointer back would
    // form a cycle.
    std::weak_ptr<HttpClient::State> client;

    std::atomic<bool> claimed{false};  // the completion ran or the task was cancelled
    std::atomic<bool> abort{false};    // the worker should drop the transfer
    // Written by the worker as data arrives and read by the stall timer on the loop thread, hence
    // atomic.
    std::atomic<double> lastActivity{0};

    // Guards the two timer handles, which send(), a cancel on another thread and the re-arming
    // stall check may touch at the same time.
    std::mutex timerMutex;
    TimerHandle totalTimer, stallTimer;

    // Worker side only.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // Curl is given this member's address, so the task must outlive its easy handle; the worker's
    // active map holds it until finish() runs.
    TlsHook tlsHook;
    std::FILE* file = nullptr;
    std::filesystem::path partFile;
    HttpResponse response;
    std::size_t received = 0;
    std::optional<HttpErrorCode> failure;  // set by the callbacks

    // exchange() returns the old value, so exactly one caller sees false and gets true back, even
    // when several threads claim at once.
    bool claim() { return !claimed.exchange(true); }
    void cancelTimers() {
        std::lock_guard lock(timerMutex);
        totalTimer.cancel();
        stallTimer.cancel();
    }
    void wakeWorkers();
    // Loop thread: hands the result over unless the task was already finished.
    // Nothing is delivered once the client is gone: the completion is dropped.
    void deliver(HttpResult result);
    // Loop thread: a timer ran out.
    void fail(HttpErrorCode code, const std::string& description) {
        if (claimed.load()) return;
        // Raising the flag and waking the workers stops the transfer soon. Should a worker still
        // post a result meanwhile, it runs later on this same loop and finds the task already
        // claimed by deliver().
        abort = true;
        wakeWorkers();
        deliver(HttpResult{std::nullopt, makeError(code, description, request.url)});
    }
};

// Does nothing on an empty handle or a task already claimed, so repeated cancels are harmless. The
// claim comes first: after it no other thread touches the completion, which can then be moved out
// without a lock.
void HttpTask::cancel() {
    if (!impl_ || !impl_->claim()) return;
    impl_->cancelTimers();
    impl_->abort = true;
    impl_->wakeWorkers();
    auto fn = std::move(impl_->completion);  // released here, by the claimer
    impl_->completion = nullptr;
}

bool HttpTask::isFinished() const { return !impl_ || impl_->claimed.load(); }

// --- the client and its workers --------------------------------------------------------------

struct HttpClient::State {
    Options options;
    // Guards queue, stopping and multis. The options need no lock, as they are only read once the
    // workers run.
    mutable std::mutex mutex;
    std::deque<std::shared_ptr<HttpTask::Impl>> queue;
    bool stopping = false;
    std::vector<CURLM*> multis;  // one per worker, fixed before the workers start; guarded by mutex
    std::vector<std::thread> threads;
    // Goes up in send() and down in finish(), so it covers queued and running tasks alike; a
    // request refused as invalid is not counted.
    std::atomic<std::size_t> pending{0};
    std::atomic<bool> closed{false};  // the client is being destroyed: deliver nothing more

    // Any thread (a cancel may race the destructor): the handles are released under the mutex.
    void wakeAll() {
        std::lock_guard lock(mutex);
        for (CURLM* m : multis) curl_multi_wakeup(m);
    }
    void runWorker(CURLM* multi);
    bool start(CURLM* multi, const std::shared_ptr<HttpTask::Impl>& t);
    void finish(CURLM* multi, const std::shared_ptr<HttpTask::Impl>& t, std::optional<CURLcode> code);
};

// A task does not know which worker runs it, so all are woken and each looks for raised abort
// flags among its own transfers.
void HttpTask::Impl::wakeWorkers() {
    if (auto c = client.lock()) c->wakeAll();
}

void HttpTask::Impl::deliver(HttpResult result) {
    if (!claim()) return;
    cancelTimers();
    // Moved out of the task so that the captures are freed when this call ends, even if a handle
    // keeps the task alive or the completion itself holds such a handle.
    auto fn = std::move(completion);
    completion = nullptr;
    auto c = client.lock();
    if (fn && c && !c->closed) fn(std::move(result));
}

namespace {

void onActivity(HttpTask::Impl* t) {
    if (t->clock) t->lastActivity = t->clock->now();
}

// Curl passes one header line at a time. Returning fewer bytes than were given makes it end the
// transfer, which is how an abort takes effect here and in onBody().
size_t onHeader(char* data, size_t size, size_t count, void* userData) {
    auto* t = static_cast<HttpTask::Impl*>(userData);
    const size_t len = size * count;
    onActivity(t);
    if (t->abort) return 0;
    std::string_view line(data, len);
    if (line.rfind("HTTP/", 0) == 0) {
        t->response.headers.clear();  // a new response (redirect, 100 Continue)
        return len;
    }
    // Splits at the first colon only, so a value may contain more of them. The blank line that
    // ends the headers has none and is skipped.
    auto colon = line.find(':');
    if (colon != std::string_view::npos) t->response.headers.emplace_back(std::string(trimWhitespace(line.substr(0, colon))), std::string(trimWhitespace(line.substr(colon + 1))));
    return len;
}

size_t onBody(char* data, size_t size, size_t count, void* userData) {
    auto* t = static_cast<HttpTask::Impl*>(userData);
    const size_t len = size * count;
    onActivity(t);
    if (t->abort) return 0;
    // Compares with the room left rather than adding up, which could overflow. With a limit of 100
    // and 90 received, 10 more bytes pass and 11 are refused; min() keeps the subtraction from
    // going below zero.
    if (len > t->request.maxResponseSize - std::min(t->received, t->request.maxResponseSize)) {
        t->failure = HttpErrorCode::TooLarge;
        return 0;
    }
    t->received += len;
    if (t->file) {
        if (std::fwrite(data, 1, len, t->file) != len) {
            t->failure = HttpErrorCode::FileWrite;
            return 0;
        }
    } else {
        t->response.body.append(data, len);
    }
    return len;
}

// Uses curl's own URL parser, so the host is read the way the transfer reads it, without port or
// path. A URL that does not parse gives an empty string.
std::string hostOf(const std::string& url) {
    std::string host;
    if (CURLU* u = curl_url()) {
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
            char* h = nullptr;
            if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) host = h;
            curl_free(h);
        }
        curl_url_cleanup(u);
    }
    return host;
}

// Ends a download: the body gets its final name by a rename, or the part file is removed. A failed
// rename sets failure, so callers must look at that field after this call. Without a download file
// it does nothing.
void closePartFile(HttpTask::Impl& t, bool keep) {
    if (t.file) {
        if (std::fclose(t.file) != 0) keep = false;
        t.file = nullptr;
    }
    if (t.partFile.empty()) return;
    std::error_code ec;
    if (keep) {
        std::filesystem::rename(t.partFile, t.request.downloadFile, ec);
        if (ec) {
            t.failure = HttpErrorCode::FileWrite;
            std::filesystem::remove(t.partFile, ec);
        }
    } else {
        std::filesystem::remove(t.partFile, ec);
    }
    t.partFile.clear();
}

}  // namespace

// Builds the easy handle and adds it to this worker's multi handle. On false the caller must still
// call finish(), which frees whatever was set up so far.
bool HttpClient::State::start(CURLM* multi, const std::shared_ptr<HttpTask::Impl>& t) {
    const HttpRequest& r = t->request;
    CURL* e = curl_easy_init();
    if (!e) return false;
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    // Keeps curl from using signals for its timeouts, which is not sound in a process with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    if (r.decodeContent) {
        // Our own Accept-Encoding header, when given, replaces the one this would add.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    } else {
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }

    if (r.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        // Another method such as PUT sends a body only when there is one; POST sets the fields
        // even when empty, because they are what makes it a POST.
        if (r.method == "POST" || !r.body.empty()) {
            // The explicit size lets the body contain NUL bytes. Curl does not copy POSTFIELDS, so
            // request.body must stay unchanged until the handle is cleaned up.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        }
    }

    bool hasExpect = false;
    for (const auto& [k, v] : r.headers) {
        hasExpect = hasExpect || equalsNoCase(k, "Expect");
        const std::string line = v.empty() ? k + ";" : k + ": " + v;  // "Name;" sends an empty value
        t->headerList = curl_slist_append(t->headerList, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    if (!hasExpect) t->headerList = curl_slist_append(t->headerList, "Expect:");
    // Curl keeps only the pointer, so the list is freed in finish() after the handle is gone.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    t->tlsHook.verifier = r.tlsVerifier ? r.tlsVerifier : options.tlsVerifier;
    t->tlsHook.extraPem = options.extraTrustedCertificatesPem;
    if (t->tlsHook.verifier || !t->tlsHook.extraPem.empty()) {
        t->tlsHook.host = hostOf(r.url);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t->tlsHook);
        // A verified connection or session of another hook must not stand in for this one.
        if (r.tlsVerifier) {
            curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        }
        // A resumed TLS session skips the certificate check, and the hook would not be asked; this
        // therefore holds for the client-wide hook too.
        curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }

    if (!r.downloadFile.empty()) {
        static std::atomic<unsigned> counter{0};
        // The number keeps two downloads to the same target apart, as in "a.bin.part0" and
        // "a.bin.part1". The part file lies beside its target, so the rename normally stays within
        // one file system.
        t->partFile = r.downloadFile;
        t->partFile += ".part" + std::to_string(counter++);
        t->file = std::fopen(t->partFile.c_str(), "wb");
        if (!t->file) {
            t->partFile.clear();
            t->failure = HttpErrorCode::FileWrite;
            return false;
        }
    }
    // Restarts the idle count, so time spent in the queue is not held against the running
    // transfer. While a task is still queued, that time does count towards its stall timeout.
    t->lastActivity = t->clock->now();
    return curl_multi_add_handle(multi, e) == CURLM_OK;
}

// Ends a transfer on the worker: with a curl result it hands the outcome to the loop, without
// one (aborted) it only cleans up.
void HttpClient::State::finish(CURLM* multi, const std::shared_ptr<HttpTask::Impl>& t, std::optional<CURLcode> code) {
    HttpResult result;
    if (code) {
        if (*code == CURLE_OK && !t->failure) {
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            t->response.status = status;
            char* effective = nullptr;
            curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
            // Copied here because the string belongs to the easy handle, which is cleaned up
            // below.
            t->response.url = effective ? effective : t->request.url;
            closePartFile(*t, true);
        } else {
            closePartFile(*t, false);
        }
        // Tested again because closePartFile() may have set failure after a transfer that curl
        // reported as good.
        if (t->failure || *code != CURLE_OK) {
            HttpErrorCode c = HttpErrorCode::Transport;
            std::string text = curl_easy_strerror(*code);
            // A failure noted by a callback goes before curl's code: a body over the limit reaches
            // this point only as a general write error, and the noted code tells the real cause.
            if (t->failure) {
                c = *t->failure;
                text = c == HttpErrorCode::TooLarge ? "the response passed its size limit" : "the response could not be written to its file";
            } else if (*code == CURLE_COULDNT_CONNECT || *code == CURLE_COULDNT_RESOLVE_HOST || *code == CURLE_COULDNT_RESOLVE_PROXY) {
                c = HttpErrorCode::CannotConnect;
            } else if (*code == CURLE_PEER_FAILED_VERIFICATION) {
                c = HttpErrorCode::TlsRefused;
            } else if (*code == CURLE_URL_MALFORMAT || *code == CURLE_UNSUPPORTED_PROTOCOL) {
                c = HttpErrorCode::InvalidRequest;
            }
            result.error = makeError(c, text, t->request.url, *code);
        } else {
            result.response = std::move(t->response);
        }
    } else {
        closePartFile(*t, false);
    }
    if (t->easy) {
        // The handle must leave the multi handle before it is cleaned up.
        curl_multi_remove_handle(multi, t->easy);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
    }
    curl_slist_free_all(t->headerList);
    t->headerList = nullptr;
    pending--;
    // The second test only saves a useless post; deliver() makes the binding claim on the loop
    // thread. If the loop itself is gone, the result is dropped.
    if (!code || t->claimed.load()) return;
    if (auto loop = t->loop.lock()) loop->post([t, r = std::move(result)]() mutable { t->deliver(std::move(r)); });
}

// Each round takes new tasks, drops aborted ones, lets curl work, collects finished transfers and
// then sleeps. Only this thread touches the multi handle, apart from curl_multi_wakeup, which
// other threads may call.
void HttpClient::State::runWorker(CURLM* multi) {
    std::map<CURL*, std::shared_ptr<HttpTask::Impl>> active;
    for (;;) {
        std::vector<std::shared_ptr<HttpTask::Impl>> fresh;
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            // Tasks just taken count against the limit as well: with a limit of 8 and 6 active, at
            // most 2 leave the queue. The rest stay there for any worker with room.
            while (active.size() + fresh.size() < options.maxTransfersPerWorker && !queue.empty()) {
                fresh.push_back(std::move(queue.front()));
                queue.pop_front();
            }
        }
        for (auto& t : fresh) {
            // Catches a task cancelled or timed out while it was queued, before a connection is
            // opened for it.
            if (t->abort) {
                finish(multi, t, std::nullopt);
            } else if (start(multi, t)) {
                active.emplace(t->easy, t);
            } else {
                // The write error only marks the transfer as failed; finish() reports the noted
                // failure. CURLE_FAILED_INIT ends up as a Transport error.
                finish(multi, t, t->failure ? CURLE_WRITE_ERROR : CURLE_FAILED_INIT);
            }
        }
        for (auto it = active.begin(); it != active.end();) {
            if (it->second->abort) {
                finish(multi, it->second, std::nullopt);
                it = active.erase(it);
            } else {
                ++it;
            }
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        bool freed = false;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = active.find(msg->easy_handle);
            if (it == active.end()) continue;
            // The copy keeps the task alive once its map entry is erased. The result is passed by
            // value, since curl's message is no longer valid after finish() removes the handle.
            auto t = it->second;
            active.erase(it);
            finish(multi, t, msg->data.result);
            freed = true;
        }
        // A freed slot may take a queued transfer at once.
        if (freed) {
            std::lock_guard lock(mutex);
            if (!queue.empty()) continue;
        }
        // Sleeps until there is socket activity, a wake-up or one second has passed. A wake-up
        // sent just before this call is remembered and ends it at once, so a task queued in
        // between does not wait.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // On shutdown the remaining transfers are only cleaned up, and their handles are detached
    // before the destructor frees the multi handle.
    for (auto& [_, t] : active) finish(multi, t, std::nullopt);
}

HttpClient::HttpClient(Options options) : state_(std::make_shared<State>()) {
    ensureCurlGlobal();
    state_->options = std::move(options);
    // Counts below one are raised to one, here and for the transfers per worker; otherwise nothing
    // would ever leave the queue.
    const int workers = std::max(1, state_->options.workers);
    state_->options.maxTransfersPerWorker = std::max<std::size_t>(1, state_->options.maxTransfersPerWorker);
    for (int i = 0; i < workers; ++i) state_->multis.push_back(curl_multi_init());
    // The raw pointer is enough because the destructor joins these threads before it lets go of
    // the state.
    for (CURLM* m : state_->multis) state_->threads.emplace_back([s = state_.get(), m] { s->runWorker(m); });
}

// The order matters: closed stops deliveries, stopping ends the workers, and the multi handles are
// freed only after the join. They are first swapped out under the mutex, so a late cancel finds an
// empty list instead of freed handles.
HttpClient::~HttpClient() {
    state_->closed = true;
    // Declared outside the lock so that queued tasks and their completions are destroyed after the
    // mutex is free; a captured object that cancels a task while being destroyed would need that
    // same mutex.
    std::deque<std::shared_ptr<HttpTask::Impl>> queued;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        queued.swap(state_->queue);
    }
    state_->wakeAll();
    for (auto& th : state_->threads) th.join();
    std::vector<CURLM*> multis;
    {
        std::lock_guard lock(state_->mutex);
        multis.swap(state_->multis);
    }
    for (CURLM* m : multis) curl_multi_cleanup(m);
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

std::size_t HttpClient::pendingCount() const { return state_->pending.load(); }

HttpTask HttpClient::send(HttpRequest request, HttpCompletion completion, std::shared_ptr<MainLoop> loop) {
    if (!loop) loop = MainLoop::mainShared();
    auto t = std::make_shared<HttpTask::Impl>();
    t->completion = std::move(completion);
    t->loop = loop;
    t->clock = loop->clock();
    t->client = state_;
    HttpTask task;
    task.impl_ = t;

    // Later checks overwrite earlier ones, so of several problems the last one found is reported.
    std::string problem;
    if (request.url.empty()) problem = "the request has no URL";
    if (!isToken(request.method)) problem = "the request method is not valid";
    for (const auto& [k, v] : request.headers)
        if (!isToken(k) || hasLineBreak(v)) problem = "the request header \"" + k + "\" is not valid";
    t->request = std::move(request);
    if (!problem.empty()) {
        auto error = makeError(HttpErrorCode::InvalidRequest, problem, t->request.url);
        // Posted rather than called, so the completion does not run inside send(). The lambda
        // holds the task strongly, as it is in no queue.
        loop->post([t, error] { t->deliver(HttpResult{std::nullopt, error}); });
        return task;
    }

    // The timers hold the task weakly, so a long timeout does not keep a finished task in memory.
    std::weak_ptr<HttpTask::Impl> weak = t;
    const double timeout = t->request.timeout;
    const double stall = t->request.stallTimeout;
    {
        std::lock_guard lock(t->timerMutex);
        if (timeout > 0)
            t->totalTimer = loop->after(timeout, [weak] {
                if (auto s = weak.lock()) s->fail(HttpErrorCode::TimedOut, "the request timed out");
            });
        if (stall > 0) {
            // Re-armed from the last received byte until a whole stall interval passes silently.
            auto check = std::make_shared<std::function<void()>>();
            // The check refers to itself weakly, since a strong reference would be a cycle that
            // never frees it; the timer callback waiting to run is what owns it.
            std::weak_ptr<MainLoop> weakLoop = loop;
            *check = [weak, weakLoop, stall, weakCheck = std::weak_ptr<std::function<void()>>(check)] {
                auto s = weak.lock();
                auto l = weakLoop.lock();
                auto c = weakCheck.lock();
                if (!s || !l || !c || s->claimed.load()) return;
                // With a stall of 30, a check at second 30 and the last byte at second 12, idle is
                // 18; the next check comes 12 seconds later, at 42, exactly 30 after that byte.
                const double idle = s->clock->now() - s->lastActivity.load();
                if (idle >= stall) {
                    s->fail(HttpErrorCode::Stalled, "no data arrived for " + std::to_string(static_cast<long>(stall)) + " seconds");
                    return;
                }
                std::lock_guard lock(s->timerMutex);
                s->stallTimer = l->after(stall - idle, [c] { (*c)(); });
            };
            t->lastActivity = t->clock->now();
            t->stallTimer = loop->after(stall, [check] { (*check)(); });
        }
    }
    // Raised before the task is queued: a worker could otherwise finish it first and take the
    // unsigned count below zero.
    state_->pending++;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) {
            state_->pending--;
            return task;
        }
        state_->queue.push_back(t);
    }
    // Called after the lock above is released, because wakeAll() takes the same mutex, which is
    // not recursive.
    state_->wakeAll();
    return task;
}

}  // namespace platform
