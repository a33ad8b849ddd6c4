/*
 * Builds and recognises the file names the tools use: a picture's stem, where -o sends a stem,
 * numbered frame files, a show's numbered files, the hidden records of a run's files, and C
 * identifiers for XBM defines. The builders have matching tests (FrameNames with IsFrameNameOf,
 * ShowFileNames with IsShowFileName) that accept every name the builder makes, whatever the count.
 * Paths are treated as strings split at '/'.
 */
#include "naming/naming.h"

#include "paths/paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// Only the last end.size() characters are compared. The size check comes first so the offset
// cannot wrap when text is shorter than end. An empty end always matches.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool IsShowPath(const std::string& path) {
    return EndsWith(path, kShowExtension);
}

std::string PictureStem(const std::string& picturePath) {
    const std::size_t nameStart = picturePath.rfind('/') + 1;  // 0 when there is none
    // A dot before nameStart belongs to a folder: "dir.x/file" has its dot at 3 and its name at 6,
    // so the whole path comes back.
    const std::size_t dot = picturePath.rfind('.');
    // A dot that starts the name (".hidden") is no extension.
    if (dot == std::string::npos || dot <= nameStart)
        return picturePath;
    return picturePath.substr(0, dot);
}

std::string OutputStem(const std::string& stem, const std::string& output,
                       const std::string& extension) {
    if (output.empty())
        return stem;
    std::error_code unknown;  // a path that can't be looked at is no folder
    // The error_code overload reports failure instead of throwing, and is_directory is then false.
    if (output.back() == '/' || std::filesystem::is_directory(output, unknown))
        return output + (output.back() == '/' ? "" : "/") + NameOf(stem);
    // The size test keeps an output that is only the extension, such as ".gtb", whole rather than
    // making it empty. "anim.gtb" becomes "anim".
    if (output.size() > extension.size() && EndsWith(output, extension))
        return output.substr(0, output.size() - extension.size());
    return output;
}

std::string FramePath(const std::string& stem, std::size_t number, std::size_t count,
                      const std::string& extension) {
    // A count of 12 gives 3 digits and a count of 1200 gives 4, so frame 7 of 1200 is "0007".
    const std::size_t digits = std::max<std::size_t>(3, std::to_string(count).size());
    std::string numeral = std::to_string(number);
    // min keeps the pad count from wrapping when number has more digits than count needs.
    numeral.insert(0, digits - std::min(digits, numeral.size()), '0');
    return stem + "-" + numeral + extension;
}

bool IsFramePathOf(const std::string& name, const std::string& stemName,
                   const std::string& extension) {
    // For stem "cat" the digits start at 4. "cat-001.gtb" is 11 characters, the shortest name the
    // size test lets through with ".gtb".
    const std::size_t digitsStart = stemName.size() + 1;
    if (name.size() < digitsStart + 3 + extension.size() || name.compare(0, stemName.size(), stemName) != 0 ||
        name[stemName.size()] != '-' || !EndsWith(name, extension))
        return false;
    // The part between "-" and the extension. More than three digits pass too, so the names made
    // for any count match.
    const std::string digits = name.substr(digitsStart, name.size() - extension.size() - digitsStart);
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> FrameNames(const std::string& stemName, std::size_t count,
                                    const std::string& extension) {
    // A single frame takes no number.
    if (count == 1)
        return {stemName + extension};
    std::vector<std::string> names;
    for (std::size_t number = 1; number <= count; ++number)
        names.push_back(FramePath(stemName, number, count, extension));
    return names;
}

bool IsFrameNameOf(const std::string& name, const std::string& stemName,
                   const std::string& extension) {
    return name == stemName + extension || IsFramePathOf(name, stemName, extension);
}

std::string RecordName(const std::string& stemName, const std::string& extension) {
    return "." + stemName + extension + "-files";
}

std::vector<std::string> ShowFileNames(std::size_t count, const std::string& extension) {
    // A count of 12 still gives "0012", and a count of 12345 gives five digits. Since number never
    // exceeds count, digits is never smaller than numeral's length.
    const std::size_t digits = std::max<std::size_t>(4, std::to_string(count).size());
    std::vector<std::string> names;
    for (std::size_t number = 1; number <= count; ++number) {
        std::string numeral = std::to_string(number);
        numeral.insert(0, digits - numeral.size(), '0');
        names.push_back(numeral + extension);
    }
    return names;
}

bool IsShowFileName(const std::string& name, const std::string& extension) {
    // At least four characters before the extension, all numerals: "0012.gtb" passes, while
    // "12.gtb" and "a012.gtb" do not.
    if (name.size() < 4 + extension.size() || !EndsWith(name, extension))
        return false;
    const std::string digits = name.substr(0, name.size() - extension.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

std::string ShowRecordName(const std::string& extension) {
    return ".show" + extension + "-files";
}

// A name holding "_width" or "_height" would make the other define look
// like a size of the wrong kind, so those underscores go.
std::string XbmNameFor(const std::string& path) {
    std::string name = NameOf(path);
    // Both extensions are four characters long, hence the fixed erase.
    if (EndsWith(name, kDisplayFileExtension) || EndsWith(name, kXbmExtension))
        name.erase(name.size() - 4);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    // Each find restarts from the front and drops the underscore alone, so "cat_width" becomes
    // "catwidth".
    for (const char* word : {"_width", "_height"}) {
        for (std::size_t at; (at = name.find(word)) != std::string::npos;)
            name.erase(at, 1);
    }
    // A C identifier can't start with a digit or be empty: "3d" becomes "gtb3d", "_x" becomes
    // "gtb_x", and an empty name becomes "gtb".
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        name = "gtb" + name;
    return name;
}
