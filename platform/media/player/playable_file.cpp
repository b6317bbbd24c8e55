#include "platform/media/player/playable_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform::media {

FileFault CheckPlayableFile(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return FileFault::kCannotOpen;
    // /proc files are "regular" but report no size: nothing to play either.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) return FileFault::kNotARecording;
    return FileFault::kNone;
}

OpenedFile OpenPlayableFile(const QString& path) {
    OpenedFile opened;
    const QByteArray name = path.toLocal8Bit();
    if (name.isEmpty() || name.contains('\0')) {
        opened.fault = FileFault::kNotARecording;
        return opened;
    }
    auto file = std::make_shared<platform::UniqueFd>(
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file->valid()) {
        opened.fault = FileFault::kCannotOpen;
        opened.detail = QString::fromLocal8Bit(std::strerror(errno));
        return opened;
    }
    opened.fault = CheckPlayableFile(file->get());
    if (opened.fault != FileFault::kNone) return opened;
    // Reads of a regular file never wait on a writer: back to blocking
    // reads, as the media framework expects.
    const int flags = ::fcntl(file->get(), F_GETFL);
    if (flags >= 0) ::fcntl(file->get(), F_SETFL, flags & ~O_NONBLOCK);
    opened.file = std::move(file);
    return opened;
}

QString DescriptorPath(int fd) {
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

}  // namespace platform::media
