#pragma once

#include <string>

namespace ostrel {

// The client identifier, computed once per process. Returns 0 or the errno value of the failing
// step; ENOTSUP when no MD5 digest is available.
int ObtainClientId(std::string& clientId);

// The identifier a report carries: the disk's, or, when the disk cannot be read (as for a user
// without rights to the raw device), the MD5 of the machine id, the form the installer stores
// in that case. Returns the disk's error when neither is available.
int ObtainReportClientId(std::string& clientId);

} // namespace ostrel
