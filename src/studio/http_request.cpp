/*
 * Parses an HTTP/1.x request from the bytes buffered off a connection. ReadHead is run on the
 * growing buffer until it stops answering kIncomplete. It can refuse too many lines or an overlong
 * first line before the blank line arrives. On success it fills a RequestHead with the request
 * line and with field names in lower case and trimmed values. FramingOf reads those fields to
 * choose no body, a counted body or a chunked one. A chunked body is fed piece by piece to a
 * ChunkedBody, whose members carry the decoding state from one Take to the next.
 */
#include "studio/http_request.h"

#include <algorithm>
#include <cctype>

namespace {

// A size line or a trailer longer than this is no honest client's.
const std::size_t kLongestChunkLine = 1024;

// Changes bytes one at a time; the cast to unsigned char keeps bytes above 127 out of tolower's
// undefined negative range.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Cuts spaces and tabs at both ends: "  ab \t" gives start 2 and last 3, so substr(2, 2) is "ab".
// A value of only blanks gives "".
std::string Trimmed(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// True only for a non-empty run of letters, digits and the listed marks, as a method or a field
// name must be.
bool IsToken(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
    });
}

// Needs exactly two spaces. "GET /a?b HTTP/1.1" splits at 3 and 8 into "GET", "/a?b" and
// "HTTP/1.1". A third space, or a missing one, is refused before any substr runs.
bool ParseRequestLine(const std::string& line, RequestHead& head) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos)
        return false;
    head.method = line.substr(0, first);
    head.target = line.substr(first + 1, second - first - 1);
    head.version = line.substr(second + 1);
    return IsToken(head.method) && !head.target.empty() && head.target[0] == '/' &&
           (head.version == "HTTP/1.1" || head.version == "HTTP/1.0");
}

// At most 18 digits stays below 2^63, so the later std::stoull can neither throw nor overflow.
bool IsDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// Names are stored in lower case, so `name` must be lower case too. With duplicates, only the
// first is found.
const std::string* RequestHead::Field(const std::string& name) const {
    for (const auto& field : fields) {
        if (field.first == name)
            return &field.second;
    }
    return nullptr;
}

// With no '?', find gives npos and substr keeps the whole target: "/a?b" gives "/a", "/a" stays
// "/a".
std::string RequestHead::Path() const {
    return target.substr(0, target.find('?'));
}

