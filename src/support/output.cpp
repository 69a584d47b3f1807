#include "support/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <system_error>

#include "support/failure.h"

namespace tova {

void checkStandardOutput() {
    if (std::cout.good()) return;
    // The reason of the first failed write, kept: the stream says only that
    // it failed, and later writes are not tried.
    static const int reason = errno != 0 ? errno : EIO;
    throw failures::standardOutputFailed(reason);
}

void flushStandardOutput() {
    errno = 0;
    std::cout.flush();
    checkStandardOutput();
}

void reserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

} // namespace tova
