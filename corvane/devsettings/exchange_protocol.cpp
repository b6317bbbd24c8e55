/*
 * Carries out reads and writes of device settings under the facade's lock. The table kFiles ties
 * each exchange file to its name and to the getter that fills it, so ReadExchange and
 * FetchExchange share GetAndRead and differ only in retrying. WriteRecord goes the other way and
 * picks the setter by a switch.
 */
#include "corvane/devsettings/exchange_protocol.h"

#include <system_error>

#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::devsettings {

namespace {

using Session = live::FacadeControl::Session;
using Getter = std::string (Session::*)();

struct FileRow {
    ExchangeFile file;
    std::string_view name;
    Getter getter;
};

// Each ExchangeFile value has its row here. A new one needs a row and an entry in
// kAllExchangeFiles, or RowOf falls back to the first row and the wrong file is deleted and read.
constexpr FileRow kFiles[] = {
    {ExchangeFile::kNetInfo, "KVNetInfo.xin", &Session::GetKVNetInfo},
    {ExchangeFile::kTimeInfo, "KVTimeInfo.xin", &Session::GetKVTimeInfo},
    {ExchangeFile::kCloudAlarm, "CloudAlarm.xin", &Session::GetCloudAlarmInfo},
    {ExchangeFile::kMailInfo, "KVMailInfo.xin", &Session::GetDevMailInfo},
    {ExchangeFile::kOsdInfo, "KVOSDInfo.xin", &Session::GetOSDInfo},
    {ExchangeFile::kMotionDetection, "KVMotionDetection.xin", &Session::GetMotionDetection},
    {ExchangeFile::kI2ODetection, "KVI2ODetection.xin", &Session::GetI2ODetection},
    {ExchangeFile::kCoverDetection, "CoverDetection.xin", &Session::GetCoverDetection},
    {ExchangeFile::kTimingCapture, "TimingCaptureDetection.xin", &Session::GetTimingCapture},
    {ExchangeFile::kTimingRecord, "TimingRecordDetection.xin", &Session::GetTimingRecord},
};

const FileRow& RowOf(ExchangeFile file) {
    for (const FileRow& row : kFiles)
        if (row.file == file) return row;
    return kFiles[0];
}

void DeleteFile(ExchangeFile file) {
    // The error-code form does not throw on a file system error, and a file that is already absent
    // is no error.
    std::error_code ec;
    std::filesystem::remove(ExchangeFilePath(file), ec);
}

// Getter and read, under the lock the caller holds.
ReadOutcome GetAndRead(Session& session, ExchangeFile file, bool read_file) {
    ReadOutcome out;
    // Calls the row's getter through its member pointer; the returned text serves only as a yes or
    // no.
    out.answered = !(session.*RowOf(file).getter)().empty();
    if (out.answered && read_file) {
        std::optional<platform::ini::IniDocument> doc =
            platform::ini::IniFile(ExchangeFilePath(file)).load();
        // A file that cannot be loaded still counts as answered, with an empty document, so
        // callers have to cope with missing values.
        if (doc) out.doc = std::move(*doc);
    }
    return out;
}

}  // namespace

std::string_view ExchangeFileName(ExchangeFile file) {
    return RowOf(file).name;
}

std::filesystem::path ExchangeFilePath(ExchangeFile file) {
    return platform::paths::data_dir() / std::string(ExchangeFileName(file));
}

void DeleteExchangeFiles() {
    for (ExchangeFile file : kAllExchangeFiles)
        DeleteFile(file);
}

ReadOutcome ReadExchange(live::FacadeControl* facade, ExchangeFile file, bool read_file) {
    if (!facade) return {};
    Session session = facade->Lock();
    DeleteFile(file);
    return GetAndRead(session, file, read_file);
}

ReadOutcome FetchExchange(live::FacadeControl* facade, ExchangeFile file, int retries, int retry_ms,
                          const CancelToken& cancel) {
    if (!facade || cancel.cancelled()) return {};
    {
        // The block ends the session, and with it the lock, before the first wait.
        Session session = facade->Lock();
        DeleteFile(file);
        ReadOutcome first = GetAndRead(session, file, true);
        if (first.answered) return first;
    }
    // With retries 3 and retry_ms 500 there are up to 4 calls and 1.5 s of waiting; with retries 0
    // only the call above is made.
    for (int i = 0; i < retries; ++i) {
        // The lock is not held while waiting: other pages' calls go on.
        if (!cancel.WaitFor(retry_ms)) return {};
        Session session = facade->Lock();
        ReadOutcome again = GetAndRead(session, file, true);
        if (again.answered) return again;
    }
    return {};
}

int32_t WriteRecord(live::FacadeControl* facade, RecordSetter setter,
                    const platform::automation::Bytes& record) {
    if (!facade) return kWriteNoConnection;
    Session session = facade->Lock();
    switch (setter) {
        case RecordSetter::kNetInfo:
            return session.SetKVNetInfo(record);
        case RecordSetter::kTimeInfo:
            return session.SetKVTimeInfo(record);
        case RecordSetter::kInitSet:
            return session.SetKVInitSet(record);
        case RecordSetter::kCloudAlarm:
            return session.SetCloudAlarmInfo(record);
        case RecordSetter::kSDRecord:
            return session.SetSDRecordInf(record);
    }
    // Reached only by a value outside the enumeration.
    return kWriteNoConnection;
}

}  // namespace corvane::devsettings
