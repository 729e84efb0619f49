// The only translation unit that includes Beast: it is slow to compile.
#include <utility>

#include "Server.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <optional>
#include <sstream>
#include <vector>

#include "Service.h"
#include "Util.h"

namespace devserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The two session classes are named ahead of Impl because its lists hold weak pointers to them,
// while the sessions in turn keep a reference to Impl.
class HttpSession;
class UplinkSession;

// These fields carry no lock: the handlers run on the one thread inside run(), and stop() posts
// its work there instead of touching them from the caller's thread.
struct Server::Impl {
    ServerOptions options;
    // The hint 1 tells Asio that a single thread runs the context. Acceptor and timer are built on
    // it, so it is declared before them and destroyed after them.
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    // While the process is out of descriptors, accepting waits on this before it tries again.
    asio::steady_timer acceptPause{ioc};
    // Zero means the last accept was not short of descriptors; accept() also reads it to print its
    // message once per shortage.
    std::chrono::milliseconds acceptBackoff{0};
    std::unique_ptr<Service> service;
    // Weak, so the list does not keep a session alive: a session lives through the shared pointer
    // in its pending handlers. Entries that have closed are dropped by liveUplinks().
    std::vector<std::weak_ptr<UplinkSession>> uplinks;
    std::vector<std::weak_ptr<HttpSession>> held;  // requests a stall or hold_reply fault keeps waiting
    std::optional<asio::signal_set> signals;

    void accept();
    std::vector<std::shared_ptr<UplinkSession>> liveUplinks();
    int releaseHeld();
};

// One web socket, from the handshake to its close. A read is pending while it is open, and beside
// it at most one write, which is what Beast allows on a stream. It counts as open from the
// accepted handshake until an error or close().
class UplinkSession : public std::enable_shared_from_this<UplinkSession> {
public:
    UplinkSession(tcp::socket&& socket, Server::Impl& server) : ws_(std::move(socket)), server_(server) {}

    void run(http::request<http::string_body> request) {
        // The web socket stream brings its own timeouts, set on the next line; the TCP stream's
        // deadline from the HTTP phase must be off, or it would cut the connection.
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // 1 << 20 is 1,048,576 bytes. A longer message fails the read, and onRead then ends the
        // session.
        ws_.read_message_max(1 << 20);
        ws_.async_accept(request, beast::bind_front_handler(&UplinkSession::onAccept, shared_from_this()));
    }

    bool isOpen() const { return open_ && !closing_; }
    bool isSubscribed() const { return isOpen() && peer_.subscribed; }

    void send(UplinkFrame frame) {
        // Nothing may be written once the closing handshake has begun.
        if (!isOpen()) return;
        // The front of the queue is the frame being written. With three sends in a row the first
        // makes the size 1 and starts writing; the other two just wait, and onWrite takes them up
        // in order.
        queue_.push_back(std::move(frame));
        if (queue_.size() == 1) doWrite();
    }

    void close() {
        // Frames already queued still go out: with a queue that is not empty, onWrite starts the
        // closing handshake after the last one. A second call does nothing.
        if (!open_ || closing_) return;
        closing_ = true;
        if (queue_.empty()) doClose();
    }

private:
    void onAccept(beast::error_code ec) {
        // After a failed handshake nothing further is scheduled, so the last shared pointer goes
        // with this handler and the session is freed. It has not yet been listed in uplinks.
        if (ec) return;
        open_ = true;
        server_.uplinks.push_back(weak_from_this());
        doRead();
    }

    void doRead() { ws_.async_read(buffer_, beast::bind_front_handler(&UplinkSession::onRead, shared_from_this())); }

    void onRead(beast::error_code ec, std::size_t) {
        // The client's own close arrives here as an error too. No new read is started, so the
        // session is freed once its other handlers have finished.
        if (ec) {
            open_ = false;
            return;
        }
        std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        // The answers are queued before the next read starts, so they go out in the order of the
        // messages that caused them.
        for (auto& frame : server_.service->onUplinkMessage(peer_, text)) send(std::move(frame));
        doRead();
    }

