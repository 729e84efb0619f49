// The uplink's web socket over Boost.Beast, the one translation unit that includes Beast (it
// is slow to compile). Network work runs on the socket's own worker thread; every event is
// handed to the main loop, where the facade's ready state changes and its events run.
#include <utility>  // before Asio: g++ 12 in C++20 mode needs it for Asio's coroutine support check
// Asio reads this while its headers are processed, so it has to stand above the first Boost
// include.
#define BOOST_ASIO_DISABLE_CO_AWAIT 1

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <thread>

#include "platform/Log.h"
#include "services/XKUplinkClient.h"

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class BeastWebSocket;

// Everything the worker thread touches; the facade owns it and joins the worker before freeing it.
struct Worker {
    // Declared first because the resolver and the stream are built on it; members are destroyed in
    // reverse order, so it also outlives them.
    asio::io_context ioc;
    tcp::resolver resolver{ioc};
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer buffer;
    // Frames waiting to go out; the front one is being sent while writing is true.
    std::deque<std::vector<std::uint8_t>> outbox;
    bool writing = false;
    // The worker's own view of the connection. The facade keeps state_ for the main loop, so
    // neither thread reads the other's flag.
    bool open = false;
    bool closing = false;
    std::string host, port, target;
    std::shared_ptr<platform::MainLoop> loop;
    std::weak_ptr<BeastWebSocket> facade;
    std::thread thread;

    template <class F>
    void toMain(F&& f);
    void start();
    void fail(const beast::error_code& ec, const char* what);
    void read();
    void write();
};

// The main loop's side of the socket. It passes work over with asio::post and gets events back
// through toMain(), so the two threads share no changing state directly.
class BeastWebSocket final : public XKWebSocket, public std::enable_shared_from_this<BeastWebSocket> {
public:
    explicit BeastWebSocket(std::string url) : url_(std::move(url)) {}
    ~BeastWebSocket() override {
        if (worker_) {
            // stop() makes run() return even with operations pending, and the join ensures that no
            // handler still uses the Worker when it is freed.
            worker_->ioc.stop();
            if (worker_->thread.joinable()) worker_->thread.join();
        }
    }
    ReadyState readyState() const override { return state_; }

    void open() override {
        // Opens once only: a second call finds worker_ set and returns, so a reconnect needs a new
        // socket.
        if (worker_) return;
        // "ws://host:port/path": the client built it, so the parts are where it put them.
        std::string rest = url_.substr(url_.find("://") + 3);
        const auto slash = rest.find('/');
        const std::string target = slash == std::string::npos ? "/" : rest.substr(slash);
        rest = rest.substr(0, slash);
        // Searches from the end because an IPv6 host has colons of its own. "[::1]:8080" splits
        // into "[::1]" and "8080", and the brackets then come off, as the resolver wants the plain
        // address.
        const auto colon = rest.rfind(':');
        worker_ = std::make_unique<Worker>();
        worker_->host = rest.substr(0, colon);
        if (!worker_->host.empty() && worker_->host.front() == '[') worker_->host = worker_->host.substr(1, worker_->host.size() - 2);
        worker_->port = colon == std::string::npos ? "80" : rest.substr(colon + 1);
        worker_->target = target;
        worker_->loop = platform::MainLoop::mainShared();
        worker_->facade = weak_from_this();
        state_ = Connecting;
        Worker* w = worker_.get();
        // Queues the name look-up before the thread starts; run() returns at once when it finds no
        // work.
        w->start();
        w->thread = std::thread([w] { w->ioc.run(); });
    }

    // After this the worker reports nothing more, so state_ can stay at Closing. The client
    // therefore drops its socket before it calls close(), as connect() would otherwise go on
    // waiting for it.
    void close() override {
        if (state_ == Closed || state_ == Closing) return;
        state_ = Closing;
        if (!worker_) {
            state_ = Closed;
            return;
        }
        Worker* w = worker_.get();
        asio::post(w->ioc, [w] {
            w->closing = true;
            // Without a finished handshake there is no web socket session to close, so the TCP
            // socket and the look-up are cut off instead. closing is already set, which keeps the
            // resulting errors from being reported.
            if (!w->open) {
                beast::error_code ignored;
                beast::get_lowest_layer(w->ws).socket().close(ignored);
                w->resolver.cancel();
                return;
            }
            beast::get_lowest_layer(w->ws).expires_after(std::chrono::seconds(2));
            w->ws.async_close(websocket::close_code::normal, [w](beast::error_code) {
                beast::error_code ignored;
                beast::get_lowest_layer(w->ws).socket().close(ignored);
            });
        });
    }

    void send(std::vector<std::uint8_t> data) override {
        if (!worker_ || state_ != Open) return;
        Worker* w = worker_.get();
        asio::post(w->ioc, [w, data = std::move(data)]() mutable {
            // Checked again on the worker, since the connection may have ended between the post
            // and this handler.
            if (!w->open || w->closing) return;
            w->outbox.push_back(std::move(data));
            if (!w->writing) w->write();
        });
    }

