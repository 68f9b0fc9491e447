#pragma once
// The install statistics library, libOstrel.so. Loaded with dlopen by the installer and the
// uninstaller; these two functions are all it exports.
//
// Environment variables it reads:
//   OSTREL_VM_CHECK=off       skip the virtual-machine check (operators who install inside a
//                             virtual machine on purpose; tests)
//   OSTREL_STATISTICS_BASE    statistics host instead of the built-in one, e.g.
//                             "http://127.0.0.1:8681"
// and, for tests only:
//   OSTREL_DISK_DEVICE        a disk image file read instead of the system disk
//   OSTREL_DISK_SERIAL_FILE   a file whose text stands for the disk's serial number
//   OSTREL_DMI_DIR            a folder read instead of /sys/class/dmi/id
//   OSTREL_STALL_SECONDS      how long a silent server is waited for (default 30)
//   OSTREL_MACHINE_ID_FILE    a file read instead of /etc/machine-id

#define OSTREL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Writes the machine's client identifier, 32 lower-case hexadecimal digits and a terminating
// zero, into `clientId` (at least 33 bytes). Returns 0, or the errno value of the step that
// failed; the buffer is then left untouched.
OSTREL_API int GetClientId(char* clientId);

// Reports an installation (`install` non-zero) or a removal (0) to the statistics service.
// The report carries the client identifier; when the system disk cannot be read (a user without
// rights to the raw device), it carries instead the MD5 of /etc/machine-id's text without
// surrounding blanks, in the same form, which is what the installer stores in that case.
// The texts go into the report's address as they stand, except blanks, control characters and
// "#", which cannot and are percent-escaped; the token signs the values as sent.
// Returns 0 when the report was sent and its answer read, 2 inside a virtual machine (nothing
// is sent), -1 when the server time answer is unusable (no report is sent), or else the
// libcurl or errno code of the step that failed.
OSTREL_API int Ostrel(const char* productId, const char* version, const char* packageName,
                      int install);

typedef int (*GetClientIdFunction)(char* clientId);
typedef int (*OstrelFunction)(const char* productId, const char* version, const char* packageName,
                              int install);

#ifdef __cplusplus
}
#endif
