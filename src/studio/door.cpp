#include "studio/door.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/random.h>
#include <sys/resource.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "studio/signature.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Every request is held to these before anything else is looked at.
const std::size_t kLongestHead = 16 * 1024;
const std::size_t kMostFields = 100;
const std::size_t kLongestTarget = 4096;
// What one read takes off a connection: the head, or a piece of a body.
const std::size_t kReadPiece = 64 * 1024;

// After its answer, a connection's unread bytes are read and dropped for
// a while, so that closing it does not reset it before the answer is read.
const std::chrono::milliseconds kLinger{2000};
// Draining stops after 4 MiB of dropped bytes, even if the linger time has not run out.
const std::size_t kMostDropped = 4u << 20;

// A body this large is handed back to the system once it is done with.
const std::size_t kLargeBody = 1u << 20;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string MegabytesOf(std::size_t bytes) {
    // Rounds to the nearest megabyte by adding half a megabyte (1 << 19) before shifting by 20: 64
    // << 20 gives "64 MB", and 1.5 MB (1572864 + 524288 = 2097152) gives "2 MB".
    return std::to_string((bytes + (1u << 19)) >> 20) + " MB";
}

// Whether Beast's parser found the request malformed, rather than the
// connection failing.
bool IsHttpError(const beast::error_code& error) {
    // Any code in Beast's HTTP error category counts; bad_target only serves to reach that
    // category.
    return error.category() == http::make_error_code(http::error::bad_target).category();
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

bool IsUpload(const std::string& target) {
    return target == "/api/upload" || target == "/api/upload/font";
}

// A loopback address of this run's own: 127.x.y.z, never 127.0.0.1.
net::ip::address_v4 RandomLoopback() {
    unsigned char bytes[3] = {0, 0, 1};
    while ((bytes[0] == 0 && bytes[1] == 0) || bytes[2] == 0 || bytes[2] == 255) {
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
            return net::ip::address_v4::loopback();
    }
    return net::ip::address_v4({127, bytes[0], bytes[1], bytes[2]});
}

// Raises the soft limit on open descriptors to the hard limit, since every connection and acceptor
// holds one; a failure is ignored and the old limit stays.
void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

DoorAnswer Refusal(int status, const std::string& sentence) {
    return {status, "application/json", nlohmann::json{{"error", sentence}}.dump()};
}

bool IsPlainPath(const std::string& target) {
    if (target.empty() || target[0] != '/' || target.size() > kLongestTarget ||
        target.find_first_of("%?#\\") != std::string::npos)
        return false;
    // Walks the path segment by segment; `start <= size` lets the segment after a final slash be
    // checked too. "/" alone yields one empty segment at start 1, which is allowed, while "/a/"
    // and "/a//b" are refused for their empty segments.
    for (std::size_t start = 1; start <= target.size();) {
        const std::size_t end = std::min(target.find('/', start), target.size());
        const std::string part = target.substr(start, end - start);
        const bool last = end == target.size();
        if ((part.empty() && !(last && start == 1)) || part == "." || part == "..")
            return false;
        for (char c : part) {
            // Space, control bytes, DEL and every non-ASCII byte are refused, so a plain path is
            // printable ASCII only.
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                return false;
        }
        start = end + 1;
    }
    return true;
}

class Door::Impl {
public:
    // signatures_ is built from settings_.key, which works only because settings_ is declared
    // first and so is initialized first.
    explicit Impl(DoorSettings settings) : settings_(std::move(settings)), signatures_(settings_.key) {}

    ~Impl() {
        {
            // Setting shutdown_ and dropping queued jobs under the lock makes every waiting worker
            // return instead of taking another job, so the joins below end once any handler now
            // running returns.
            const std::lock_guard<std::mutex> lock(queueMutex_);
            shutdown_ = true;
            jobs_.clear();
        }
        queueReady_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        connections_.clear();
    }

    bool Listen(std::string& error);
    const std::string& host() const { return host_; }
    void Serve(const DoorHandler& handler);
    void Stop() { io_.stop(); }
    bool Busy() const { return busy_.load() > 0; }

private:
    class Connection;
    friend class Connection;

    struct Job {
        std::uint64_t id;
        DoorRequest request;
        bool head;  // a HEAD request: the answer's body is not sent
    };

    bool TryListen(const net::ip::address_v4& own, std::string& error);
    void Accept(tcp::acceptor& acceptor, bool ownAddress);
    bool MakeRoom();
    void Forget(std::uint64_t id);
    void Submit(Job job);
    void Work();

    DoorSettings settings_;
    SignatureCheck signatures_;
    // A concurrency hint of one: only the thread in Serve runs the context, so connections_,
    // budget_ and nextId_ need no lock.
    net::io_context io_{1};
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors_;  // the own address first
    std::string host_;
    std::map<std::uint64_t, std::shared_ptr<Connection>> connections_;
    std::uint64_t nextId_ = 1;
    // Changed only on the door thread: Admit adds a connection's reservation and ReleaseBody takes
    // it back.
    std::size_t budget_ = 0;  // body bytes reserved by connections now

    const DoorHandler* handler_ = nullptr;
    std::vector<std::thread> workers_;
    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::deque<Job> jobs_;
    bool shutdown_ = false;
    // Atomic because workers change it while Busy may be read from any thread.
    std::atomic<int> busy_{0};
};

// One connection, from its first byte to its close: one request, one
// answer. Everything here runs on the door's thread.
class Door::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& door, tcp::socket socket, std::uint64_t id, bool ownAddress)
        : door_(door), stream_(std::move(socket)), id_(id), ownAddress_(ownAddress), started_(Clock::now()),
          buffer_(kReadPiece) {}

    void Start() {
        head_.emplace();
        head_->header_limit(kLongestHead);
        // The body's limit depends on who sends it, which the head says.
        // (Beast 1.74 takes no limit, boost::none, for a limit below any.)
        head_->body_limit(std::numeric_limits<std::uint64_t>::max());
        ReadHead();
    }

    // Whether the connection may give way to a new one: everything but a
    // signed request being read or answered.
    bool evictable() const { return !trusted_ || answered_; }
    Clock::time_point started() const { return started_; }

    // Can run twice on one connection, once from MakeRoom and again from Finish when its aborted
    // operation completes. ReleaseBody zeroes reserved_, so the budget is given back only once.
    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
        ReleaseBody();
    }

    // The handler's answer, back from a worker.
    void Answer(DoorAnswer answer, bool head) { Send(std::move(answer), head); }

