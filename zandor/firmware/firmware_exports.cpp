// The exported firmware functions.
#include "zandor/ctp/ctp_library.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"
#include "zandor/firmware/firmware_api.h"
#include "zandor/firmware/pk2_upload.h"
#include "zandor/firmware/pk2_verify.h"

using namespace zandor;

extern "C" {

// An unknown handle ends here with kCtpOtherError; otherwise the result is that of
// Pk2UploadFirmware, run with its default options.
ZANDOR_API int32_t CTPUploadFirmware(CtpConnection* handle, const char* path,
                                     CtpUploadProgress progress, void* context) {
    auto conn = CtpLookup(handle);
    if (!conn) return kCtpOtherError;
    return Pk2UploadFirmware(*conn, path, progress, context);
}

// The item count is written even when the check fails: 0 if no whole header could be read, else
// the header's own count.
ZANDOR_API int32_t ZKH_VerifyFile(const char* path, int32_t* reserved1, int32_t* reserved2,
                                  uint32_t* item_count) {
    Pk2PackageInfo info;
    const int32_t r = Pk2VerifyPackage(path, &info);
    if (item_count) *item_count = info.item_count;
    if (reserved1) *reserved1 = 0;
    if (reserved2) *reserved2 = 0;
    return r;
}

}  // extern "C"