// The line count and the first line are checked against the whole buffer before the blank line is
// found. This lets a head that can only grow past the limits be refused without waiting for more
// bytes.
HeadResult ReadHead(const std::string& bytes, RequestHead& head, std::size_t& length) {
    const std::size_t end = bytes.find("\r\n\r\n");
    const std::size_t lines = static_cast<std::size_t>(
        std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(end, bytes.size())), '\n'));
    // The request line and up to kMostFields field lines each end in one '\n' before the blank
    // line, so one more than kMostFields is allowed.
    if (lines > kMostFields + 1)
        return HeadResult::kTooLarge;
    const std::size_t firstLineEnd = bytes.find("\r\n");
    // kLongestTarget plus 32 leaves room for the method, the version and the spaces around the
    // target. The exact target length is checked again once it is parsed.
    if ((firstLineEnd == std::string::npos ? bytes.size() : firstLineEnd) > kLongestTarget + 32)
        return HeadResult::kTargetTooLong;
    if (end == std::string::npos)
        return bytes.size() > kLongestHead ? HeadResult::kTooLarge : HeadResult::kIncomplete;
    if (end + 4 > kLongestHead)
        return HeadResult::kTooLarge;
    // The head is reset only once it is known to be complete, so an incomplete answer leaves the
    // caller's head untouched.
    head = RequestHead();
    // "GET / HTTP/1.1\r\n\r\n" has the blank line at 14, so the head takes 18 bytes.
    length = end + 4;
    std::size_t at = 0;
    // Each line ends at a "\r\n" that lies at or before `end`, so find never fails here. The line
    // ending at `end` moves `at` to end + 2, which stops the loop before the empty line.
    for (bool first = true; at < end + 2; first = false) {
        const std::size_t lineEnd = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, lineEnd - at);
        at = lineEnd + 2;
        // Lines are split only at "\r\n", so a bare '\n' or a NUL left inside a line makes the
        // request malformed.
        if (line.find('\n') != std::string::npos || line.find('\0') != std::string::npos)
            return HeadResult::kMalformed;
        if (first) {
            if (!ParseRequestLine(line, head))
                return HeadResult::kMalformed;
            if (head.target.size() > kLongestTarget)
                return HeadResult::kTargetTooLong;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || !IsToken(line.substr(0, colon)))
            return HeadResult::kMalformed;
        // No check is made for duplicate names here; FramingOf counts content-length fields
        // itself.
        head.fields.emplace_back(Lower(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    return HeadResult::kComplete;
}

// Starts as kNone, the answer when neither field is present.
BodyFraming FramingOf(const RequestHead& head) {
    BodyFraming framing;
    const std::string* encoding = head.Field("transfer-encoding");
    const std::string* length = head.Field("content-length");
    std::size_t lengths = 0;
    // Field finds only the first content-length, so all of them are counted here to refuse a
    // second one.
    for (const auto& field : head.fields)
        lengths += field.first == "content-length" ? 1 : 0;
    if (encoding != nullptr) {
        // A transfer-encoding other than "chunked", or one sent together with a content-length, is
        // kMalformed.
        framing.kind = Lower(*encoding) == "chunked" && length == nullptr ? BodyFraming::Kind::kChunked
                                                                         : BodyFraming::Kind::kMalformed;
    } else if (length != nullptr) {
        // Only a single content-length of 1 to 18 digits gives kLength. A sign, blanks or a repeat
        // give kMalformed.
        framing.kind = lengths == 1 && IsDecimal(*length) ? BodyFraming::Kind::kLength : BodyFraming::Kind::kMalformed;
        if (framing.kind == BodyFraming::Kind::kLength)
            framing.length = static_cast<std::size_t>(std::stoull(*length));
    }
    return framing;
}

// Bytes may be cut anywhere between calls: a partial size line stays in line_ and a partial chunk
// is counted by remaining_. After kDone or a refusal, the remaining bytes of that call are left
// unread.
ChunkedBody::State ChunkedBody::Take(const char* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        switch (step_) {
            case Step::kSize:
            case Step::kTrailer: {
                const char c = bytes[at++];
                if (c != '\n') {
                    line_ += c;
                    // trailers_ counts every trailer byte over all trailer lines, so many short
                    // trailers are held to eight times the line limit as well.
                    if (line_.size() > kLongestChunkLine || (step_ == Step::kTrailer && ++trailers_ > kLongestChunkLine * 8))
                        return State::kMalformed;
                    continue;
                }
                // Every size and trailer line must end in "\r\n"; a bare '\n' is malformed.
                if (line_.empty() || line_.back() != '\r')
                    return State::kMalformed;
                line_.pop_back();
                // Trailer lines are read and dropped; the first empty one ends the body.
                if (step_ == Step::kTrailer) {
                    const bool end = line_.empty();
                    line_.clear();
                    if (end)
                        return State::kDone;
                    continue;
                }
                // Anything after ';' is a chunk extension and is ignored: "1a;x=y" gives "1a",
                // which is 26 bytes.
                const std::string digits = line_.substr(0, line_.find(';'));
                line_.clear();
                // With at most 15 hex digits the size fits in 60 bits, so std::stoull cannot
                // overflow.
                if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    return State::kMalformed;
                remaining_ = static_cast<std::size_t>(std::stoull(digits, nullptr, 16));
                // body_ never holds more than limit_, since each chunk is checked before its data
                // is taken, so the subtraction cannot wrap.
                if (remaining_ > limit_ - body_.size())
                    return State::kTooLarge;
                // A size of zero is the last chunk; trailers follow it.
                step_ = remaining_ == 0 ? Step::kTrailer : Step::kData;
                break;
            }
            case Step::kData: {
                // Takes what this call holds of the chunk, at most remaining_, and leaves the rest
                // for the next call.
                const std::size_t taken = std::min(remaining_, size - at);
                body_.append(bytes + at, taken);
                at += taken;
                remaining_ -= taken;
                if (remaining_ == 0) {
                    step_ = Step::kDataEnd;
                    line_.clear();
                }
                break;
            }
            case Step::kDataEnd: {
                // Gathers the two bytes after the chunk's data one by one, since they may arrive
                // in separate calls.
                line_ += bytes[at++];
                if (line_.size() == 2) {
                    if (line_ != "\r\n")
                        return State::kMalformed;
                    line_.clear();
                    step_ = Step::kSize;
                }
                break;
            }
        }
    }
    return State::kMore;
}
