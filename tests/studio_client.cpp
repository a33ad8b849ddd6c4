/*
 * Speaks signed HTTP/1.1 to the studio over plain sockets and checks that each answer carries the
 * studio's signature. Send signs a request with the token through Sign, and SendSigned writes the
 * header block from that signature. Exchange then sends the request on a fresh connection while
 * reading the answer, and Parse splits the raw answer into status, lower-cased fields and a JSON
 * body. An answer counts as the studio's when its X-Studio-Signature equals an HMAC, under the
 * token, over its status, the request's signature and its body's digest. The /proc readers give a
 * process's memory in kilobytes.
 */
#include "studio_client.h"

#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>

#include <arpa/inet.h>
#include <glib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Copies a string that glib allocated and frees it, so callers get an owned std::string.
std::string Taken(gchar* text) {
    std::string copy = text;
    g_free(text);
    return copy;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Anything not starting "HTTP/1.1 " or lacking the blank line, such as the empty string from a
// failed connection, keeps status 0 and an empty body.
StudioAnswer Parse(const std::string& raw) {
    StudioAnswer answer;
    answer.raw = raw;
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos)
        return answer;
    answer.status = std::atoi(raw.c_str() + 9);
    // Header lines begin after the status line; each is split at its first colon, and its value
    // starts after the spaces that follow.
    for (std::size_t at = raw.find("\r\n") + 2; at < end;) {
        const std::size_t lineEnd = raw.find("\r\n", at);
        const std::string line = raw.substr(at, lineEnd - at);
        const std::size_t colon = line.find(':');
        answer.fields[Lower(line.substr(0, colon))] = line.substr(line.find_first_not_of(' ', colon + 1));
        at = lineEnd + 2;
    }
    // With exceptions off, a body that is not JSON gives a discarded value instead of throwing.
    answer.body = nlohmann::json::parse(raw.substr(end + 4), nullptr, false);
    return answer;
}

}  // namespace

// glib's digest is lower-case hex, 64 characters for SHA-256.
std::string Sha256Hex(const std::string& bytes) {
    return Taken(g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                             bytes.size()));
}

std::string Base64Decoded(const std::string& text) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &size);
    std::string decoded(reinterpret_cast<const char*>(bytes), size);
    g_free(bytes);
    return decoded;
}

// HMAC-SHA256 of `message` under `key`, as lower-case hex.
std::string HmacHex(const std::string& key, const std::string& message) {
    return Taken(g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size(),
                                         reinterpret_cast<const guchar*>(message.data()), message.size()));
}

RequestSignature StudioClient::Sign(const std::string& method, const std::string& target, const std::string& body,
                                    const std::string& key) const {
    // One generator, seeded once, serves every client; the mutex below keeps its draws from
    // overlapping.
    static std::mt19937_64 random(std::random_device{}());
    static std::mutex randomInUse;  // clients may sign from several threads at once
    const std::lock_guard<std::mutex> lock(randomInUse);
    RequestSignature signature;
    // The time is milliseconds since the Unix epoch, in decimal.
    signature.time = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
    // Two 64-bit draws, each printed as 16 zero-padded hex digits, make 32 characters plus the
    // terminating NUL.
    char nonce[33];
    std::snprintf(nonce, sizeof nonce, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    signature.nonce = nonce;
    signature.bodyDigest = Sha256Hex(body);
    // The signed message is five lines joined by "\n", for example "GET", "/api/show", the time,
    // the nonce and the SHA-256 of the empty body.
    signature.signature = HmacHex(key, method + "\n" + target + "\n" + signature.time + "\n" + signature.nonce +
                                           "\n" + signature.bodyDigest);
    return signature;
}

StudioAnswer StudioClient::Send(const std::string& method, const std::string& target, const std::string& body,
                                const std::map<std::string, std::string>& fields) {
    return SendSigned(method, target, body, Sign(method, target, body), fields);
}

StudioAnswer StudioClient::SendSigned(const std::string& method, const std::string& target, const std::string& body,
                                      const RequestSignature& signature,
                                      const std::map<std::string, std::string>& fields) {
    // A std::map orders the fields by name, so the header lines go out sorted, and the caller's
    // fields replace Host or any signing field of the same name.
    std::map<std::string, std::string> all = {{"Host", host()}};
    const std::pair<const char*, const std::string*> signing[] = {{"X-Studio-Time", &signature.time},
                                                                  {"X-Studio-Nonce", &signature.nonce},
                                                                  {"X-Studio-Body", &signature.bodyDigest},
                                                                  {"X-Studio-Signature", &signature.signature}};
    for (const auto& [name, value] : signing) {
        // An empty signing value leaves its field out entirely, so a test can send a request that
        // lacks it.
        if (!value->empty())
            all[name] = *value;
    }
    for (const auto& [name, value] : fields)
        all[name] = value;
    std::string request = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : all)
        request += name + ": " + value + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    StudioAnswer answer = Parse(Exchange(host_, request));
    const std::size_t end = answer.raw.find("\r\n\r\n");
    const auto given = answer.fields.find("x-studio-signature");
    // A missing body separator or a missing signature field makes the answer unsigned; the digest
    // covers exactly the bytes after the blank line.
    answer.signedByStudio =
        end != std::string::npos && given != answer.fields.end() &&
        given->second == HmacHex(token_, "answer\n" + std::to_string(answer.status) + "\n" + signature.signature +
                                             "\n" + Sha256Hex(answer.raw.substr(end + 4)));
    return answer;
}

