// An HTTP/1.1 request as the studio's door reads it off a connection, a
// piece at a time: the head (request line and header fields) within fixed
// limits, then a body of a stated length or in chunks, cut at a limit as
// it arrives. Plain parsing, with no sockets and no library.
#ifndef XBM2GTB_HTTP_REQUEST_H
#define XBM2GTB_HTTP_REQUEST_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Every request is held to these before anything else is looked at.
const std::size_t kLongestHead = 16 * 1024;
const std::size_t kMostFields = 100;
const std::size_t kLongestTarget = 4096;

struct RequestHead {
    std::string method;
    std::string target;   // as sent: the path and any query
    std::string version;  // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> fields;  // names in lower case, values trimmed

    // The value of the first field of that name (lower case), or null.
    const std::string* Field(const std::string& name) const;
    // The path: the target up to its query.
    std::string Path() const;
};

enum class HeadResult {
    kIncomplete,  // more bytes are needed
    kComplete,
    kTooLarge,    // over kLongestHead or kMostFields: 431
    kTargetTooLong,  // 414
    kMalformed,   // 400
};

// Reads a head from the start of `bytes`; when complete, `length` is how
// many bytes it took, its blank line included.
HeadResult ReadHead(const std::string& bytes, RequestHead& head, std::size_t& length);

// How the body comes: none, a stated length, or chunks.
struct BodyFraming {
    enum class Kind { kNone, kLength, kChunked, kMalformed } kind = Kind::kNone;
    std::size_t length = 0;
};
BodyFraming FramingOf(const RequestHead& head);

// A chunked body, decoded as its bytes come, refused as soon as it holds
// more than `limit` bytes.
class ChunkedBody {
public:
    // The room for `limit` bytes is set aside at once, but the system gives
    // memory only as it is written: a body never takes twice its size
    // while it grows.
    explicit ChunkedBody(std::size_t limit) : limit_(limit) { body_.reserve(limit); }

    enum class State { kMore, kDone, kTooLarge, kMalformed };
    // Takes the next bytes of the connection.
    State Take(const char* bytes, std::size_t size);
    std::string& body() { return body_; }

private:
    enum class Step { kSize, kData, kDataEnd, kTrailer };
    std::size_t limit_;
    Step step_ = Step::kSize;
    std::string line_;           // the size line or trailer line read so far
    std::size_t remaining_ = 0;  // of the current chunk's data
    std::size_t trailers_ = 0;   // bytes of trailer read
    std::string body_;
};

#endif