    void doWrite() {
        // Text or binary is a setting of the stream, so it is set anew for each frame. The write
        // reads straight from the front element, which stays in place when send() appends, as a
        // deque's push_back does not move its elements.
        ws_.binary(queue_.front().binary);
        ws_.async_write(asio::buffer(queue_.front().data),
                        beast::bind_front_handler(&UplinkSession::onWrite, shared_from_this()));
    }

    void onWrite(beast::error_code ec, std::size_t) {
        if (ec) {
            open_ = false;
            queue_.clear();
            return;
        }
        // The frame is removed only now, because its bytes had to stay valid until the write
        // completed.
        queue_.pop_front();
        if (!queue_.empty())
            doWrite();
        else if (closing_)
            doClose();
    }

    void doClose() {
        // open_ stays true until the handshake ends, but closing_ already makes isOpen() false, so
        // send() adds nothing meanwhile.
        ws_.async_close(websocket::close_code::going_away,
                        [self = shared_from_this()](beast::error_code) { self->open_ = false; });
    }

    websocket::stream<beast::tcp_stream> ws_;
    Server::Impl& server_;
    beast::flat_buffer buffer_;
    std::deque<UplinkFrame> queue_;
    UplinkPeer peer_;
    bool open_ = false;
    bool closing_ = false;
};

// One HTTP connection, which repeats doRead, onHeader, readBody, onRead, answer and send for as
// long as it is kept alive. Each step starts the next from its completion handler. A hold or a
// delay pauses the cycle; an upgrade, a drop or an error ends it.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Server::Impl& server)
        : stream_(std::move(socket)), server_(server), timer_(stream_.get_executor()) {}

    void start() { doRead(); }

    bool isHolding() const { return held_.has_value(); }

    // Lets a held request go on: a stalled one is handled now, a held reply is sent.
    void release() {
        // The request is moved out and held_ emptied before the cancel, since an empty held_ is
        // how the watch handler knows that it was released and not cut off. A second release finds
        // nothing and returns.
        if (!held_) return;
        Held held = std::move(*held_);
        held_.reset();
        // Ends the watch on the socket before anything else reads or writes it.
        beast::error_code ignored;
        stream_.socket().cancel(ignored);
        // The stall fault was used up when it was taken, so the request goes on without one, and
        // may still become an uplink.
        if (held.response)
            send(*held.response, false);
        else
            answer(std::move(held.request), std::move(held.message), std::nullopt);
    }

