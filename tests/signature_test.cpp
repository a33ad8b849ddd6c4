// The studio's signatures: a request's checked against its method, path,
// time, nonce and body, once; an answer's made over its status, the
// request's signature and its body. The expected digests are worked out
// here with GLib, apart from the unit's own code.
#include "studio/signature.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace {

// The one key is used both by SignatureCheck and by GlibHmac below, so a digest the unit makes can
// be compared with one worked out apart from it.
const std::string kKey = "0123456789abcdef0123456789abcdef";
// The "now" handed to Check, and the default time of Signed, so a request built with the default
// is fresh; it is in milliseconds, as kLeewayMs is subtracted from it below.
const std::int64_t kNow = 1800000000000;

// Gives HMAC-SHA256 as lowercase hexadecimal; GLib hands back a newly allocated string, so it is
// copied into a std::string before g_free releases it.
std::string GlibHmac(const std::string& key, const std::string& message) {
    gchar* hex = g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size(),
                                         reinterpret_cast<const guchar*>(message.data()), message.size());
    const std::string copy = hex;
    g_free(hex);
    return copy;
}

// The request's message joins method, target, time, nonce and body digest with newlines, and is
// signed with GLib. Only the body digest comes from the unit's own Sha256, so the HMAC is checked
// apart from the unit.
SignedFields Signed(const std::string& method, const std::string& target, const std::string& body,
                    std::int64_t time = kNow, const std::string& nonce = "00112233445566778899aabbccddeeff") {
    SignedFields fields;
    fields.time = std::to_string(time);
    fields.nonce = nonce;
    fields.bodyDigest = Sha256(body);
    fields.signature = GlibHmac(kKey, method + "\n" + target + "\n" + fields.time + "\n" + nonce + "\n" +
                                          fields.bodyDigest);
    return fields;
}

// The last hexadecimal digit changed: a compare that looked at less than
// every byte could miss it.
std::string LastDigitChanged(std::string hex) {
    // Whatever the digit was, '0' turns into '1' and anything else into '0', so the result always
    // differs from the input in exactly one place.
    hex.back() = hex.back() == '0' ? '1' : '0';
    return hex;
}

TEST(SignatureTest, ComparesEveryByte) {
    const std::string digest = Sha256("x");
    EXPECT_TRUE(SameDigest(digest, digest));
    EXPECT_FALSE(SameDigest(LastDigitChanged(digest), digest));
    std::string first = digest;
    // Flipping between 'a' and 'b' changes the first byte whatever it held, the counterpart of the
    // last-digit change above.
    first[0] = first[0] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(SameDigest(first, digest));
    // A 63-character prefix of the 64-digit SHA-256 hex matches in every byte it has, so only a
    // length check refuses it.
    EXPECT_FALSE(SameDigest(digest.substr(0, 63), digest));
    EXPECT_FALSE(SameDigest("", digest));
}

// One SignatureCheck serves every case and keeps the nonces it has taken, so each case has its own
// nonce; otherwise a refusal could be a replay rather than the fault the case is about.
TEST(SignatureTest, TakesEachGoodRequestOnceAndNothingElse) {
    SignatureCheck check(kKey);
    using Verdict = SignatureCheck::Verdict;
    const SignedFields good = Signed("POST", "/api/save", "{}");
    // A fresh nonce whose signature then gets its last digit changed.
    SignedFields lastByte = Signed("POST", "/api/save", "{}", kNow, "ffeeddccbbaa99887766554433221100");
    lastByte.signature = LastDigitChanged(lastByte.signature);
    // The signature covers the digest of "{}", but the digest sent is that of another body, so the
    // two disagree.
    SignedFields otherBody = Signed("POST", "/api/save", "{}", kNow, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    otherBody.bodyDigest = Sha256("{\"show\":1}");
    // In order: nothing signed, a wrong last digit, a body that doesn't match, a signature made
    // for another path, a time one millisecond past the leeway, and a correctly signed nonce that
    // is only "short", which is still judged wrong.
    const std::pair<SignedFields, Verdict> cases[] = {
        {SignedFields{}, Verdict::kUnsigned},
        {lastByte, Verdict::kWrong},
        {otherBody, Verdict::kWrong},
        {Signed("POST", "/api/build", "{}", kNow, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"), Verdict::kWrong},
        {Signed("POST", "/api/save", "{}", kNow - SignatureCheck::kLeewayMs - 1, "cccccccccccccccccccccccccccccccc"),
         Verdict::kStale},
        {Signed("POST", "/api/save", "{}", kNow, "short"), Verdict::kWrong},
    };
    for (const auto& [fields, verdict] : cases)
        EXPECT_EQ(check.Check("POST", "/api/save", fields, kNow), verdict) << fields.nonce;
    // The good request is checked only after every refused case, and its nonce is used by none of
    // them, so this is its first time.
    EXPECT_EQ(check.Check("POST", "/api/save", good, kNow), Verdict::kGood);
    // The same fields a second later are within the leeway, so only the remembered nonce turns
    // them into kReplayed.
    EXPECT_EQ(check.Check("POST", "/api/save", good, kNow + 1000), Verdict::kReplayed);
    EXPECT_EQ(VerdictStatus(Verdict::kUnsigned), 401);
    EXPECT_EQ(VerdictStatus(Verdict::kReplayed), 403);
}

TEST(SignatureTest, SignsAnAnswerOverItsStatusTheRequestAndItsBody) {
    const SignatureCheck check(kKey);
    // An answer is signed over the request's signature, so any signature will do here; this one is
    // for GET /api/show with an empty body.
    const std::string request = Signed("GET", "/api/show", "").signature;
    // The answer's message begins with the word "answer", where a request's begins with its
    // method, followed by the status, the request's signature and the body's digest.
    EXPECT_EQ(check.SignAnswer(200, request, "{\"a\":1}"),
              GlibHmac(kKey, "answer\n200\n" + request + "\n" + Sha256("{\"a\":1}")));
    // A status of 201 gives another signature, so the status is part of what is signed.
    EXPECT_NE(check.SignAnswer(201, request, "{\"a\":1}"), check.SignAnswer(200, request, "{\"a\":1}"));
}

}  // namespace