// Sends and reads at once: a studio that refuses a request before reading
// its body answers while the body is still being sent.
int ConnectTo(const std::string& host) {
    // The split is at the last colon, so the colons of an IPv6 address stay in the name before the
    // brackets are stripped.
    const std::size_t colon = host.rfind(':');
    std::string name = host.substr(0, colon);
    if (name.size() > 2 && name.front() == '[')
        name = name.substr(1, name.size() - 2);
    addrinfo hints{}, *found = nullptr;
    // Numeric host and port only, so no name lookup is ever made.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(name.c_str(), host.substr(colon + 1).c_str(), &hints, &found) != 0)
        return -1;
    // Only the first address found is tried.
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!connected && fd >= 0)
        close(fd);
    return connected ? fd : -1;
}

std::string Exchange(const std::string& host, const std::string& request, int timeoutSeconds) {
    const int fd = ConnectTo(host);
    if (fd < 0)
        return "";
    std::string answer;
    std::size_t sent = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // One 64 KiB buffer serves every read, and each send is cut to the same size.
    for (char buffer[1 << 16];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // POLLOUT is asked for only while request bytes remain unsent.
        pollfd wait = {fd, static_cast<short>(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0};
        // The loop ends at the deadline, on a poll error, or when poll times out.
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            break;
        // Reading takes precedence over sending; recv returning 0 means the studio closed the
        // connection.
        if ((wait.revents & POLLIN) != 0) {
            const ssize_t count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(count));
        } else if ((wait.revents & POLLOUT) != 0) {
            const ssize_t count = send(fd, request.data() + sent, std::min<std::size_t>(request.size() - sent, 1 << 16),
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
            // Any send error other than EAGAIN stops sending but keeps the loop reading.
            if (count <= 0 && errno != EAGAIN)
                sent = request.size();  // the studio stopped reading: its answer is coming
            else if (count > 0)
                sent += static_cast<std::size_t>(count);
        } else {
            // Neither readable nor writable, such as a hang-up or error alone, ends the exchange.
            break;
        }
    }
    close(fd);
    return answer;
}

namespace {

// Finds the "Field:" line; stoull skips the leading blanks and stops before " kB". A missing field
// or a vanished process gives 0.
std::uint64_t StatusKb(int pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stoull(line.substr(field.size() + 1));
    }
    return 0;
}

}  // namespace

// VmRSS is the resident size now.
std::uint64_t ResidentKb(int pid) {
    return StatusKb(pid, "VmRSS");
}

// VmHWM is the highest resident size the process has reached.
std::uint64_t PeakResidentKb(int pid) {
    return StatusKb(pid, "VmHWM");
}