private:
    // ---- Reading the head: at most kLongestHead within headTimeout, and
    // no more than readTimeout between two pieces ----

    void ReadHead() {
        // The earlier of the head's overall deadline and the per-read one: with headTimeout 10 s
        // and readTimeout 5 s, a read begun 7 s in expires at 10 s, not 12 s.
        stream_.expires_at(std::min(started_ + door_.settings_.headTimeout, Clock::now() + door_.settings_.readTimeout));
        http::async_read_some(stream_, buffer_, *head_,
                              [self = shared_from_this()](beast::error_code error, std::size_t) {
                                  self->OnHead(error);
                              });
    }

    void OnHead(beast::error_code error) {
        // buffer_overflow comes from buffer_, which is capped at kReadPiece when constructed.
        if (error == http::error::header_limit || error == http::error::buffer_overflow)
            return Send(Refusal(431, "the request's head is too large"), false);
        if (error && IsHttpError(error))
            return Send(Refusal(400, "the request is malformed"), false);
        if (error)
            return Finish();  // closed, or too slow
        // One read may stop partway through the head, so reading goes on until the header is done.
        if (!head_->is_header_done())
            return ReadHead();
        const auto& request = head_->get();
        if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) > kMostFields)
            return Send(Refusal(431, "the request's head is too large"), false);
        if (request.target().size() > kLongestTarget)
            return Send(Refusal(414, "the address is too long"), false);
        if (ownAddress_)
            Admit();
        else
            Redirect();
    }

    // ---- Who may come in: decided from the head alone ----

    void Admit() {
        const auto& request = head_->get();
        const std::string method(request.method_string());
        target_ = std::string(request.target());
        // The checks run in order, and each refusal ends the request: method, Host, origin of a
        // POST, path form, then the signature for /api/. Only after these is anything about the
        // body considered.
        if (method != "GET" && method != "HEAD" && method != "POST")
            return Send(Refusal(405, "the studio takes GET and POST only"), false);
        // A page elsewhere that points a name of its own at this address
        // (DNS rebinding) sends its own name as the host.
        if (request.count(http::field::host) != 1 || request[http::field::host] != door_.host_)
            return Send(Refusal(403, "this studio answers at http://" + door_.host_ + "/ only"), false);
        if (method == "POST" && !FromThisPage())
            return Send(Refusal(403, "requests from other pages are refused"), false);
        if (!IsPlainPath(target_))
            return Send(Refusal(400, "the address is not a plain path, as /api/show"), false);
        const bool api = StartsWith(target_, "/api/");
        if (api && !Authenticate(method))
            return;
        const bool chunked = head_->chunked();
        // A Transfer-Encoding other than chunked (such as gzip alone) gives no way to find the
        // body's end, so it is refused.
        if (request.count(http::field::transfer_encoding) != 0 && !chunked)
            return Send(Refusal(400, "the request's length is malformed"), false);
        const std::uint64_t length = head_->content_length().value_or(0);
        if (!chunked && length == 0)
            return Dispatch("");
        // Only a POST under /api/ may carry a body; every other request with a length or chunks is
        // refused before any body byte is read.
        if (!api || method != "POST")
            return Send(Refusal(413, "this request takes no body"), false);
        const std::size_t limit = IsUpload(target_) ? door_.settings_.largestUpload : door_.settings_.largestRequest;
        if (!chunked && length > limit)
            return RefuseTooLarge();
        // A chunked body's size is unknown, so its whole limit is reserved. With the defaults, two
        // chunked uploads reserve 128 MB of the 160 MB budget, and a third (192 MB) gets the 503
        // below.
        const std::size_t reserve = chunked ? limit : static_cast<std::size_t>(length);
        if (door_.budget_ + reserve > door_.settings_.bodyBudget)
            return Send(Refusal(503, "the studio is reading other uploads; try again in a moment"), false);
        door_.budget_ += reserve;
        reserved_ = reserve;
        const bool expectsContinue = request[http::field::expect] == "100-continue";
        // The body parser takes over the header parser's state, so the head is not parsed again.
        // From here on Dispatch and Send find the request in body_.
        body_.emplace(std::move(*head_));
        head_.reset();
        body_->body_limit(limit);
        // The room for a chunked body's limit is set aside at once, but the
        // system gives memory only as it is written: a body never takes
        // twice its size while it grows.
        if (chunked)
            body_->get().body().reserve(limit);
        bodyStarted_ = Clock::now();
        // The interim 100 Continue goes out only after every check has passed, so a refused client
        // that waits for it never sends its body. It is written raw because answer_ holds only the
        // final response.
        if (!expectsContinue)
            return ReadBody();
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        stream_.expires_after(door_.settings_.readTimeout);
        net::async_write(stream_, net::buffer(kContinue),
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error)
                                 return self->Finish();
                             self->ReadBody();
                         });
    }

    // Writes come from this page only: a browser names the page that sends
    // a request in Origin, and says in Sec-Fetch-Site whether it is another.
    bool FromThisPage() const {
        const auto& request = head_->get();
        const auto origin = request.find(http::field::origin);
        const auto site = request.find("Sec-Fetch-Site");
        // A missing Origin or Sec-Fetch-Site is accepted; "none" marks a request the user started
        // directly rather than one sent by a page.
        const bool ownOrigin = origin == request.end() || origin->value() == "http://" + door_.host_;
        return ownOrigin && (site == request.end() || site->value() == "same-origin" || site->value() == "none");
    }

    bool Authenticate(const std::string& method) {
        const auto& request = head_->get();
        const auto field = [&](const char* name) { return std::string(request[name]); };
        const SignedFields fields{field(kTimeField), field(kNonceField), field(kBodyField), field(kSignatureField)};
        // The check covers the method, the target exactly as read, the four signature fields and
        // the current time in milliseconds.
        const SignatureCheck::Verdict verdict = door_.signatures_.Check(method, target_, fields, NowMs());
        if (verdict != SignatureCheck::Verdict::kGood) {
            Send(Refusal(VerdictStatus(verdict), VerdictSentence(verdict)), false);
            return false;
        }
        trusted_ = true;
        // The signature is kept to sign the answer in Send, and the body digest is kept to compare
        // against the body in Dispatch.
        signature_ = fields.signature;
        bodyDigest_ = fields.bodyDigest;
        return true;
    }

    // ---- The body, once the head is trusted ----

    void ReadBody() {
        stream_.expires_at(
            std::min(bodyStarted_ + door_.settings_.bodyTimeout, Clock::now() + door_.settings_.readTimeout));
        http::async_read_some(stream_, buffer_, *body_,
                              [self = shared_from_this()](beast::error_code error, std::size_t) {
                                  self->OnBody(error);
                              });
    }

    void OnBody(beast::error_code error) {
        // Reached when a chunked body grows past the limit set in Admit; a body with a declared
        // length was already held to that limit there.
        if (error == http::error::body_limit)
            return RefuseTooLarge();
        if (error && IsHttpError(error))
            return Send(Refusal(400, "the request's body is malformed"), false);
        if (error)
            return Finish();
        if (!body_->is_done())
            return ReadBody();
        Dispatch(std::move(body_->get().body()));
    }

    void RefuseTooLarge() {
        const bool upload = IsUpload(target_);
        Send(Refusal(413, std::string(upload ? "the file" : "the request") + " is larger than the studio takes (" +
                              MegabytesOf(upload ? door_.settings_.largestUpload : door_.settings_.largestRequest) +
                              ")"),
             false);
    }

    // ---- Answering ----

    void Dispatch(std::string body) {
        // head_ is still set only when no body was read; otherwise the header lives in body_. The
        // Job is built from it before both are released below.
        const http::request_header<>& request = head_.has_value() ? head_->get().base() : body_->get().base();
        Job job{id_,
                {std::string(request.method_string()), target_, std::move(body), std::string(request["X-File-Name"]),
                 std::string(request["X-Task"])},
                request.method() == http::verb::head};
        head_.reset();
        ReleaseBody();
        // Only a request whole as signed earns a signed answer.
        if (trusted_ && !SameDigest(Sha256(job.request.body), bodyDigest_)) {
            trusted_ = false;
            signature_.clear();
            return Send(Refusal(403, "the request's body is not the one it was signed with"), false);
        }
        door_.Submit(std::move(job));
    }

    void Send(DoorAnswer answer, bool head) {
        // Always HTTP/1.1 with Connection: close, since each connection carries one request and
        // one answer.
        answer_.emplace(http::status(static_cast<unsigned>(answer.status)), 11);
        auto& response = *answer_;
        response.set(http::field::content_type, answer.type);
        response.set(http::field::cache_control, "no-store");
        response.set("X-Content-Type-Options", "nosniff");
        response.set("X-Frame-Options", "DENY");
        response.set("Referrer-Policy", "no-referrer");
        response.set("Content-Security-Policy",
                     "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; frame-ancestors 'none'; "
                     "base-uri 'none'; form-action 'none'");
        response.set(http::field::connection, "close");
        if (answer.status == 401)
            response.set(http::field::www_authenticate, "Signature");
        if (!answer.location.empty())
            response.set(http::field::location, answer.location);
        // The signature covers the status, the request's signature and the full body. For HEAD the
        // body is signed and counted in Content-Length but not sent.
        if (trusted_)
            response.set(kSignatureField, door_.signatures_.SignAnswer(answer.status, signature_, answer.body));
        response.content_length(answer.body.size());
        if (!head)
            response.body() = std::move(answer.body);
        // Worked out before the parsers are released below, since BodyStillComing reads their
        // state.
        unread_ = BodyStillComing();
        head_.reset();
        ReleaseBody();
        serializer_.emplace(response);
        WriteSome();
    }

    void WriteSome() {
        stream_.expires_after(door_.settings_.readTimeout);
        http::async_write_some(stream_, *serializer_,
                               [self = shared_from_this()](beast::error_code error, std::size_t) {
                                   if (error)
                                       return self->Finish();
                                   if (!self->serializer_->is_done())
                                       return self->WriteSome();
                                   self->AfterAnswer();
                               });
    }

    // A connection whose request was read whole closes at once. One with
    // bytes still coming (a body refused) is shut for sending and drained
    // a while, so that the answer reaches the sender before the close.
    void AfterAnswer() {
        // answered_ makes the connection evictable from here on, even while it drains.
        serializer_.reset();
        answer_.reset();
        answered_ = true;
        if (!unread_)
            return Finish();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        lingerUntil_ = Clock::now() + kLinger;
        Drain();
    }

    void Drain() {
        // The deadline is fixed at lingerUntil_, so all draining ends within kLinger. Bytes read
        // into the prepared space are never committed and are thrown away.
        stream_.expires_at(lingerUntil_);
        buffer_.consume(buffer_.size());
        stream_.async_read_some(buffer_.prepare(kReadPiece),
                                [self = shared_from_this()](beast::error_code error, std::size_t count) {
                                    self->dropped_ += count;
                                    if (error || self->dropped_ > kMostDropped)
                                        return self->Finish();
                                    self->Drain();
                                });
    }

    // ---- Redirecting: on 127.0.0.1 and [::1], where "localhost" leads ----

    void Redirect() {
        const auto& request = head_->get();
        const std::string address = "http://" + door_.host_ + "/";
        // Only GET / is redirected, with 307 to the run's own address; anything else gets 421 and
        // is not served here.
        if (request.method() != http::verb::get || request.target() != "/")
            return Send(Refusal(421, "this studio answers at " + address + " only"), false);
        Send({307, "text/plain; charset=utf-8", "The studio is at " + address + "\n", address}, false);
    }

    // Whether bytes of the request are still on their way: a head not
    // read whole, or a body not read.
    bool BodyStillComing() const {
        if (body_.has_value())
            return !body_->is_done();
        if (!head_.has_value())
            return false;
        // A head not read whole, a chunked body or a nonzero length all mean bytes may still
        // arrive after the answer.
        return !head_->is_header_done() || head_->chunked() || head_->content_length().value_or(0) > 0;
    }

    void ReleaseBody() {
        door_.budget_ -= reserved_;
        const bool large = reserved_ >= kLargeBody;
        reserved_ = 0;
        body_.reset();
        // malloc_trim returns freed memory to the system after a body of a megabyte or more.
        if (large)
            malloc_trim(0);
    }

    // Erasing the map entry does not destroy the connection at once: a pending handler's
    // shared_from_this copy keeps it alive until that handler completes.
    void Finish() {
        Close();
        door_.Forget(id_);
    }

    Impl& door_;
    beast::tcp_stream stream_;
    std::uint64_t id_;
    bool ownAddress_;
    Clock::time_point started_, bodyStarted_, lingerUntil_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> head_;
    std::optional<http::request_parser<http::string_body>> body_;
    std::string target_;
    std::size_t reserved_ = 0;  // of the body budget
    bool trusted_ = false;      // its head carries a good signature
    bool answered_ = false;
    bool unread_ = false;
    std::string signature_, bodyDigest_;
    std::optional<http::response<http::string_body>> answer_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
    std::size_t dropped_ = 0;
};

