#pragma once
// A small blocking HTTP client over one libcurl easy handle. One client belongs to one thread.

#include <exception>
#include <string>

// Raised by HttpClient::Get. `Code()` is the libcurl result of a failed transfer, or 0 when the
// server answered with a status the client does not accept.
class CHttpException : public std::exception {
public:
    // "CURL Error Code: <code>".
    explicit CHttpException(int code);
    // Code 0 with the given message.
    explicit CHttpException(std::string message);
    ~CHttpException() override = default;

    const char* what() const noexcept override { return message.c_str(); }
    int Code() const { return code; }

private:
    int code = 0;
    std::string message;
};

// One file download. A non-zero return of `progressCallback` stops the transfer.
struct DownloadRequest {
    std::string url;
    std::string filePath;
    int (*progressCallback)(void* userData, double percentage) = nullptr;
    void* userData = nullptr;
};

class HttpClient final {
public:
    explicit HttpClient(std::string userAgent = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Empty texts and a time-out of 0 (no limit) leave the header or the limit out.
    void SetCookie(std::string value) { cookie = std::move(value); }
    void SetTimeout(int seconds) { timeout = seconds; }

    // Fetches `baseUrl` (+ "?" + `query` when the query is not empty, sent as it stands) into
    // `result`, cut at the body's first zero byte. 200 and 302 are success; a 302 is not
    // followed. Throws CHttpException otherwise.
    void Get(const std::string& baseUrl, const std::string& query, std::string& result);

    // Streams the address into the file. Returns 0 when the final answer is 200, -1 when the
    // file cannot be opened (nothing is requested then), the libcurl result of a failed transfer
    // (42 when the progress callback stopped it), or else the final HTTP status. One 302 with a
    // "Location:" header is followed by hand.
    int DownloadToFile(const DownloadRequest& request);

private:
    void* handle = nullptr; // CURL*, kept out of this header
    std::string cookie;
    std::string userAgent;
    int timeout = 0;
};
