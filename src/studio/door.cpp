#include "studio/door.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "studio/http_request.h"
#include "studio/signature.h"

namespace {

using Clock = std::chrono::steady_clock;

// After its answer, a connection's unread bytes are read and dropped for
// a while, so that closing it does not reset it before the answer is read.
const std::chrono::milliseconds kLinger{2000};
const std::size_t kMostDropped = 4u << 20;

// A body this large is handed back to the system once it is done with.
const std::size_t kLargeBody = 1u << 20;

const char kSafetyHeaders[] =
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'self'; img-src 'self' data: blob:; object-src 'none'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n";

const char* ReasonOf(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string MegabytesOf(std::size_t bytes) {
    return std::to_string((bytes + (1u << 19)) >> 20) + " MB";
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The fields that describe the connection, the framing or the encoding,
// which the door settles itself: an answer goes as it was signed, never
// compressed on the way.
bool IsFramingField(const std::string& name) {
    return name == "content-length" || name == "transfer-encoding" || name == "connection" || name == "expect" ||
           name == "keep-alive" || name == "te" || name == "upgrade" || name == "accept-encoding";
}

}  // namespace

class Door::Impl {
public:
    explicit Impl(DoorSettings settings) : settings_(std::move(settings)), signatures_(settings_.key) {}

    ~Impl() {
        {
            const std::lock_guard<std::mutex> lock(queueMutex_);
            shutdown_ = true;
            jobs_.clear();
        }
        queueReady_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        CloseAll();
        for (int fd : {listener_, wake_[0], wake_[1]}) {
            if (fd >= 0)
                close(fd);
        }
    }

    bool Listen(int& port, std::string& error) {
        RaiseFileLimit();
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        const int reuse = 1;  // as every server, so that a studio started again gets its port at once
        if (listener_ >= 0)
            setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 512) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
            error = std::string("can't listen on 127.0.0.1: ") + std::strerror(errno);
            return false;
        }
        port = ntohs(address.sin_port);
        hosts_ = {"127.0.0.1:" + std::to_string(port), "localhost:" + std::to_string(port)};
        return true;
    }

    void Serve(const DoorHandler& handler) {
        handler_ = &handler;
        for (int i = 0; i < settings_.workers; ++i)
            workers_.emplace_back([this] { Work(); });
        while (!stopping_.load()) {
            std::vector<pollfd> watched = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            std::vector<std::uint64_t> ids;
            for (const auto& [id, connection] : connections_) {
                const short events = connection.state == State::kWriting ? POLLOUT
                                     : connection.state == State::kWorking ? 0
                                                                           : POLLIN;
                watched.push_back({connection.fd, events, 0});
                ids.push_back(id);
            }
            if (poll(watched.data(), watched.size(), WaitMs()) < 0 && errno != EINTR)
                break;
            if (stopping_.load())
                break;
            if (watched[1].revents != 0)
                TakeAnswers();
            for (std::size_t i = 2; i < watched.size(); ++i) {
                if (watched[i].revents != 0)
                    Step(ids[i - 2]);
            }
            if (watched[0].revents != 0)
                Accept();
            ExpireDeadlines();
        }
        CloseAll();
    }

    void Stop() {
        stopping_.store(true);
        const char byte = 0;
        if (wake_[1] >= 0 && write(wake_[1], &byte, 1) < 0) {
            // The pipe is full: the loop is already awake.
        }
    }

    bool Busy() const { return busy_.load() > 0; }

private:
    enum class State { kHead, kBody, kWorking, kWriting, kDraining };

    struct Connection {
        int fd = -1;
        State state = State::kHead;
        Clock::time_point started, lastProgress, bodyStarted;
        std::string head;  // the bytes of the head, as they come
        RequestHead request;
        BodyFraming framing;
        std::unique_ptr<ChunkedBody> chunked;
        std::string body;
        std::size_t reserved = 0;  // of the body budget
        std::string signature;     // the request's, once checked
        std::string out;
        std::size_t sent = 0;
        std::size_t dropped = 0;
    };

    struct Job {
        std::uint64_t id;
        std::string request;
    };

    // ---- The loop ----

    void RaiseFileLimit() {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    Clock::time_point Deadline(const Connection& connection) const {
        switch (connection.state) {
            case State::kHead:
                return std::min(connection.started + settings_.headTimeout,
                                connection.lastProgress + settings_.readTimeout);
            case State::kBody:
                return std::min(connection.bodyStarted + settings_.bodyTimeout,
                                connection.lastProgress + settings_.readTimeout);
            case State::kWriting: return connection.lastProgress + settings_.readTimeout;
            case State::kDraining: return connection.lastProgress + kLinger;
            case State::kWorking: break;
        }
        return Clock::time_point::max();
    }

    int WaitMs() const {
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        for (const auto& entry : connections_)
            next = std::min(next, Deadline(entry.second));
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::max<long long>(0, wait) + 1);
    }