bool Door::Impl::Listen(std::string& error) {
    RaiseFileLimit();
    // A port that another program holds on 127.0.0.1 or [::1] is no port
    // of the studio's: another is taken.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (TryListen(attempt < 10 ? RandomLoopback() : net::ip::address_v4::loopback(), error))
            return true;
    }
    return false;
}

bool Door::Impl::TryListen(const net::ip::address_v4& own, std::string& error) {
    // Drops the previous attempt's acceptors, which frees their ports before a new try.
    acceptors_.clear();
    const auto open = [&](const tcp::endpoint& endpoint, beast::error_code& code) {
        auto acceptor = std::make_unique<tcp::acceptor>(io_);
        acceptor->open(endpoint.protocol(), code);
        if (!code && endpoint.address().is_v6())
            acceptor->set_option(net::ip::v6_only(true), code);
        if (!code)
            acceptor->set_option(net::socket_base::reuse_address(true), code);
        if (!code)
            acceptor->bind(endpoint, code);
        if (!code)
            acceptor->listen(512, code);
        if (!code)
            acceptors_.push_back(std::move(acceptor));
    };
    beast::error_code code;
    open(tcp::endpoint(own, 0), code);
    if (code) {
        error = "can't listen on " + own.to_string() + ": " + code.message();
        return false;
    }
    const unsigned short port = acceptors_[0]->local_endpoint().port();
    host_ = own.to_string() + ":" + std::to_string(port);
    for (const net::ip::address& other : {net::ip::address(net::ip::address_v4::loopback()),
                                          net::ip::address(net::ip::address_v6::loopback())}) {
        if (other == net::ip::address(own))
            continue;
        open(tcp::endpoint(other, port), code);
        // Without IPv6 there is no [::1] for anyone to stand in at.
        if (code && code != boost::system::errc::address_not_available &&
            code != boost::system::errc::address_family_not_supported) {
            error = "can't hold port " + std::to_string(port) + " on " + other.to_string() + ": " + code.message();
            return false;
        }
    }
    return true;
}

