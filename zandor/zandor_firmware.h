/* Firmware packages ("PK2") of the camera network library: the check of a
   package file and its upload to a device's update service.

   A package holds items: files to store on the device and shell commands to
   run there, each with its MD5 digest; item data is scrambled with an 8-byte
   key (a setting, see pk2_format.h). The upload stops the device's CTP
   service over the connection, connects to its update service on the same
   address and port and sends every item, reporting progress. */
#pragma once

#include <stdint.h>

#include "zandor/zandor_ctp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Progress codes of an upload. */
enum CtpUploadProgressCode {
    kUploadFileStarted = 1,    /* text: "<name>[<size>B]" */
    kUploadItemDone = 2,       /* an item was accepted */
    kUploadServiceStopped = 3, /* number 0: the CTP service was told to stop */
    kUploadPercent = 4,        /* number: 0 to 100 of the current file sent */
    kUploadCommand = 5         /* text: the command being sent */
};

/* Progress callback, on the uploading thread. `text` is set for codes 1 and
   5 (valid during the call only) and null otherwise; `number` is set for
   codes 3 and 4 and 0 otherwise. */
typedef void (*CtpUploadProgress)(int32_t code, int32_t number, const char* text, void* context);

/* Results of an upload besides 0 and the library's codes: */
enum CtpUploadResult {
    kUploadReceiveError = -1,   /* the update service's socket failed */
    kUploadNoReply = -2,        /* no reply within the reply wait (8 s) */
    kUploadBadReply = -3,       /* a reply line not starting with "REPLY " */
    kUploadClosed = -4,         /* the update service closed the connection */
    kUploadSendFailed = -5,     /* a message could not be sent whole */
    kUploadRefused = 1,         /* the update service refused an item */
    kUploadOtherHardware = 1108 /* the package is for other hardware */
};

/* Checks the package at `path` and uploads it on a connected connection.
   Returns 0 when every item was accepted; 13 not connected; 1106 package not
   readable; 1101 package not sound (checked before anything is sent); 1108
   package for other hardware; the code of the stop command; 12 the update
   service did not answer its probe with "OK"; 1 when it could not be reached
   in 10 attempts; a code above for an item. Once the stop command succeeded
   the connection stays closed whatever the outcome. Blocks for at least 3 s
   plus the transfer. */
ZANDOR_API int32_t CTPUploadFirmware(CtpConnection* conn, const char* path,
                                     CtpUploadProgress progress, void* context);

/* Checks the package at `path`: returns its hardware code (0 or more) when it
   is sound, else -1. `*item_count` receives the header's item count whenever
   a whole header was read; `*reserved1` and `*reserved2` are set to 0. Any
   output may be null. */
ZANDOR_API int32_t ZKH_VerifyFile(const char* path, int32_t* reserved1, int32_t* reserved2,
                                  uint32_t* item_count);

#ifdef __cplusplus
}
#endif
