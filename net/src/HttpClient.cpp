#include "net/HttpClient.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// A "Location:" value must fit here with its terminator; a longer one is not followed.
constexpr std::size_t kRedirectTargetSize = 256;

CURL* Curl(void* handle) {
    return static_cast<CURL*>(handle);
}

// Write function of Get, for the body and (without a header function) the headers alike.
size_t AppendToBuffer(char* data, size_t size, size_t count, void* userData) {
    const size_t length = size * count;
    try {
        static_cast<std::string*>(userData)->append(data, length);
    } catch (const std::bad_alloc&) {
        return 0; // libcurl then fails the transfer with a write error
    }
    return length;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* userData) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(userData)) * size;
}

size_t CatchRedirect(char* data, size_t size, size_t count, void* userData) {
    const size_t length = size * count;
    static constexpr char kName[] = "Location:";
    constexpr size_t nameLength = sizeof(kName) - 1;
    if (length >= nameLength && std::memcmp(data, kName, nameLength) == 0) {
        auto* target = static_cast<std::string*>(userData);
        const size_t valueLength = length - nameLength;
        if (valueLength < kRedirectTargetSize)
            target->assign(data + nameLength, valueLength);
        else
            target->clear(); // a cut address would fetch something else
    }
    return length;
}

int RelayProgress(void* userData, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
                  curl_off_t) {
    if (downloadTotal == 0)
        return 0;
    const auto* request = static_cast<const DownloadRequest*>(userData);
    if (request->progressCallback == nullptr)
        return 0;
    return request->progressCallback(request->userData, static_cast<double>(downloaded) * 100.0 /
                                                            static_cast<double>(downloadTotal));
}

std::string Trim(const std::string& text) {
    static constexpr char kBlanks[] = " \r\n\t";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace

CHttpException::CHttpException(int code)
    : code(code), message("CURL Error Code: " + std::to_string(code)) {}

CHttpException::CHttpException(std::string message) : message(std::move(message)) {}

HttpClient::HttpClient(std::string userAgent)
    : handle(curl_easy_init()), userAgent(std::move(userAgent)) {}

HttpClient::~HttpClient() {
    curl_easy_cleanup(Curl(handle));
}

void HttpClient::Get(const std::string& baseUrl, const std::string& query, std::string& result) {
    CURL* curl = Curl(handle);
    if (curl == nullptr)
        throw CHttpException(CURLE_FAILED_INIT);
    // Options of an earlier operation would point at its dead buffers and request.
    curl_easy_reset(curl);

    const std::string url = query.empty() ? baseUrl : baseUrl + "?" + query;
    std::string body;
    std::string headers; // filled through the same append routine, then dropped
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 0L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout));
    if (!cookie.empty())
        curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
    if (!userAgent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());

    const CURLcode performed = curl_easy_perform(curl);
    if (performed != CURLE_OK)
        throw CHttpException(performed);
    long status = 0;
    const CURLcode queried = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (queried != CURLE_OK)
        throw CHttpException(queried);
    if (status != 200 && status != 302)
        throw CHttpException("http response error. response code is " + std::to_string(status));
    result.assign(body.c_str());
}

int HttpClient::DownloadToFile(const DownloadRequest& request) {
    std::string redirectTarget;
    std::FILE* file = std::fopen(request.filePath.c_str(), "wb+");
    if (file == nullptr)
        return -1;
    CURL* curl = Curl(handle);
    if (curl == nullptr) {
        std::fclose(file);
        return CURLE_FAILED_INIT;
    }
    curl_easy_reset(curl);

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CatchRedirect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &redirectTarget);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, RelayProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<DownloadRequest*>(&request));

    CURLcode performed = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (performed == CURLE_OK && status == 302 && !redirectTarget.empty()) {
        const std::string target = Trim(redirectTarget);
        // The file is for the target's body alone: the redirect answer's own page would
        // otherwise stand in front of it.
        std::fflush(file);
        std::rewind(file);
        if (ftruncate(fileno(file), 0) != 0) {
            std::fclose(file);
            return CURLE_WRITE_ERROR;
        }
        // The address came from the server: it may name another web address, never a local
        // file or another protocol.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
        performed = curl_easy_perform(curl);
    }
    // The last buffered bytes reach the disk here; losing them is a failed download.
    if (std::fclose(file) != 0 && performed == CURLE_OK)
        performed = CURLE_WRITE_ERROR;

    if (performed != CURLE_OK)
        return performed;
    status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status == 200 ? 0 : static_cast<int>(status);
}
