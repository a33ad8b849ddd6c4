// How the studio's page and server know each other without ever sending
// the secret: every API request carries an HMAC-SHA-256, made with the
// token as the key, over its method, its path, the time, a nonce used once
// and a digest of its body; every answer carries one over its status, the
// request's signature and its own body. A stand-in server on the same port
// cannot sign, so the page trusts nothing it did not sign.
#ifndef XBM2GTB_SIGNATURE_H
#define XBM2GTB_SIGNATURE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// Header fields of a signed request.
const char kTimeField[] = "X-Studio-Time";            // milliseconds since 1970
const char kNonceField[] = "X-Studio-Nonce";          // 16 to 64 hexadecimal digits, used once
const char kBodyField[] = "X-Studio-Body";            // the body's SHA-256, in hexadecimal
const char kSignatureField[] = "X-Studio-Signature";  // the HMAC-SHA-256, in hexadecimal

// Lower-case hexadecimal digests.
std::string Sha256(const std::string& bytes);
std::string Hmac(const std::string& key, const std::string& message);

// What a request's signature covers.
std::string RequestMessage(const std::string& method, const std::string& target, const std::string& time,
                           const std::string& nonce, const std::string& bodyDigest);

// What an answer's signature covers.
std::string AnswerMessage(int status, const std::string& requestSignature, const std::string& bodyDigest);

// Compares the whole of both, so that the time taken tells nothing of
// where a guess goes wrong.
bool SameDigest(const std::string& given, const std::string& expected);

// The fields of one request, as they came.
struct SignedFields {
    std::string time;
    std::string nonce;
    std::string bodyDigest;
    std::string signature;
};

// Checks signatures and remembers the nonces of those it accepted, for as
// long as their time is current, so that no request is answered twice.
class SignatureCheck {
public:
    explicit SignatureCheck(std::string key) : key_(std::move(key)) {}

    enum class Verdict { kGood, kUnsigned, kWrong, kStale, kReplayed };

    // The request's fields against its method and target, at `nowMs`.
    Verdict Check(const std::string& method, const std::string& target, const SignedFields& fields,
                  std::int64_t nowMs);

    // The signature of an answer to a request signed `requestSignature`.
    std::string SignAnswer(int status, const std::string& requestSignature, const std::string& body) const;

    // How far a request's time may be from the studio's clock.
    static const std::int64_t kLeewayMs = 60000;

private:
    std::string key_;
    std::mutex mutex_;
    std::multimap<std::int64_t, std::string> byTime_;  // nonces, by the time they came with
    std::map<std::string, std::int64_t> nonces_;
};

// The refusal a verdict earns: its HTTP status and sentence.
int VerdictStatus(SignatureCheck::Verdict verdict);
std::string VerdictSentence(SignatureCheck::Verdict verdict);

#endif
