#pragma once

#include <string>

namespace ostrel {

// One GET of an absolute address; the body, with any zero bytes dropped the way the chunked
// reading drops them, goes to `body`. Returns 0 whatever the HTTP status, or the libcurl result.
int HttpGetText(const std::string& url, std::string& body);

} // namespace ostrel
