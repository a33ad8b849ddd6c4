// Bytes as lower-case hexadecimal text, two digits a byte: how the studio
// hands display files to its page, and how a token is written.
#ifndef XBM2GTB_HEXADECIMAL_H
#define XBM2GTB_HEXADECIMAL_H

#include <string>

std::string Hexadecimal(const std::string& bytes);

#endif