private:
    void doRead() {
        // A parser reads one message, so each request gets a new one. buffer_ is kept, as it may
        // already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        parser_->body_limit(server_.options.maxBodyBytes);
        // One deadline covers the wait for the request, its header and its body: readBody does not
        // renew it.
        stream_.expires_after(server_.options.readTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
    }

    // A client that asks to be told before it sends its body is told at once, as HTTP/1.1 wants;
    // otherwise it would wait for its own timeout first.
    void onHeader(beast::error_code ec, std::size_t) {
        // Header errors share onRead's handling, which decides between a reply and a plain close.
        if (ec) return onRead(ec, 0);
        const auto& header = parser_->get();
        // A request whose header already completes it has no body to ask for, so it gets no
        // interim reply.
        if (!parser_->is_done() && beast::iequals(header[http::field::expect], "100-continue")) {
            // Static, because the text must outlive the asynchronous write.
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(stream_, asio::buffer(kContinue),
                              [self = shared_from_this()](beast::error_code writeEc, std::size_t) {
                                  if (writeEc) return self->closeNow();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, std::size_t) {
        // Both limit errors belong to the same category as malformed input, so they are tested
        // before the general check below, which would answer them with 400.
        if (ec == http::error::body_limit) return sendError(413, "REQUEST_TOO_LARGE", "request body too large");
        if (ec == http::error::header_limit) return sendError(431, "BAD_REQUEST", "request header too large");
        // Any HTTP parser error gives this category; bad_method merely stands for it. A client
        // that left between requests (end_of_stream) or within one (partial_message) gets no
        // reply, nor does a timeout or socket error: those reach closeNow.
        if (ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return sendError(400, "BAD_REQUEST", "malformed request: " + ec.message());
        if (ec) return closeNow();

        auto message = parser_->release();
        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        auto q = request.target.find('?');
        // "/a?x=1" gives path "/a" and query "x=1". Without a question mark q is npos and the
        // substring is the whole target. The query stays encoded; target keeps the raw form, which
        // the device transfer splits itself.
        request.path = percentDecodePath(request.target.substr(0, q));
        request.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
        for (const auto& field : message) {
            std::string name(field.name_string());
            // Request::header compares names exactly against lower-case ones, so they are stored
            // that way.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        request.body = message.body();
        keepAlive_ = message.keep_alive();
        // Recorded before a fault is looked up, so a request that is then dropped or stalled still
        // shows in the list.
        server_.service->record(request);

        // Control requests take no fault. Otherwise a fault on "*" would also hit the calls that
        // clear faults or release what is held.
        auto fault = Service::isControl(request.path) ? std::nullopt : server_.service->takeFault(request);
        if (fault && (fault->kind == Fault::Kind::Stall || fault->kind == Fault::Kind::HoldReply)) {
            Held held;
            // With hold_reply the request takes effect now and just its answer waits; with a stall
            // nothing happens until the release.
            if (fault->kind == Fault::Kind::HoldReply) held.response = server_.service->handle(request);
            held.request = std::move(request);
            held.message = std::move(message);
            hold(std::move(held));
            return;
        }
        // The request is handled after the wait, not before it, so its effects and the times in
        // its reply are late too.
        if (fault && fault->kind == Fault::Kind::Delay) {
            timer_.expires_after(std::chrono::milliseconds(fault->delayMs));
            timer_.async_wait([self = shared_from_this(), request = std::move(request),
                               message = std::move(message)](beast::error_code waitEc) mutable {
                if (waitEc) return self->closeNow();
                self->answer(std::move(request), std::move(message), std::nullopt);
            });
            return;
        }
        answer(std::move(request), std::move(message), fault);
    }

    void answer(Request request, http::request<http::string_body> message, std::optional<Fault> fault) {
        // Closed before the service sees the request, so a dropped order changes nothing.
        if (fault && fault->kind == Fault::Kind::Drop) return closeNow();
        // The socket moves into the new session, and this one ends as it has no handler left. With
        // a fault set the path is answered over plain HTTP instead, so that the fault can be
        // applied to a reply.
        if (!fault && request.path == Service::kUplinkPath && websocket::is_upgrade(message)) {
            auto uplink = std::make_shared<UplinkSession>(stream_.release_socket(), server_);
            uplink->run(std::move(message));
            return;
        }
        Response response = server_.service->handle(request);
        // The fault alters the finished reply, so the request has had its effect by now.
        // CloseMidBody passes through unchanged and is carried out by send().
        if (fault) response = server_.service->applyFault(std::move(response), *fault);
        send(response, fault && fault->kind == Fault::Kind::CloseMidBody);
    }

    void sendError(int status, const std::string& code, const std::string& reason) {
        // After input that could not be read to its end, the start of the next request is unknown,
        // so the connection is not reused.
        keepAlive_ = false;
        send(server_.service->errorReply(status, code, reason), false);
    }

    void send(const Response& response, bool closeMidBody) {
        // Shared with the completion handler, since the asynchronous write reads it until it is
        // done.
        auto res = std::make_shared<http::response<http::string_body>>();
        res->result(static_cast<unsigned>(response.status));
        res->version(11);
        res->set(http::field::server, "devserver");
        res->set(http::field::content_type, response.contentType);
        for (const auto& [name, value] : response.headers) res->set(name, value);
        res->keep_alive(keepAlive_ && !closeMidBody);
        res->body() = response.body;
        res->prepare_payload();
        // Replaces the read deadline, or the unlimited wait that hold() set.
        stream_.expires_after(std::chrono::seconds(30));
        if (closeMidBody) {
            // The full length is announced, then half the body goes out and the connection closes.
            std::ostringstream head;
            head << res->base();
            // A body of 7 bytes is announced as 7 and 3 are sent. The string is shared with the
            // handler to outlive the write.
            auto raw = std::make_shared<std::string>(head.str() + response.body.substr(0, response.body.size() / 2));
            asio::async_write(stream_, asio::buffer(*raw),
                              [self = shared_from_this(), raw](beast::error_code, std::size_t) { self->closeNow(); });
            return;
        }
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (ec) return self->closeNow();
            // True when the reply said the connection will close; otherwise the cycle starts again
            // with the next request.
            if (res->need_eof()) return self->lingerClose();
            self->doRead();
        });
    }

    // Closes after a final reply without resetting the connection: the client may still be
    // sending a body we refused, and a reset would lose our reply on its side.
    void lingerClose() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Two seconds for the whole drain: drainSome does not renew the deadline, so a client that
        // keeps sending is cut off as well.
        stream_.expires_after(std::chrono::seconds(2));
        drain_.resize(64 * 1024);
        drainSome();
    }

    void drainSome() {
        stream_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->closeNow();
            self->drainSome();
        });
    }

    void closeNow() {
        // Errors are ignored because the client or a timeout may have closed the socket already.
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    static std::string percentDecodePath(const std::string& path);

    // The parsed message is kept beside the request because answer() needs it to recognise and
    // accept a web socket upgrade.
    struct Held {
        Request request;
        http::request<http::string_body> message;
        std::optional<Response> response;  // hold_reply: handled already
    };

    void hold(Held held) {
        held_ = std::move(held);
        // A hold lasts until a release or the client's leaving, so no deadline may run.
        stream_.expires_never();
        // Sessions that ended while held are cleared out here, so the list does not grow with
        // them.
        std::erase_if(server_.held, [](const auto& weak) { return weak.expired(); });
        server_.held.push_back(weak_from_this());
        watch();
    }

    // While a request is held, the socket is read only to see the client go: its connection
    // closing drops the held request. Bytes that arrive meanwhile are kept for the next request.
    void watch() {
        stream_.socket().async_read_some(asio::buffer(watchBytes_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            // Done before either check, so bytes that arrive together with a release are not lost:
            // the next doRead parses buffer_ first.
            if (n > 0) self->buffer_.commit(asio::buffer_copy(self->buffer_.prepare(n), asio::buffer(self->watchBytes_.data(), n)));
            if (!self->held_) return;  // released: the cancelled watch ends here
            if (ec) {
                self->held_.reset();
                return self->closeNow();
            }
            self->watch();
        });
    }

    beast::tcp_stream stream_;
    Server::Impl& server_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool keepAlive_ = true;
    std::vector<char> drain_;
    std::optional<Held> held_;
    std::array<char, 4096> watchBytes_{};
};

std::string HttpSession::percentDecodePath(const std::string& path) { return percentDecode(path); }

void Server::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        // Once stop() has closed the acceptor, the chain of accepts ends here.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        // Out of descriptors, the pending connection stays queued and every retry fails at once:
        // wait (10 ms, doubling to 200 ms) for a closing connection to free one instead of spinning.
        if (ec == asio::error::no_descriptors || ec.value() == ENFILE) {
            if (acceptBackoff.count() == 0)
                std::fprintf(stderr, "devserver: out of file descriptors (%s); accepting again once one frees\n", ec.message().c_str());
            // From zero the clamp gives 10 ms, then 20, 40, 80, 160 and 200, where it stays
            // because 400 is cut back.
            acceptBackoff = std::clamp(acceptBackoff * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(200));
            acceptPause.expires_after(acceptBackoff);
            acceptPause.async_wait([this](beast::error_code waitEc) {
                if (!waitEc) accept();
            });
            return;
        }
        acceptBackoff = std::chrono::milliseconds(0);
        // Any other error costs just this one connection; accepting goes on either way.
        if (!ec) std::make_shared<HttpSession>(std::move(socket), *this)->start();
        accept();
    });
}

