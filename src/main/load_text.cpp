#include "main/load_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "file_io/file_io.h"
#include "message/message.h"

bool LoadText(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        WriteLine(stderr, "Error, can't open file: " + path);
        return false;
    }
    int error = ReadStream(file, text);
    std::fclose(file);
    if (error == 0) {
        try {
            text += '\n';
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        }
    }
    if (error != 0) {
        WriteLine(stderr, "Error, can't read file: " + path + ": " + std::strerror(error));
        return false;
    }
    return true;
}
