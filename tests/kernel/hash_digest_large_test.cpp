// Digests of 512 MiB, whose bit length no longer fits in 32 bits: the run
// needs an optimised build without sanitizers, the release tree's.
#include "digest_test_hex.h"
#include "kernel/zp_digest.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using digest_test::Hex;

// 2^29 bytes are 2^32 bits: a bit length kept in 32 bits wraps to 0 here.
TEST(DigestLarge, RangeOf512MiBGetsItsFullBitLength)
{
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs an optimised build without sanitizers";
#endif
    std::vector<unsigned char> zeros(1 << 20);
    Md5Stream md5;
    Sha256Stream sha;
    for (int i = 0; i < 512; ++i)
    {
        md5.Update(zeros.data(), zeros.size());
        sha.Update(zeros.data(), zeros.size());
    }
    unsigned char md5Out[MD5_DIGEST_SIZE], shaOut[SHA256_DIGEST_SIZE];
    md5.Final(md5Out);
    sha.Final(shaOut);
    // head -c 536870912 /dev/zero | md5sum (sha256sum)
    EXPECT_EQ(Hex(md5Out, sizeof md5Out), "aa559b4e3523a6c931f08f4df52d58f2");
    EXPECT_EQ(Hex(shaOut, sizeof shaOut), "9acca8e8c22201155389f65abbf6bc9723edc7384ead80503839f49dcc56d767");
}
