/*
 * Checks the MD5 and SHA-256 code against known digests, in the one-call form and as streams fed
 * in pieces, and then the conversion of digests to text. Digests are compared as lower-case hex,
 * so a failure prints something readable. The stream test takes the one-call result as its
 * reference, so it proves correctness only as long as the fixed digests above it hold.
 */
#include "digest_test_hex.h"
#include "kernel/zp_digest.h"
#include "kernel/zp_string.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using digest_test::Hex;

namespace {
// The length is passed separately, so zero bytes inside a message count like any others. The
// digest is raw bytes without a terminator, hence the explicit size for Hex.
std::string Md5Hex(const std::string& message)
{
    unsigned char digest[MD5_DIGEST_SIZE];
    Md5Digest(message.data(), message.size(), digest);
    return Hex(digest, sizeof digest);
}

std::string Sha256Hex(const std::string& message)
{
    unsigned char digest[SHA256_DIGEST_SIZE];
    Sha256Digest(message.data(), message.size(), digest);
    return Hex(digest, sizeof digest);
}

// 56 bytes is the shortest length whose padding needs a second block: one marker byte and eight
// length bytes make 65, one more than the 64 of a block.
const std::string k56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes plus the nine bytes of marker and length make 121, which still fits in two blocks.
const std::string k112 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                         "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
// Three sentences of 45 bytes make 135, enough for the longest prefix of 128 taken below. With a
// shorter text substr would quietly return fewer bytes than asked for.
const std::string kFox = "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog. "
                         "The quick brown fox jumps over the lazy dog. ";
} // namespace

