#include "Md5.h"

#include <openssl/evp.h>

namespace ostrel {

std::string Md5Hex(const void* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool hashed = context != nullptr && EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1 &&
                        EVP_DigestUpdate(context, data, length) == 1 &&
                        EVP_DigestFinal_ex(context, digest, &digestLength) == 1 &&
                        digestLength == 16;
    EVP_MD_CTX_free(context);
    if (!hashed)
        return {};
    std::string text;
    text.reserve(32);
    for (unsigned int i = 0; i < digestLength; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0f];
    }
    return text;
}

} // namespace ostrel
