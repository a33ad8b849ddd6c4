/*
 * Reads XBM text without building anything per number: XbmScanner::Next returns one item at a
 * time, each with its span in the text. An item is a run of whitespace, one comment, a #define
 * line or a whole array statement. ReadArray checks the declaration words and brackets, then
 * ReadBody walks the body with BodyScanner. It counts the numbers and notes, for the mender, a
 * blank before a comma or a comma before the closing brace. Every failure fills a ScanError with
 * an offset, which LineOf turns into a line number; an offset of npos means the text ended first.
 */
#include "xbm_mend/xbm_scan.h"

#include <algorithm>
#include <cstring>

#include "xbm_parser/xbm_parser.h"

namespace {

// The six C whitespace characters, the set the converter's grammar also treats as space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int HexDigitValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsIdentifierChar(char c) {
    // The '\0' test is needed because strchr finds the string's own terminator when asked for
    // '\0'.
    return IsAlnum(c) || (c != '\0' && std::strchr(kXbmNameSymbols, c) != nullptr);
}

// Names as writers make them may hold dots and dashes (pic.xbm_width,
// my-icon_bits); they are read whole and mended later.
bool IsWordChar(char c) {
    return c != '\0' && !IsSpace(c) && std::strchr("[]={};,/#", c) == nullptr;
}

