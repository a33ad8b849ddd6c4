/*
 * Checks a text, or a list of rows, against the 16 by 48 drawing shape and turns it into pixels,
 * the text first trimmed into rows.
 */
#include "drawing_text/drawing_text.h"

#include <sstream>

bool DrawingFromText(const std::string& text, PixelBits& pixels, std::string& error) {
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Spaces, tabs and a carriage return from CRLF lines are trimmed; a blank line between
        // rows stays an empty row, which then fails the width check.
        const std::size_t start = line.find_first_not_of(" \t\r");
        const std::size_t end = line.find_last_not_of(" \t\r");
        rows.push_back(start == std::string::npos ? "" : line.substr(start, end - start + 1));
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    while (!rows.empty() && rows.front().empty())
        rows.erase(rows.begin());
    return DrawingFromRows(rows, pixels, error);
}

bool DrawingFromRows(const std::vector<std::string>& rows, PixelBits& pixels, std::string& error) {
    const std::string shape = "; a drawing is 16 rows of 48 # (lit) and . (dark)";
    // The row count is checked before any row, and pixels is untouched on every failure; a single
    // row reads "the drawing has 1 row".
    if (rows.size() != static_cast<std::size_t>(kDisplayHeight)) {
        error = "the drawing has " + std::to_string(rows.size()) + (rows.size() == 1 ? " row" : " rows") + shape;
        return false;
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string& line = rows[row];
        if (line.size() != static_cast<std::size_t>(kDisplayWidth) || line.find_first_not_of("#.") != std::string::npos) {
            error = "row " + std::to_string(row + 1) + " of the drawing is \"" + line + "\"" + shape;
            return false;
        }
    }
    pixels = PixelsFromRows(rows, '#');
    return true;
}
