// Reads an option value that must be one of a few names ("-fit cover").
#ifndef XBM2GTB_CHOICE_H
#define XBM2GTB_CHOICE_H

#include <cstddef>
#include <string>
#include <utility>

template <typename Value, std::size_t Count>
bool ParseChoice(const std::string& text, const std::pair<const char*, Value> (&choices)[Count],
                 Value& value) {
    for (const auto& choice : choices) {
        if (text == choice.first) {
            value = choice.second;
            return true;
        }
    }
    return false;
}

#endif
