/*
 * Writes each byte as its high four bits and then its low four bits, so the text is twice as long
 * as the bytes.
 */
#include "hexadecimal/hexadecimal.h"

std::string Hexadecimal(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}
