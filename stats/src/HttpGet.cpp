#include "HttpGet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ostrel {
namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr std::size_t kChunkSize = 1024;
// A server that sends nothing for this long has stalled; without a limit the installer would
// wait for ever.
constexpr long kDefaultStallSeconds = 30;

// The answer is taken in chunks of at most 1024 bytes, each as text up to its first zero byte.
size_t AppendChunks(char* data, size_t size, size_t count, void* userData) {
    auto* body = static_cast<std::string*>(userData);
    const size_t length = size * count;
    try {
        for (size_t offset = 0; offset < length; offset += kChunkSize) {
            const size_t chunk = std::min(kChunkSize, length - offset);
            const void* zero = std::memchr(data + offset, '\0', chunk);
            body->append(data + offset, zero != nullptr
                                            ? static_cast<const char*>(zero) - (data + offset)
                                            : chunk);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return length;
}

long StallSeconds() {
    if (const char* text = std::getenv("OSTREL_STALL_SECONDS")) {
        const long seconds = std::strtol(text, nullptr, 10);
        if (seconds > 0)
            return seconds;
    }
    return kDefaultStallSeconds;
}

} // namespace

int HttpGetText(const std::string& url, std::string& body) {
    body.clear();
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return CURLE_OUT_OF_MEMORY;
    // The answer must come from the server itself, never from a cache on the way.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Ostrelmeter");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, StallSeconds());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendChunks);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return result;
}

} // namespace ostrel