    void ExpireDeadlines() {
        const Clock::time_point now = Clock::now();
        std::vector<std::uint64_t> late;
        for (const auto& [id, connection] : connections_) {
            if (Deadline(connection) <= now)
                late.push_back(id);
        }
        for (std::uint64_t id : late)
            Close(id);
    }

    void Accept() {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (connections_.size() >= settings_.mostConnections && !EvictOldestWaiting()) {
                close(fd);
                continue;
            }
            Connection& connection = connections_[nextId_++];
            connection.fd = fd;
            connection.started = connection.lastProgress = Clock::now();
        }
    }

    // Makes room for a new connection: the one that has waited longest for
    // its head goes, as a client that sends nothing would.
    bool EvictOldestWaiting() {
        auto oldest = connections_.end();
        for (auto entry = connections_.begin(); entry != connections_.end(); ++entry) {
            if (entry->second.state == State::kHead &&
                (oldest == connections_.end() || entry->second.started < oldest->second.started))
                oldest = entry;
        }
        if (oldest == connections_.end())
            return false;
        Close(oldest->first);
        return true;
    }

    void Close(std::uint64_t id) {
        const auto found = connections_.find(id);
        if (found == connections_.end())
            return;
        Connection& connection = found->second;
        close(connection.fd);
        budget_ -= connection.reserved;
        const bool large = connection.body.capacity() >= kLargeBody;
        connections_.erase(found);
        if (large)
            malloc_trim(0);
    }

    void CloseAll() {
        while (!connections_.empty())
            Close(connections_.begin()->first);
    }

    void Step(std::uint64_t id) {
        const auto found = connections_.find(id);
        if (found == connections_.end())
            return;
        Connection& connection = found->second;
        switch (connection.state) {
            case State::kHead: ReadHeadBytes(id, connection); break;
            case State::kBody: ReadBodyBytes(id, connection); break;
            case State::kWriting: WriteOut(id, connection); break;
            case State::kDraining: Drain(id, connection); break;
            case State::kWorking: break;
        }
    }

    // ---- Reading ----

    // Reads what the connection has; false when it is closed or failed.
    bool ReadSome(Connection& connection, char* buffer, std::size_t size, std::size_t& count) {
        const ssize_t got = recv(connection.fd, buffer, size, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            count = 0;
            return true;
        }
        if (got <= 0)
            return false;
        count = static_cast<std::size_t>(got);
        connection.lastProgress = Clock::now();
        return true;
    }

    void ReadHeadBytes(std::uint64_t id, Connection& connection) {
        char buffer[kLongestHead];
        std::size_t count = 0;
        if (!ReadSome(connection, buffer, sizeof buffer, count))
            return Close(id);
        connection.head.append(buffer, count);
        std::size_t length = 0;
        switch (ReadHead(connection.head, connection.request, length)) {
            case HeadResult::kIncomplete: return;
            case HeadResult::kTooLarge: return Refuse(id, connection, 431, "the request's head is too large");
            case HeadResult::kTargetTooLong: return Refuse(id, connection, 414, "the address is too long");
            case HeadResult::kMalformed: return Refuse(id, connection, 400, "the request is malformed");
            case HeadResult::kComplete: break;
        }
        const std::string rest = connection.head.substr(length);
        connection.head.clear();
        connection.head.shrink_to_fit();
        if (Admit(id, connection))
            TakeBody(id, connection, rest.data(), rest.size());
    }

    void ReadBodyBytes(std::uint64_t id, Connection& connection) {
        char buffer[1 << 16];
        std::size_t count = 0;
        if (!ReadSome(connection, buffer, sizeof buffer, count))
            return Close(id);
        TakeBody(id, connection, buffer, count);
    }

    void TakeBody(std::uint64_t id, Connection& connection, const char* bytes, std::size_t size) {
        if (connection.chunked != nullptr) {
            switch (connection.chunked->Take(bytes, size)) {
                case ChunkedBody::State::kMore: return;
                case ChunkedBody::State::kTooLarge: return RefuseTooLarge(id, connection);
                case ChunkedBody::State::kMalformed:
                    return Refuse(id, connection, 400, "the request's body is malformed");
                case ChunkedBody::State::kDone:
                    connection.body.swap(connection.chunked->body());
                    connection.chunked.reset();
                    return Dispatch(id, connection);
            }
        }
        const std::size_t wanted = connection.framing.length - connection.body.size();
        connection.body.append(bytes, std::min(size, wanted));
        if (connection.body.size() == connection.framing.length)
            Dispatch(id, connection);
    }

    // ---- Who may come in: decided from the head alone ----

    bool Admit(std::uint64_t id, Connection& connection) {
        const RequestHead& request = connection.request;
        const std::string path = request.Path();
        if (request.method != "GET" && request.method != "HEAD" && request.method != "POST")
            return Refuse(id, connection, 405, "the studio takes GET and POST only"), false;
        // A page elsewhere that points a name of its own at 127.0.0.1 (DNS
        // rebinding) sends its own name as the host.
        const std::string* host = request.Field("host");
        if (host == nullptr || (*host != hosts_[0] && *host != hosts_[1]))
            return Refuse(id, connection, 403, "this studio answers at http://" + hosts_[0] + "/ only"), false;
        if (!FromThisPage(request))
            return Refuse(id, connection, 403, "requests from other pages are refused"), false;
        const bool api = StartsWith(path, "/api/");
        if (api && !Authenticate(id, connection))
            return false;
        connection.framing = FramingOf(request);
        if (connection.framing.kind == BodyFraming::Kind::kMalformed)
            return Refuse(id, connection, 400, "the request's length is malformed"), false;
        const bool hasBody = connection.framing.kind == BodyFraming::Kind::kChunked ||
                             (connection.framing.kind == BodyFraming::Kind::kLength && connection.framing.length > 0);
        if (!hasBody)
            return Dispatch(id, connection), false;
        if (!api || request.method != "POST")
            return Refuse(id, connection, 413, "this request takes no body"), false;
        const std::size_t limit = LimitFor(path);
        if (connection.framing.kind == BodyFraming::Kind::kLength && connection.framing.length > limit)
            return RefuseTooLarge(id, connection), false;
        const std::size_t reserve =
            connection.framing.kind == BodyFraming::Kind::kLength ? connection.framing.length : limit;
        if (budget_ + reserve > settings_.bodyBudget)
            return Refuse(id, connection, 503, "the studio is reading other uploads; try again in a moment"), false;
        budget_ += reserve;
        connection.reserved = reserve;
        if (connection.framing.kind == BodyFraming::Kind::kChunked)
            connection.chunked = std::make_unique<ChunkedBody>(limit);
        else
            connection.body.reserve(connection.framing.length);
        connection.state = State::kBody;
        connection.bodyStarted = Clock::now();
        const std::string* expect = request.Field("expect");
        if (expect != nullptr && *expect == "100-continue")
            SendNow(connection, "HTTP/1.1 100 Continue\r\n\r\n");
        return true;
    }

    // Writes come from this page only: a browser names the page that sends
    // a request in Origin, and says in Sec-Fetch-Site whether it is another.
    bool FromThisPage(const RequestHead& request) const {
        if (request.method == "GET" || request.method == "HEAD")
            return true;
        const std::string* origin = request.Field("origin");
        const std::string* site = request.Field("sec-fetch-site");
        const bool ownOrigin = origin == nullptr || *origin == "http://" + hosts_[0] || *origin == "http://" + hosts_[1];
        return ownOrigin && (site == nullptr || *site == "same-origin" || *site == "none");
    }

    bool Authenticate(std::uint64_t id, Connection& connection) {
        const RequestHead& request = connection.request;
        const auto field = [&](const char* name) {
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string* value = request.Field(lower);
            return value != nullptr ? *value : std::string();
        };
        const SignedFields fields{field(kTimeField), field(kNonceField), field(kBodyField), field(kSignatureField)};
        const SignatureCheck::Verdict verdict = signatures_.Check(request.method, request.target, fields, NowMs());
        if (verdict != SignatureCheck::Verdict::kGood) {
            Refuse(id, connection, VerdictStatus(verdict), VerdictSentence(verdict));
            return false;
        }
        connection.signature = fields.signature;
        bodyDigests_[id] = fields.bodyDigest;
        return true;
    }

    std::size_t LimitFor(const std::string& path) const {
        return StartsWith(path, "/api/upload") ? settings_.largestUpload : settings_.largestRequest;
    }

    void RefuseTooLarge(std::uint64_t id, Connection& connection) {
        const bool upload = StartsWith(connection.request.Path(), "/api/upload");
        Refuse(id, connection, 413,
               std::string(upload ? "the file" : "the request") + " is larger than the studio takes (" +
                   MegabytesOf(LimitFor(connection.request.Path())) + ")");
    }

    // ---- Answering ----

    // The whole request, as the handler reads it.
    void Dispatch(std::uint64_t id, Connection& connection) {
        const auto digest = bodyDigests_.find(id);
        if (digest != bodyDigests_.end() && !SameDigest(Sha256(connection.body), digest->second)) {
            connection.signature.clear();  // only a request whole as signed earns a signed answer
            return Refuse(id, connection, 403, "the request's body is not the one it was signed with");
        }
        const RequestHead& head = connection.request;
        std::string request = head.method + " " + head.target + " HTTP/1.1\r\n";
        for (const auto& [name, value] : head.fields) {
            if (!IsFramingField(name))
                request += name + ": " + value + "\r\n";
        }
        request += "Content-Length: " + std::to_string(connection.body.size()) + "\r\nConnection: close\r\n\r\n";
        request += connection.body;
        std::string().swap(connection.body);
        connection.state = State::kWorking;
        {
            const std::lock_guard<std::mutex> lock(queueMutex_);
            jobs_.push_back({id, std::move(request)});
        }
        queueReady_.notify_one();
    }

    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(queueMutex_);
                queueReady_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
                if (shutdown_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                ++busy_;
            }
            std::string answer = (*handler_)(job.request);
            {
                const std::lock_guard<std::mutex> lock(doneMutex_);
                done_.emplace_back(job.id, std::move(answer));
            }
            --busy_;
            const char byte = 0;
            if (write(wake_[1], &byte, 1) < 0) {
                // The pipe is full: the loop is already awake.
            }
        }
    }

    void TakeAnswers() {
        char bytes[256];
        while (read(wake_[0], bytes, sizeof bytes) > 0) {
        }
        std::vector<std::pair<std::uint64_t, std::string>> answers;
        {
            const std::lock_guard<std::mutex> lock(doneMutex_);
            answers.swap(done_);
        }
        for (auto& [id, answer] : answers) {
            const auto found = connections_.find(id);
            if (found != connections_.end())
                Send(id, found->second, Signed(found->second, std::move(answer)));
        }
    }

    // The handler's answer with the studio's signature in its head.
    std::string Signed(const Connection& connection, std::string answer) const {
        if (connection.signature.empty())
            return answer;
        const std::size_t headEnd = answer.find("\r\n\r\n");
        if (headEnd == std::string::npos || answer.size() < 12)
            return answer;
        const int status = std::atoi(answer.c_str() + 9);
        const std::string signature = signatures_.SignAnswer(status, connection.signature, answer.substr(headEnd + 4));
        answer.insert(headEnd + 2, std::string(kSignatureField) + ": " + signature + "\r\n");
        return answer;
    }

    void Refuse(std::uint64_t id, Connection& connection, int status, const std::string& sentence) {
        const std::string body = nlohmann::json{{"error", sentence}}.dump();
        std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) +
                             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n" + kSafetyHeaders;
        if (status == 401)
            answer += "WWW-Authenticate: Signature\r\n";
        answer += "\r\n" + body;
        Send(id, connection, Signed(connection, std::move(answer)));
    }

    void Send(std::uint64_t id, Connection& connection, std::string answer) {
        budget_ -= connection.reserved;
        connection.reserved = 0;
        connection.chunked.reset();
        std::string().swap(connection.body);
        bodyDigests_.erase(id);
        connection.out = std::move(answer);
        connection.sent = 0;
        connection.state = State::kWriting;
        connection.lastProgress = Clock::now();
        WriteOut(id, connection);
    }

    // A few bytes before the body, sent as they are.
    static void SendNow(Connection& connection, const std::string& bytes) {
        if (send(connection.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
            // The client will send its body anyway, or time out.
        }
    }

    void WriteOut(std::uint64_t id, Connection& connection) {
        while (connection.sent < connection.out.size()) {
            const ssize_t count = send(connection.fd, connection.out.data() + connection.sent,
                                       connection.out.size() - connection.sent, MSG_NOSIGNAL);
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (count <= 0)
                return Close(id);
            connection.sent += static_cast<std::size_t>(count);
            connection.lastProgress = Clock::now();
        }
        std::string().swap(connection.out);
        shutdown(connection.fd, SHUT_WR);
        connection.state = State::kDraining;
        connection.lastProgress = Clock::now();
    }

    void Drain(std::uint64_t id, Connection& connection) {
        char buffer[1 << 16];
        const ssize_t count = recv(connection.fd, buffer, sizeof buffer, 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        connection.dropped += count > 0 ? static_cast<std::size_t>(count) : 0;
        if (count <= 0 || connection.dropped > kMostDropped)
            Close(id);
    }

    DoorSettings settings_;
    SignatureCheck signatures_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::vector<std::string> hosts_;
    std::atomic<bool> stopping_{false};
    std::map<std::uint64_t, Connection> connections_;
    std::map<std::uint64_t, std::string> bodyDigests_;
    std::uint64_t nextId_ = 1;
    std::size_t budget_ = 0;  // body bytes reserved by connections now

    const DoorHandler* handler_ = nullptr;
    std::vector<std::thread> workers_;
    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::deque<Job> jobs_;
    bool shutdown_ = false;
    std::atomic<int> busy_{0};
    std::mutex doneMutex_;
    std::vector<std::pair<std::uint64_t, std::string>> done_;
};

Door::Door(DoorSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

Door::~Door() = default;

bool Door::Listen(std::string& error) {
    return impl_->Listen(port_, error);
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