void Door::Impl::Serve(const DoorHandler& handler) {
    handler_ = &handler;
    // Workers start before accepting does, so the first Job has someone to take it.
    for (int i = 0; i < settings_.workers; ++i)
        workers_.emplace_back([this] { Work(); });
    for (std::size_t i = 0; i < acceptors_.size(); ++i)
        Accept(*acceptors_[i], i == 0);
    // Blocks until Stop. After that, acceptors and connections are closed here, on the same thread
    // that used them.
    io_.run();
    for (auto& acceptor : acceptors_) {
        beast::error_code ignored;
        acceptor->close(ignored);
    }
    for (auto& [id, connection] : connections_)
        connection->Close();
    connections_.clear();
}

void Door::Impl::Accept(tcp::acceptor& acceptor, bool ownAddress) {
    acceptor.async_accept([this, &acceptor, ownAddress](beast::error_code error, tcp::socket socket) {
        // Closing an acceptor ends its accept loop; any other accept error only drops that socket,
        // and accepting goes on.
        if (error == net::error::operation_aborted)
            return;
        // When the table is full and no connection can be evicted, the new socket is destroyed,
        // which closes it.
        if (!error && (connections_.size() < settings_.mostConnections || MakeRoom())) {
            const std::uint64_t id = nextId_++;
            auto connection = std::make_shared<Connection>(*this, std::move(socket), id, ownAddress);
            connections_[id] = connection;
            connection->Start();
        }
        Accept(acceptor, ownAddress);
    });
}