    // Only a connecting socket can open: when close() came first, the late event is dropped.
    void deliverOpened() {
        if (state_ != Connecting) return;
        state_ = Open;
        if (events.opened) events.opened();
    }
    void deliverMessage(std::vector<std::uint8_t> data, bool binary) {
        if (state_ != Open) return;
        if (events.message) events.message(std::move(data), binary);
    }
    // Failure and close both end in Closed and both check for it, so a read and a write that fail
    // together give one event.
    void deliverFailed(const platform::Error& e) {
        if (state_ == Closed) return;
        state_ = Closed;
        if (events.failed) events.failed(e);
    }
    void deliverClosed(int code, const std::string& reason) {
        if (state_ == Closed) return;
        state_ = Closed;
        if (events.closed) events.closed(code, reason);
    }

private:
    std::string url_;
    ReadyState state_ = Closed;
    std::unique_ptr<Worker> worker_;
};

// The weak pointer is locked on the main loop only, so the worker never holds the last reference
// and never has to join itself. The lock also keeps the socket alive while its handler makes the
// client drop it.
template <class F>
void Worker::toMain(F&& f) {
    std::weak_ptr<BeastWebSocket> weak = facade;
    loop->post([weak, f = std::forward<F>(f)]() mutable {
        // A socket dropped since is gone here, and its events with it.
        if (auto s = weak.lock()) f(*s);
    });
}

// Puts the step in front of the message, as in "resolve: ..." or "connect: ...". Errors that
// follow our own close() are expected and stay silent.
void Worker::fail(const beast::error_code& ec, const char* what) {
    open = false;
    if (closing) return;
    const std::string text = std::string(what) + ": " + ec.message();
    const auto code = static_cast<std::int64_t>(ec.value());
    toMain([text, code](BeastWebSocket& s) { s.deliverFailed(platform::Error::withDescription("XKWebSocketErrorDomain", code, text)); });
}

// Runs look-up, TCP connect and handshake in turn, each started by the one before. A failing step
// reports itself and ends the chain.
void Worker::start() {
    resolver.async_resolve(host, port, [this](beast::error_code ec, tcp::resolver::results_type results) {
        if (ec) return fail(ec, "resolve");
        // Covers the TCP connect only. The client's 25 second timer spans all the steps and
        // normally ends a slow attempt first.
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
        beast::get_lowest_layer(ws).async_connect(results, [this](beast::error_code ec2, const tcp::endpoint& ep) {
            if (ec2) return fail(ec2, "connect");
            // The web socket layer has timeouts of its own from here on, so the TCP timer must be
            // off.
            beast::get_lowest_layer(ws).expires_never();
            ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            ws.read_message_max(XKWebSocket::kMaxFrameBytes);
            ws.binary(true);
            const std::string hostHeader = host + ":" + std::to_string(ep.port());
            ws.async_handshake(hostHeader, target, [this](beast::error_code ec3) {
                if (ec3) return fail(ec3, "handshake");
                open = true;
                // Posted before the first read, so it is queued ahead of any message;
                // deliverMessage() drops what arrives before the state is Open.
                toMain([](BeastWebSocket& s) { s.deliverOpened(); });
                read();
            });
        });
    });
}

void Worker::read() {
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
        if (ec) {
            // A closing frame from the server gives its code and reason to deliverClosed(). Other
            // errors, such as a message above kMaxFrameBytes, count as failures.
            if (ec == websocket::error::closed) {
                open = false;
                if (closing) return;
                const int code = static_cast<int>(ws.reason().code);
                const std::string reason(ws.reason().reason.c_str());
                toMain([code, reason](BeastWebSocket& s) { s.deliverClosed(code, reason); });
                return;
            }
            return fail(ec, "read");
        }
        const auto data = buffer.data();
        std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()),
                                        static_cast<const std::uint8_t*>(data.data()) + data.size());
        // async_read appends to the buffer, so it must be emptied after the copy or the next
        // message would begin with this one.
        buffer.consume(buffer.size());
        const bool binary = ws.got_binary();
        toMain([bytes = std::move(bytes), binary](BeastWebSocket& s) mutable { s.deliverMessage(std::move(bytes), binary); });
        read();
    });
}

// Beast allows one write at a time, so the next frame starts from this handler. The write uses the
// front entry's memory: adding to the back of a deque does not move it, and it is removed only
// once the write has ended.
void Worker::write() {
    writing = true;
    ws.binary(true);
    ws.async_write(asio::buffer(outbox.front()), [this](beast::error_code ec, std::size_t) {
        outbox.pop_front();
        writing = false;
        if (ec) return fail(ec, "write");
        if (!outbox.empty()) write();
    });
}
}  // namespace

// Must be a shared pointer, because open() uses weak_from_this(). Nothing touches the network
// until open(), which leaves the caller time to set the events.
std::shared_ptr<XKWebSocket> XKWebSocket::createDefault(const std::string& url) { return std::make_shared<BeastWebSocket>(url); }
