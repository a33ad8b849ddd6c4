#include "text_layout/wrap.h"

#include <algorithm>

namespace {

class WordRun {
public:
    WordRun(const std::vector<std::int64_t>& widths, std::int64_t space) : space_(space), before_(1, 0) {
        for (std::int64_t width : widths)
            before_.push_back(before_.back() + width);
    }

    // The width of words [from, to) set on one line.
    std::int64_t Width(std::size_t from, std::size_t to) const {
        return before_[to] - before_[from] + space_ * static_cast<std::int64_t>(to - from - 1);
    }

    // How few lines words [0, end) need when no line may be wider than
    // `widest`: filling each line as far as it goes is the fewest.
    std::size_t LinesNeeded(std::size_t end, std::int64_t widest) const {
        std::size_t lines = 0;
        for (std::size_t start = 0; start < end; ++lines) {
            std::size_t next = start + 1;
            while (next < end && Width(start, next + 1) <= widest)
                ++next;
            start = next;
        }
        return lines;
    }

    // The narrowest widest line words [0, end) can have on `lines` lines.
    // Fewer lines are never narrower, and a line can always be split, so
    // "at most" and "exactly" give the same.
    std::int64_t Narrowest(std::size_t end, std::size_t lines) const {
        std::int64_t low = 0, high = Width(0, end);
        for (std::size_t i = 0; i < end; ++i)
            low = std::max(low, Width(i, i + 1));
        while (low < high) {
            const std::int64_t middle = low + (high - low) / 2;
            if (LinesNeeded(end, middle) <= lines)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

private:
    std::int64_t space_;
    std::vector<std::int64_t> before_;  // the widths of the first i words
};

}  // namespace

std::vector<std::size_t> WrapWords(const std::vector<std::int64_t>& wordWidths, std::int64_t spaceWidth,
                                   std::size_t count) {
    const std::size_t lines = std::min(count, wordWidths.size());
    if (lines <= 1)
        return {0};
    const WordRun words(wordWidths, spaceWidth);
    // From the last line back: each starts at the earliest word that keeps
    // it within the narrowest width the words up to its end allow, while
    // leaving a word for every line before it. The narrowest width of a
    // shorter run of words is never more, so the lines before still fit.
    std::vector<std::size_t> starts(lines, 0);
    std::size_t end = wordWidths.size();
    for (std::size_t line = lines - 1; line > 0; --line) {
        const std::int64_t widest = words.Narrowest(end, line + 1);
        std::size_t start = line;  // the earliest that leaves a word for each line before
        while (words.Width(start, end) > widest)
            ++start;
        starts[line] = start;
        end = start;
    }
    return starts;
}
