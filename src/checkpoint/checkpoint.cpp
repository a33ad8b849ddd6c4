/*
 * Stops the whole process with SIGSTOP at the checkpoint XBM2GTB_PAUSE_AT names.
 */
#include "checkpoint/checkpoint.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

void Checkpoint(const char* name) {
    static const char* const pauseAt = std::getenv("XBM2GTB_PAUSE_AT");
    if (pauseAt != nullptr && std::strcmp(pauseAt, name) == 0)
        std::raise(SIGSTOP);
}