// Makes room for a new connection: the one that has waited longest and
// holds no signed request goes, as a client that sends nothing would.
bool Door::Impl::MakeRoom() {
    auto oldest = connections_.end();
    for (auto entry = connections_.begin(); entry != connections_.end(); ++entry) {
        if (entry->second->evictable() &&
            (oldest == connections_.end() || entry->second->started() < oldest->second->started()))
            oldest = entry;
    }
    if (oldest == connections_.end())
        return false;
    oldest->second->Close();
    connections_.erase(oldest);
    return true;
}

void Door::Impl::Forget(std::uint64_t id) {
    connections_.erase(id);
}

void Door::Impl::Submit(Job job) {
    {
        const std::lock_guard<std::mutex> lock(queueMutex_);
        jobs_.push_back(std::move(job));
    }
    queueReady_.notify_one();
}

void Door::Impl::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueReady_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
            // Shutdown is checked before the queue, so no job is started once it is set.
            if (shutdown_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++busy_;
        }
        DoorAnswer answer;
        try {
            answer = (*handler_)(job.request);
        } catch (const std::exception&) {
            answer = Refusal(500, "the studio could not answer that");
        }
        // The request body is freed here, on the worker, before the answer is handed back.
        std::string().swap(job.request.body);
        // The answer is posted to the door thread, the only one that touches connections_. A
        // connection closed or evicted in the meantime is no longer found, and its answer is
        // dropped.
        net::post(io_, [this, id = job.id, head = job.head, answer = std::move(answer)]() mutable {
            const auto found = connections_.find(id);
            if (found != connections_.end())
                found->second->Answer(std::move(answer), head);
        });
        --busy_;
    }
}

// Every Door call forwards to Impl, which keeps Boost and the threads out of the header.
Door::Door(DoorSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

Door::~Door() = default;

bool Door::Listen(std::string& error) {
    return impl_->Listen(error);
}

const std::string& Door::host() const {
    return impl_->host();
}

void Door::Serve(const DoorHandler& handler) {
    impl_->Serve(handler);
}

void Door::Stop() {
    impl_->Stop();
}

bool Door::Busy() const {
    return impl_->Busy();
}
