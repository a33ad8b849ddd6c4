#include "xbm_mend/converter_check.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display/display.h"
#include "xbm_parser/xbm_parser.h"

namespace {

// The reader's own dimension check exits with 1.
const int kExitWrongSize = 1;
const int kExitUnreadable = 3;
const int kExitWrongPixelCount = 4;

[[noreturn]] void JudgeInChild(std::string& bytes) {
    // The reader's messages are not for the user; the exit status says it.
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    bytes.push_back('\n');
    PixelBits pixels;
    if (!XBMParse(bytes, pixels))
        _exit(kExitUnreadable);
    _exit(pixels.size() == kDisplayPixels ? 0 : kExitWrongPixelCount);
}

}  // namespace

ConverterVerdict CheckWithConverter(std::string& bytes) {
    // The child exits through the C library, which would flush a second
    // copy of anything still buffered here.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return ConverterVerdict::kCheckFailed;
    if (child == 0)
        JudgeInChild(bytes);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != child || !WIFEXITED(status))
        return ConverterVerdict::kCheckFailed;
    switch (WEXITSTATUS(status)) {
        case 0: return ConverterVerdict::kAccepted;
        case kExitWrongSize: return ConverterVerdict::kWrongSize;
        case kExitUnreadable: return ConverterVerdict::kUnreadable;
        case kExitWrongPixelCount: return ConverterVerdict::kWrongPixelCount;
        default: return ConverterVerdict::kCheckFailed;
    }
}
