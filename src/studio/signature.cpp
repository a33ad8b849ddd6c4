/*
 * Signs and checks studio requests and answers with HMAC-SHA256 from GLib, all as lower-case hex.
 * Check rejects in order: an unsigned request, a badly formed field, a wrong signature, a time
 * outside the leeway, then a nonce already seen. SignAnswer binds an answer's status and body to
 * the request's signature. Nonces are kept in nonces_ and in byTime_, and these are pruned
 * together under the mutex.
 */
#include "studio/signature.h"

#include <glib.h>

namespace {

// The most nonces kept: far more than a page sends in a minute, and a
// bound on what even the token's holder can make the studio keep.
const std::size_t kMostNonces = 100000;

// Takes ownership of a GLib-allocated string, copies it and frees it; null becomes "".
std::string Taken(gchar* text) {
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

// Lower case only, as GLib writes its digests.
bool IsHex(const std::string& text, std::size_t shortest, std::size_t longest) {
    return text.size() >= shortest && text.size() <= longest &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Eighteen digits keep std::stoll in range.
bool IsWholeNumber(const std::string& text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string Sha256(const std::string& bytes) {
    return Taken(g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                             bytes.size()));
}

std::string Hmac(const std::string& key, const std::string& message) {
    return Taken(g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size(),
                                         reinterpret_cast<const guchar*>(message.data()), message.size()));
}

std::string RequestMessage(const std::string& method, const std::string& target, const std::string& time,
                           const std::string& nonce, const std::string& bodyDigest) {
    return method + "\n" + target + "\n" + time + "\n" + nonce + "\n" + bodyDigest;
}

// The leading "answer" line, and the status number where a request has its target, keep answer
// messages apart from request messages under the same key.
std::string AnswerMessage(int status, const std::string& requestSignature, const std::string& bodyDigest) {
    return "answer\n" + std::to_string(status) + "\n" + requestSignature + "\n" + bodyDigest;
}

// Every byte is compared, whatever the first difference, so the time taken does not show where the
// digests first differ.
bool SameDigest(const std::string& given, const std::string& expected) {
    if (given.size() != expected.size())
        return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
    return difference == 0;
}

SignatureCheck::Verdict SignatureCheck::Check(const std::string& method, const std::string& target,
                                              const SignedFields& fields, std::int64_t nowMs) {
    // Only all three fields empty counts as unsigned; any of them present makes the others
    // required.
    if (fields.time.empty() && fields.nonce.empty() && fields.signature.empty())
        return Verdict::kUnsigned;
    // The body digest must be 64 hex digits, the length of a SHA-256 digest.
    if (!IsWholeNumber(fields.time) || !IsHex(fields.nonce, 16, 64) || !IsHex(fields.bodyDigest, 64, 64) ||
        !IsHex(fields.signature, 64, 64))
        return Verdict::kWrong;
    const std::string expected =
        Hmac(key_, RequestMessage(method, target, fields.time, fields.nonce, fields.bodyDigest));
    if (!SameDigest(fields.signature, expected))
        return Verdict::kWrong;
    // The nonce is recorded only after the signature checks, so a request without the key cannot
    // fill the store.
    const std::int64_t time = std::stoll(fields.time);
    if (time < nowMs - kLeewayMs || time > nowMs + kLeewayMs)
        return Verdict::kStale;
    const std::lock_guard<std::mutex> lock(mutex_);
    // Nonces older than the leeway can't come again: their time is stale.
    while (!byTime_.empty() && (byTime_.begin()->first < nowMs - kLeewayMs || nonces_.size() >= kMostNonces)) {
        nonces_.erase(byTime_.begin()->second);
        byTime_.erase(byTime_.begin());
    }
    // emplace fails on a nonce already seen, and nothing is added to byTime_ then.
    if (!nonces_.emplace(fields.nonce, time).second)
        return Verdict::kReplayed;
    byTime_.emplace(time, fields.nonce);
    return Verdict::kGood;
}

std::string SignatureCheck::SignAnswer(int status, const std::string& requestSignature,
                                       const std::string& body) const {
    return Hmac(key_, AnswerMessage(status, requestSignature, Sha256(body)));
}

// Only a missing signature is 401; every other verdict maps to 403.
int VerdictStatus(SignatureCheck::Verdict verdict) {
    return verdict == SignatureCheck::Verdict::kUnsigned ? 401 : 403;
}

std::string VerdictSentence(SignatureCheck::Verdict verdict) {
    switch (verdict) {
        case SignatureCheck::Verdict::kGood: return "";
        case SignatureCheck::Verdict::kUnsigned:
            return "the request is not signed: open the address gtbstudio printed";
        case SignatureCheck::Verdict::kWrong:
            return "the request's signature is wrong: open the address gtbstudio printed";
        case SignatureCheck::Verdict::kStale: return "the request's time is not the studio's: check the clock";
        case SignatureCheck::Verdict::kReplayed: return "the request was sent before, and is answered once";
    }
    return "";
}