bool StartsWith(const std::string& text, std::size_t at, const char* prefix) {
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

bool StartsComment(const std::string& text, std::size_t at) {
    return StartsWith(text, at, "/*") || StartsWith(text, at, "//");
}

// The rest of the line from `at`, shortened and made printable.
std::string Snippet(const std::string& text, std::size_t at) {
    const std::size_t kMaxLength = 40;
    std::string snippet;
    for (; at < text.size() && text[at] != '\n' && text[at] != '\r'; ++at) {
        // The check runs before a character is added, so "..." is appended only when more of the
        // line remains after 40 characters.
        if (snippet.size() == kMaxLength)
            return snippet + "...";
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // Control characters and every byte from 0x7f up print as '?'.
        snippet += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    return snippet;
}

bool Fail(ScanError& error, std::size_t at, const std::string& message) {
    error.at = at;
    error.message = message;
    return false;
}

bool FailToRead(ScanError& error, const std::string& text, std::size_t at) {
    return Fail(error, at, "can't read \"" + Snippet(text, at) + "\"");
}

std::size_t SkipSpaces(const std::string& text, std::size_t at) {
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    return at;
}

std::size_t SkipBlanks(const std::string& text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

std::size_t SkipWord(const std::string& text, std::size_t at) {
    while (at < text.size() && IsWordChar(text[at]))
        ++at;
    return at;
}

std::size_t SkipNonSpace(const std::string& text, std::size_t at) {
    while (at < text.size() && !IsSpace(text[at]))
        ++at;
    return at;
}

// A "/* */" comment, or a "//" one up to its line end (which is left).
bool SkipComment(const std::string& text, std::size_t& at, ScanError& error) {
    if (StartsWith(text, at, "//")) {
        // The line end is left for the next item.
        while (at < text.size() && text[at] != '\n' && text[at] != '\r')
            ++at;
        return true;
    }
    const std::size_t close = text.find("*/", at + 2);
    if (close == std::string::npos)
        return Fail(error, at, "a comment that is never closed");
    at = close + 2;
    return true;
}

// White space, or one comment, at `at`: which it was, with `at` moved past
// it; nothing moves when neither stands there.
enum class Gap { kNone, kBlank, kComment };

bool SkipGap(const std::string& text, std::size_t& at, Gap& gap, ScanError& error) {
    gap = Gap::kNone;
    // A whole whitespace run is one gap, but only one comment is skipped per call; a comment right
    // after it becomes the next item or token.
    if (at < text.size() && IsSpace(text[at])) {
        gap = Gap::kBlank;
        at = SkipSpaces(text, at);
        return true;
    }
    if (!StartsComment(text, at))
        return true;
    gap = Gap::kComment;
    return SkipComment(text, at, error);
}

bool SkipLineEnd(const std::string& text, std::size_t& at) {
    if (at == text.size())
        return true;  // the last line may go without one
    // Accepts "\r\n", a lone "\r" or "\n"; anything else after the value fails the define.
    if (text[at] == '\r') {
        ++at;
        if (at < text.size() && text[at] == '\n')
            ++at;
        return true;
    }
    if (text[at] == '\n') {
        ++at;
        return true;
    }
    return false;
}

bool IsTypeWord(const std::string& word) {
    static const char* const kWords[] = {"static", "const", "unsigned", "signed", "char", "short"};
    return std::find_if(std::begin(kWords), std::end(kWords), [&](const char* known) {
               return word == known;
           }) != std::end(kWords);
}

enum class BodyState { kBeforeFirst, kAfterNumber, kAfterComma };

bool CheckNumber(const std::string& text, const BodyToken& token, bool shorts,
                 ScanError& error) {
    const std::string number = text.substr(token.span.begin, token.span.size());
    // Shorts are 16-bit X10 numbers, so values above 0xffff are refused.
    if (shorts && token.value > 0xffff)
        return Fail(error, token.span.begin, "the number " + number + " does not fit in 16 bits");
    // In byte arrays an uppercase "0X" is refused: the converter's number reader matches only a
    // lowercase x.
    if (!shorts && number.compare(0, 2, "0X") == 0)
        return Fail(error, token.span.begin, "can't read the number " + number + " (0X)");
    // BodyScanner caps values at kLargestXbmNumber + 1, so any number that overflowed lands here.
    if (token.value > kLargestXbmNumber)
        return Fail(error, token.span.begin, "the number " + number + " is too large");
    return true;
}

// Walks the numbers to the closing brace, noting what will need mending.
bool ReadBody(const std::string& text, std::size_t& at, bool shorts, ArrayBody& body,
              ScanError& error) {
    body.span.begin = at;
    BodyScanner scanner(text, at);
    BodyState state = BodyState::kBeforeFirst;
    // Set by a blank that follows a number and cleared by the next number; a comma seen while it
    // is set marks spaceBeforeComma, so "1 ,2" counts but "1, 2" does not.
    bool blankAfterNumber = false;
    std::size_t lastComma = 0;
    for (BodyToken token; scanner.Next(token, error);) {
        switch (token.kind) {
            case BodyToken::Kind::kBlank:
                blankAfterNumber = blankAfterNumber || state == BodyState::kAfterNumber;
                break;
            case BodyToken::Kind::kComment:
                if (state != BodyState::kBeforeFirst)
                    return Fail(error, token.span.begin, "a comment between the numbers");
                break;
            case BodyToken::Kind::kNumber:
                // Two numbers with only blanks between them, as in "1 2", fail here.
                if (state == BodyState::kAfterNumber)
                    return Fail(error, token.span.begin, "a comma is missing before \"" +
                                                             Snippet(text, token.span.begin) + "\"");
                if (!CheckNumber(text, token, shorts, error))
                    return false;
                ++body.numbers;
                state = BodyState::kAfterNumber;
                blankAfterNumber = false;
                break;
            case BodyToken::Kind::kComma:
                if (state != BodyState::kAfterNumber)
                    return Fail(error, token.span.begin, "a comma without a number before it");
                body.spaceBeforeComma = body.spaceBeforeComma || blankAfterNumber;
                lastComma = token.span.begin;
                state = BodyState::kAfterComma;
                break;
            case BodyToken::Kind::kClose:
                if (state == BodyState::kBeforeFirst)
                    return Fail(error, token.span.begin, "the array holds no numbers");
                // Ending after a comma records that comma's offset, e.g. "1,2,}"; lastComma is
                // read only here, after at least one comma.
                if (state == BodyState::kAfterComma)
                    body.trailingComma = lastComma;
                body.span.end = token.span.begin;
                at = token.span.end;
                return true;
        }
    }
    // Reached only when Next fails, and its error then stands, such as "no closing brace found" at
    // the end of the text.
    return false;
}

}  // namespace

bool IsIdentifier(const std::string& text) {
    // A digit may open the name, as well as a letter or '_'.
    return !text.empty() && (IsAlnum(text[0]) || text[0] == '_') &&
           std::all_of(text.begin(), text.end(), IsIdentifierChar);
}

std::string AsIdentifier(std::string text) {
    for (char& c : text) {
        if (!IsIdentifierChar(c))
            c = '_';
    }
    // A leading symbol becomes '_' even if the rest of a name may hold it; an empty text stays
    // empty.
    if (!text.empty() && !IsAlnum(text[0]))
        text[0] = '_';
    return text;
}

bool EndsWith(const std::string& text, const char* end) {
    const std::string suffix = end;
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::size_t LineOf(const std::string& text, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t at = 0; at < offset && at < text.size(); ++at) {
        // A "\r\n" pair counts once, at its "\n", and a lone "\r" counts too; an offset of npos
        // counts every line end in the text.
        if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n')))
            ++line;
    }
    return line;
}

XbmScanner::XbmScanner(const std::string& text, std::size_t start) : text_(text), at_(start) {}

bool XbmScanner::Next(XbmItem& item, ScanError& error) {
    item = XbmItem();
    item.span.begin = at_;
    Gap gap = Gap::kNone;
    // SkipGap runs only with text left, and a gap found makes the item a blank or comment before
    // the other cases are tried.
    if (at_ < text_.size() && !SkipGap(text_, at_, gap, error))
        return false;
    if (gap != Gap::kNone) {
        item.kind = gap == Gap::kBlank ? XbmItem::Kind::kBlank : XbmItem::Kind::kComment;
    } else if (at_ >= text_.size()) {
        item.kind = XbmItem::Kind::kEnd;
    } else if (text_[at_] == '#') {
        if (!ReadDefine(item, error))
            return false;
    } else if (IsWordChar(text_[at_])) {
        if (!ReadArray(item, error))
            return false;
    } else {
        return FailToRead(error, text_, at_);
    }
    item.span.end = at_;
    return true;
}

// "#define NAME VALUE" on one line; what NAME and VALUE may be is for the
// mender to judge.
bool XbmScanner::ReadDefine(XbmItem& item, ScanError& error) {
    item.kind = XbmItem::Kind::kDefine;
    std::size_t at = at_;
    // The keyword must be followed by a space or tab, not by a line end.
    if (!StartsWith(text_, at, "#define") || at + 7 == text_.size() || !IsBlank(text_[at + 7]))
        return FailToRead(error, text_, at_);
    at = SkipBlanks(text_, at + 7);
    // Name and value are each a run of non-space characters, so anything after the value, even a
    // comment, makes the line fail.
    item.defineName = {at, SkipNonSpace(text_, at)};
    at = SkipBlanks(text_, item.defineName.end);
    item.defineValue = {at, SkipNonSpace(text_, at)};
    at = SkipBlanks(text_, item.defineValue.end);
    if (item.defineName.size() == 0 || item.defineValue.size() == 0 ||
        !SkipLineEnd(text_, at))
        return FailToRead(error, text_, at_);
    // at_ moves past the line end, so the item's span holds it.
    at_ = at;
    return true;
}

// "[static] [unsigned] char|short NAME[SIZE] = { numbers };" with any
// whitespace between the parts.
bool XbmScanner::ReadArray(XbmItem& item, ScanError& error) {
    item.kind = XbmItem::Kind::kArray;
    ArrayDeclaration& array = item.array;
    array.header.begin = at_;
    std::size_t at = at_;
    std::vector<Span> words;
    for (;;) {
        // wordEnd is where the previous word ended, so spaceBeforeBracket tells "bits []" from
        // "bits[]".
        const std::size_t wordEnd = at;
        at = SkipSpaces(text_, at);
        if (StartsComment(text_, at))
            return Fail(error, at, "a comment inside the array declaration");
        if (at < text_.size() && text_[at] == '[') {
            array.spaceBeforeBracket = at != wordEnd;
            break;
        }
        const std::size_t end = SkipWord(text_, at);
        // Neither a word nor "[" here, such as "=" or the end of the text, fails the whole
        // statement.
        if (end == at)
            return FailToRead(error, text_, at_);
        words.push_back({at, end});
        at = end;
    }
    // Every word but the last must be a type word; the last is the name, whatever it holds.
    // "static char pic_bits" gives the words static and char, with shorts false.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string word = text_.substr(words[i].begin, words[i].size());
        if (!IsTypeWord(word))
            return FailToRead(error, text_, at_);
        array.shorts = array.shorts || word == "short";
        array.words.push_back(word);
    }
    if (words.size() < 2 ||
        std::none_of(array.words.begin(), array.words.end(),
                     [](const std::string& word) { return word == "char" || word == "short"; }))
        return FailToRead(error, text_, at_);
    array.name = words.back();

    // Only digits and whitespace may stand between the brackets, and a digit marks the array as
    // sized. An unclosed bracket runs to the end of the text and fails at the "=" test.
    for (++at; at < text_.size() && text_[at] != ']'; ++at) {
        if (IsDigit(text_[at]))
            array.sized = true;
        else if (!IsSpace(text_[at]))
            return FailToRead(error, text_, at_);
    }
    at = SkipSpaces(text_, at + 1);
    if (at >= text_.size() || text_[at] != '=')
        return FailToRead(error, text_, at_);
    at = SkipSpaces(text_, at + 1);
    if (StartsComment(text_, at))
        return Fail(error, at, "a comment inside the array declaration");
    if (at >= text_.size() || text_[at] != '{')
        return FailToRead(error, text_, at_);
    // header.end is just past "{", where ReadXbmPicture's second walk of the numbers restarts.
    array.header.end = ++at;

    if (!ReadBody(text_, at, array.shorts, array.body, error))
        return false;
    // The offset of "}", so a missing ";" is reported on the brace's line.
    const std::size_t brace = at - 1;
    at = SkipSpaces(text_, at);
    if (at >= text_.size() || text_[at] != ';')
        return Fail(error, brace, "no ; after the closing brace");
    at_ = at + 1;
    return true;
}

BodyScanner::BodyScanner(const std::string& text, std::size_t start) : text_(text), at_(start) {}

bool BodyScanner::Next(BodyToken& token, ScanError& error) {
    token = BodyToken();
    token.span.begin = at_;
    // An end of text before "}" is blamed on the text as a whole (npos), which LineOf turns into
    // its last line.
    if (at_ >= text_.size())
        return Fail(error, std::string::npos, "no closing brace found");
    const char c = text_[at_];
    Gap gap = Gap::kNone;
    if (!SkipGap(text_, at_, gap, error))
        return false;
    if (gap != Gap::kNone) {
        token.kind = gap == Gap::kBlank ? BodyToken::Kind::kBlank : BodyToken::Kind::kComment;
    } else if (IsDigit(c)) {
        token.kind = BodyToken::Kind::kNumber;
        // Hex needs a hex digit after the x; a bare "0x" reads as 0 and then fails on the x below.
        const bool hex = c == '0' && at_ + 2 < text_.size() &&
                         (text_[at_ + 1] == 'x' || text_[at_ + 1] == 'X') &&
                         HexDigitValue(text_[at_ + 2]) >= 0;
        const unsigned base = hex ? 16 : 10;
        std::size_t at = hex ? at_ + 2 : at_;
        for (int digit; at < text_.size() && (digit = HexDigitValue(text_[at])) >= 0 &&
                        static_cast<unsigned>(digit) < base;
             ++at)
            token.value = std::min(token.value * base + static_cast<unsigned>(digit),
                                   kLargestXbmNumber + 1);
        // A number running straight into a name character, as in "12L", "12a" or "0x1Fu", fails
        // whole rather than splitting.
        if (at < text_.size() && IsIdentifierChar(text_[at])) {
            while (at < text_.size() && IsIdentifierChar(text_[at]))
                ++at;
            return Fail(error, at_, "can't read the number \"" + text_.substr(at_, at - at_) + "\"");
        }
        at_ = at;
    } else if (c == ',') {
        token.kind = BodyToken::Kind::kComma;
        ++at_;
    } else if (c == '}') {
        token.kind = BodyToken::Kind::kClose;
        ++at_;
    } else {
        return FailToRead(error, text_, at_);
    }
    token.span.end = at_;
    return true;
}
