/*
 * Writes whole lines through C streams, flushing each one as it ends.
 */
#include "message/message.h"

void WriteLine(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