// Drops closed sessions from the list as it collects. The shared pointers it returns keep each
// session alive while the caller works through them.
std::vector<std::shared_ptr<UplinkSession>> Server::Impl::liveUplinks() {
    std::vector<std::shared_ptr<UplinkSession>> live;
    std::vector<std::weak_ptr<UplinkSession>> kept;
    for (auto& weak : uplinks) {
        if (auto s = weak.lock(); s && s->isOpen()) {
            live.push_back(s);
            kept.push_back(weak);
        }
    }
    uplinks = std::move(kept);
    return live;
}

// Counts the sessions still waiting: one whose client has left is no longer holding and is
// skipped. The list can be emptied at once, as each session in it is either released below or
// gone.
int Server::Impl::releaseHeld() {
    std::vector<std::shared_ptr<HttpSession>> live;
    for (auto& weak : held)
        if (auto s = weak.lock(); s && s->isHolding()) live.push_back(s);
    held.clear();
    // After the control request that asked: its handler is still running.
    for (auto& s : live) asio::post(ioc, [s] { s->release(); });
    return static_cast<int>(live.size());
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() = default;

// Each step that can fail comes before the first accept and returns nullptr with its message; what
// was built so far is freed with impl.
std::unique_ptr<Server> Server::create(const ServerOptions& options, std::string* error) {
    auto fixtures = Fixtures::load(options.fixturesDir, error, options.generatedDir);
    if (!fixtures) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->service = std::make_unique<Service>(std::move(*fixtures), options.batchSecret, options.transferSalt);
    impl->service->setMarketingSecret(options.marketingSecret);
    if (!options.stateFile.empty() && !impl->service->useStateFile(options.stateFile, error)) return nullptr;

    beast::error_code ec;
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(options.port));
    impl->acceptor.open(endpoint.protocol(), ec);
    // Set before the bind, where it takes effect: a restarted server can then bind a port on which
    // old connections still linger.
    if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + ec.message();
        return nullptr;
    }
    auto* raw = impl.get();
    // Read back from the socket, because port 0 lets the system choose one.
    raw->service->setPort(raw->acceptor.local_endpoint().port());
    ServiceHooks hooks;
    // The hooks capture a plain pointer: Impl owns the service that keeps them, so it outlives
    // them. The result counts the subscribed sessions the frame was handed to, not confirmed
    // deliveries.
    hooks.pushToUplink = [raw](const UplinkFrame& frame) {
        int n = 0;
        for (auto& s : raw->liveUplinks())
            if (s->isSubscribed()) {
                s->send(frame);
                ++n;
            }
        return n;
    };
    hooks.closeUplinks = [raw] {
        // Collected first, since close() makes a session count as no longer open.
        auto live = raw->liveUplinks();
        for (auto& s : live) s->close();
        return static_cast<int>(live.size());
    };
    hooks.releaseHeld = [raw] { return raw->releaseHeld(); };
    hooks.heldCount = [raw] {
        int n = 0;
        for (auto& weak : raw->held)
            if (auto s = weak.lock(); s && s->isHolding()) ++n;
        return n;
    };
    hooks.uplinkCounts = [raw] {
        auto live = raw->liveUplinks();
        int subscribed = 0;
        for (auto& s : live) subscribed += s->isSubscribed() ? 1 : 0;
        return std::pair<int, int>{static_cast<int>(live.size()), subscribed};
    };
    raw->service->setHooks(std::move(hooks));
    // This only queues the first accept; connections are served once run() is called.
    raw->accept();
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

int Server::port() const { return impl_->service->port(); }

void Server::stopOnSignals() {
    impl_->signals.emplace(impl_->ioc, SIGINT, SIGTERM);
    // Captures this, so the Server has to outlive the wait.
    impl_->signals->async_wait([this](beast::error_code ec, int) {
        if (!ec) stop();
    });
}

void Server::run() { impl_->ioc.run(); }

void Server::stop() {
    // Posted so that the I/O thread itself closes the acceptor. If run() has not begun, the post
    // waits and ends it as soon as it starts. Connections still open are not finished: the context
    // stops without waiting for them.
    asio::post(impl_->ioc, [impl = impl_.get()] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->acceptPause.cancel();
        if (impl->signals) impl->signals->cancel(ignored);
        impl->ioc.stop();
    });
}

}  // namespace devserver