TEST(Md5Digest, ReproducesTheStandardTestSuite)
{
    struct Case
    {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {k56, "8215ef0796a20bcaaae116d3876c664a"},
        {k112, "03dd8807a93175fb062dfb55dc7d359c"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    // The million-byte message is exactly 15625 blocks of 64 bytes, so its padding takes a block
    // of its own.
    for (const Case& c : cases)
        EXPECT_EQ(Md5Hex(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256Digest, ReproducesTheStandardTestVectors)
{
    struct Case
    {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {k56, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {k112, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
}

// Lengths where the padding and the bit length spill into one more block.
// Digests computed with md5sum and sha256sum.
TEST(Digest, LengthsAroundThePaddingBoundaries)
{
    struct Case
    {
        size_t length;
        const char* md5;
        const char* sha256;
    };
    // Marker and length add nine bytes. 55 therefore fills one block exactly and 56 needs two; 119
    // fills two and 120 needs three. At 64 and 128 the message ends on a block edge and the last
    // block is padding alone.
    const Case cases[] = {
        {55, "02d3c665bf9cc21f31651cdc7f2ccdea", "24f97e70d9742a384ecd9abb0a543b15eba57b06aa5084991a5d6705a32bfe1f"},
        {56, "b35c6984867c4dc932f9d42ba87cc3b5", "f1629a1264c01780c6a928c503a7b440059992800034238d1ce1fc439f7f2038"},
        {63, "b1b073bd98cf9a2c4046024b0e1b6fce", "f35d185537ff4332e1c413bd5875ae84554231d2205332bf8076c3ffdea82e0e"},
        {64, "3ec457cb6db1e6bcd662c3f3f4fe630c", "3e65a688760ada5cffafb936ef148f2399478da10c177369b4ff6931e0df2881"},
        {65, "b55db249d5c7542264eecb1540835baf", "dea97e0b2552edb41fe9bbb4fef494b7374306bbcb9be507fbff71ae3e621058"},
        {119, "a658d486ce1fe4acf615be3bdc9ca3da", "693ec834a9f17110c83394a10636ca8fddcb77b6fc3c570c36622153d01cec0c"},
        {120, "a40e012c4c969f40fa07a92cef43cf28", "31391c3f849493441c34ffcf97c909e5235f78f1c14db6711d936b9f9b7ae81b"},
        {128, "78e6ccc74d5b610483216ffed1742ba2", "c0fba172855edd92a8397efa97db58c0012886ae9e6021588fa18df1c3556fc6"},
    };
    for (const Case& c : cases)
    {
        std::string message = kFox.substr(0, c.length);
        EXPECT_EQ(Md5Hex(message), c.md5) << c.length;
        EXPECT_EQ(Sha256Hex(message), c.sha256) << c.length;
    }
}

namespace {
// Feeds the message in three pieces cut at a and b, with an empty null piece
// between them, then finishes.
template <class Stream, size_t Size>
std::string PiecewiseHex(Stream& stream, const std::string& message, size_t a, size_t b)
{
    // Needs a <= b <= message.size(): the piece lengths are unsigned differences and would wrap to
    // huge values otherwise.
    const char* p = message.data();
    stream.Update(p, a);
    // A null pointer must be ignored even with a length of 5; the digest may neither change nor
    // count those bytes.
    stream.Update(nullptr, 5);
    stream.Update(p + a, b - a);
    stream.Update(p + b, message.size() - b);
    unsigned char digest[Size];
    // The stream comes in by reference, so whatever state Final leaves behind is what the next cut
    // starts from.
    stream.Final(digest);
    return Hex(digest, Size);
}
} // namespace

TEST(Digest, PiecesGiveTheDigestOfTheWholeAndTheStreamStartsOver)
{
    std::string message;
    // Because 37 is odd, the bytes run through all 256 values before repeating, zero included. At
    // 300 bytes the message spans four full blocks and part of a fifth.
    for (int i = 0; i < 300; ++i)
        message += static_cast<char>(i * 37 + 11);
    const std::string md5Whole = Md5Hex(message);
    const std::string shaWhole = Sha256Hex(message);

    // One stream of each kind for all cuts: Final must leave it fresh.
    Md5Stream md5;
    Sha256Stream sha;
    // Cuts at 0 and 300 make empty pieces. 63/64 stops one byte short of a block and then
    // completes it, 64/128 hands over whole blocks, and 10/200 and 65/299 start the middle piece
    // with a partly filled block.
    const size_t cuts[][2] = {{0, 0}, {1, 2}, {63, 64}, {64, 128}, {10, 200}, {65, 299}, {300, 300}, {0, 300}};
    for (const auto& cut : cuts)
    {
        // The extra parentheses keep the macro from splitting its argument at the comma between
        // the template parameters.
        EXPECT_EQ((PiecewiseHex<Md5Stream, MD5_DIGEST_SIZE>(md5, message, cut[0], cut[1])), md5Whole)
            << cut[0] << "/" << cut[1];
        EXPECT_EQ((PiecewiseHex<Sha256Stream, SHA256_DIGEST_SIZE>(sha, message, cut[0], cut[1])), shaWhole)
            << cut[0] << "/" << cut[1];
    }
}

TEST(Digest, TextsAreLowerCaseDigitsInByteOrder)
{
    unsigned char md5[MD5_DIGEST_SIZE], sha[SHA256_DIGEST_SIZE];
    // Gives 0x0a, 0x1b, 0x2c and so on; at i = 15 the sum 0x109 is cut to 0x09. Bytes below 0x10
    // show that the leading zero digit is kept.
    for (uint32_t i = 0; i < SHA256_DIGEST_SIZE; ++i)
        sha[i] = static_cast<unsigned char>(i * 0x11 + 0x0A);
    // The shorter digest is the first 16 bytes of the longer one, so its text must equal the first
    // 32 digits of the other.
    std::memcpy(md5, sha, sizeof md5);
    CString md5Text = Md5ToText(md5);
    CString shaText = Sha256ToText(sha);
    EXPECT_STREQ(md5Text.GetText(), "0a1b2c3d4e5f708192a3b4c5d6e7f809");
    EXPECT_STREQ(shaText.GetText(), "0a1b2c3d4e5f708192a3b4c5d6e7f8091a2b3c4d5e6f8091a2b3c4d5e6f70819");
    EXPECT_EQ(md5Text.GetLength(), 32u);
    EXPECT_EQ(shaText.GetLength(), 64u);

    // Runs a real digest through the text form; the expected value is the "abc" entry of the test
    // suite above.
    Md5Digest("abc", 3, md5);
    EXPECT_STREQ(Md5ToText(md5).GetText(), "900150983cd24fb0d6963f7d28e17f72");
}
