/*
 * Computes MD5 and SHA-256 digests with OpenSSL's one-shot EVP_Digest and renders them as
 * lower-case hexadecimal text; also compares strings with CRYPTO_memcmp so that equal-length
 * inputs take the same time.
 */
#include "Hashing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace Portal {

namespace {

std::string DigestHex(const EVP_MD* type, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // When hashing fails the result is the empty string, never a partial digest.
    if (EVP_Digest(data.data(), data.size(), digest, &size, type, nullptr) != 1)
        return {};
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // Each byte becomes two digits, high nibble first, so 0x3A gives "3a".
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0F]);
    }
    return text;
}

} // namespace

std::string Md5Hex(std::string_view data) {
    return DigestHex(EVP_md5(), data);
}

std::string Sha256Hex(std::string_view data) {
    return DigestHex(EVP_sha256(), data);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace Portal
