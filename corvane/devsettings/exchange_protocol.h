// The two ways every settings page talks to the device through the facade.
//
// Read: delete the page's exchange file ".\<Name>.xin", call the facade's
// getter, and when it returns a non-empty text (the device answered and the
// getter wrote the file) read the file. An empty text means no answer; the
// file is then absent, and nothing of an earlier device can be read by
// mistake because it was deleted first.
//
// Write: the page encodes its record (little-endian, fixed layout) and
// hands the bytes to the facade's setter, which returns 0 when the device
// accepted the record and non-zero otherwise (1: no settings connection).
//
// Both run on workers only: a device command may take 8 s (24 s for a
// restart). Each takes the facade's lock for the whole exchange, so no other
// caller's property puts or exchange of the same file come in between.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/devsettings/cancel_token.h"
#include "corvane/live/facade_control.h"
#include "platform/automation/automation.h"
#include "platform/base/ini_document.h"

namespace corvane::devsettings {

// The exchange files of the facade's settings getters.
enum class ExchangeFile : uint8_t {
    kNetInfo,
    kTimeInfo,
    kCloudAlarm,
    kMailInfo,
    kOsdInfo,
    kMotionDetection,
    kI2ODetection,
    kCoverDetection,
    kTimingCapture,
    kTimingRecord,
};
inline constexpr ExchangeFile kAllExchangeFiles[] = {
    ExchangeFile::kNetInfo,      ExchangeFile::kTimeInfo,       ExchangeFile::kCloudAlarm,
    ExchangeFile::kMailInfo,     ExchangeFile::kOsdInfo,        ExchangeFile::kMotionDetection,
    ExchangeFile::kI2ODetection, ExchangeFile::kCoverDetection, ExchangeFile::kTimingCapture,
    ExchangeFile::kTimingRecord,
};

// "KVNetInfo.xin", ...
std::string_view ExchangeFileName(ExchangeFile file);
// The file in the working (data) folder.
std::filesystem::path ExchangeFilePath(ExchangeFile file);
// Deletes every exchange file (the container does at each opening, so no
// page can show what an earlier device wrote).
void DeleteExchangeFiles();

// The setters that take a record.
enum class RecordSetter : uint8_t { kNetInfo, kTimeInfo, kInitSet, kCloudAlarm, kSDRecord };

// Setter results.
inline constexpr int32_t kWriteDone = 0;
inline constexpr int32_t kWriteNoConnection = 1;

struct ReadOutcome {
    bool answered = false;  // the getter returned a non-empty text
    // The file as read right after the getter (empty when not answered or
    // the file was not to be read).
    platform::ini::IniDocument doc;
};

// One read: delete, get, read (`read_file` false: the fetch-only actions
// that only make the device send its settings). Null facade: no answer.
ReadOutcome ReadExchange(live::FacadeControl* facade, ExchangeFile file, bool read_file = true);

// The read with retries: the file is deleted once before the first call;
// `retries` more calls follow, `retry_ms` apart, until one is answered.
// Stops early, unanswered, when `cancel` is cancelled.
ReadOutcome FetchExchange(live::FacadeControl* facade, ExchangeFile file, int retries, int retry_ms,
                          const CancelToken& cancel);

// The write: the record's bytes to the setter. Null facade: no connection.
int32_t WriteRecord(live::FacadeControl* facade, RecordSetter setter,
                    const platform::automation::Bytes& record);

}  // namespace corvane::devsettings
