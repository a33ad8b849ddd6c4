// A client of gtbstudio's API as the page is one: each request signed with
// the token, each answer checked for the studio's signature. The signing
// is written out here from the description of the API, apart from the
// server's own code, so that a fault in one is not mirrored in the other.
#ifndef XBM2GTB_TESTS_STUDIO_CLIENT_H
#define XBM2GTB_TESTS_STUDIO_CLIENT_H

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

struct StudioAnswer {
    int status = 0;  // 0 when the connection failed
    nlohmann::json body;
    std::string raw;
    std::map<std::string, std::string> fields;  // names in lower case
    bool signedByStudio = false;  // carries the studio's signature for this request
};

// The signing fields of one request, each of which a test may spoil.
struct RequestSignature {
    std::string time;
    std::string nonce;
    std::string bodyDigest;
    std::string signature;
};

std::string Sha256Hex(const std::string& bytes);
std::string Base64Decoded(const std::string& text);
std::string HmacHex(const std::string& key, const std::string& message);

class StudioClient {
public:
    // `host`: the studio's address and port, "127.41.7.201:38615".
    StudioClient(std::string host, std::string token) : host_(std::move(host)), token_(std::move(token)) {}

    // Signed as the page signs, with a fresh nonce and the time now.
    RequestSignature Sign(const std::string& method, const std::string& target, const std::string& body,
                          const std::string& key) const;
    RequestSignature Sign(const std::string& method, const std::string& target, const std::string& body) const {
        return Sign(method, target, body, token_);
    }

    StudioAnswer Get(const std::string& target) { return Send("GET", target, ""); }
    StudioAnswer Post(const std::string& target, const nlohmann::json& body) {
        return Send("POST", target, body.dump(), {{"Content-Type", "application/json"}});
    }
    StudioAnswer Upload(const std::string& target, const std::string& name, const std::string& bytes) {
        return Send("POST", target, bytes, {{"Content-Type", "application/octet-stream"}, {"X-File-Name", name}});
    }

    StudioAnswer Send(const std::string& method, const std::string& target, const std::string& body,
                      const std::map<std::string, std::string>& fields = {});
    // With the given signature fields (empty ones left out) and any other
    // fields, as they are.
    StudioAnswer SendSigned(const std::string& method, const std::string& target, const std::string& body,
                            const RequestSignature& signature, const std::map<std::string, std::string>& fields = {});

    const std::string& host() const { return host_; }

private:
    std::string host_;
    std::string token_;
};

// A new connection to `host` ("127.0.0.1:8080", "[::1]:8080"); -1 when it fails.
int ConnectTo(const std::string& host);

// Sends `request` as it is on a new connection and reads the whole answer
// (until the studio closes the connection, or `timeoutSeconds`).
std::string Exchange(const std::string& host, const std::string& request, int timeoutSeconds = 30);

// Resident memory of a process now, and at its peak, in kilobytes.
std::uint64_t ResidentKb(int pid);
std::uint64_t PeakResidentKb(int pid);

#endif
