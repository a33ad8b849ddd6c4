#include "main/load_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "file_io/file_io.h"

bool LoadText(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::cerr << "Error, can't open file: " << path << std::endl;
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
        std::cerr << "Error, can't read file: " << path << ": "
                  << std::strerror(error) << std::endl;
        return false;
    }
    return true;
}
