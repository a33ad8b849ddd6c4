// Two passes over the text with the same scanner: the first decides what to
// change and whether the result can be right, the second writes the text
// with those changes. Nothing is kept per line or per number, so the room
// needed is the input and the output.
#include "xbm_mend/xbm_mend.h"

#include <cstdio>
#include <cstdlib>

#include "xbm_mend/converter_check.h"
#include "xbm_mend/xbm_scan.h"
#include "xbm_parser/xbm_parser.h"

namespace {

const char kByteOrderMark[] = "\xef\xbb\xbf";
// A 16-bit array counts two bytes per number, so 48 shorts pass as well as 96 chars.
const std::uint64_t kArrayBytes = 96;  // 48 x 16 pixels, 8 to a byte

std::string TextOf(const std::string& text, Span span) {
    return text.substr(span.begin, span.size());
}

// What becomes of one #define line.
struct DefineFix {
    // The line is left out, along with its indentation.
    bool drop = false;
    // The identifier form of the define's name, written in place of the original name.
    std::string name;  // the name to write
};

// GIMP writes "-1" for a hot spot it does not have; the converter reads
// only values shaped like names, and has no use for hot spots.
bool IsNegativeHotSpot(const std::string& name, const std::string& value) {
    // Any value whose first character is a minus sign counts, whatever follows it.
    return (EndsWith(name, "_x_hot") || EndsWith(name, "_y_hot")) && value[0] == '-';
}

// Both the planner and the writer call this, so they reach the same decision for each line.
// Negative hot spots are dropped before the identifier check, which would otherwise refuse them.
// Refusals point at the start of the #define line.
bool FixDefine(const std::string& text, const XbmItem& item, DefineFix& fix, ScanError& error) {
    const std::string name = TextOf(text, item.defineName);
    const std::string value = TextOf(text, item.defineValue);
    fix = DefineFix();
    if (IsNegativeHotSpot(name, value)) {
        fix.drop = true;
        return true;
    }
    if (!IsIdentifier(value)) {
        error = {item.span.begin, "can't mend \"#define " + name + " " + value + "\""};
        return false;
    }
    fix.name = AsIdentifier(name);
    // The converter checks every name holding "_width" or "_height".
    const bool width = fix.name.find("_width") != std::string::npos;
    // A name holding both "_width" and "_height" is checked only as a width, against 48.
    const bool height = !width && fix.name.find("_height") != std::string::npos;
    if ((width && XbmDefineValue(value) != 48) || (height && XbmDefineValue(value) != 16)) {
        error = {item.span.begin, std::string("the ") + (width ? "width" : "height") + " is " +
                                      value + ", xbm2gtb needs 48 x 16 pixels"};
        return false;
    }
    return true;
}

// The part of a whitespace run that stays when the line after it goes: up
// to its last line end, so the indentation goes with the line.
Span KeptBeforeDroppedLine(const std::string& text, Span blank) {
    std::size_t end = blank.end;
    // Walks back to just past the run's last CR or LF: for "\n  " the kept part is "\n" and the
    // two spaces go with the dropped line; a run with no line end keeps nothing.
    while (end > blank.begin && text[end - 1] != '\n' && text[end - 1] != '\r')
        --end;
    return {blank.begin, end};
}

// What the last kept item was, which decides where a declaration may stand.
enum class Previous { kStart, kDefine, kComment, kArray };

// Where the converter finds a declaration: one that begins with "static"
// must have no whitespace left before it, as at the start of the line right
// after a #define; one that begins with "unsigned" needs some, which a
// comment or the start of the text would already have taken.
bool IsPlacedRight(const ArrayDeclaration& array, Previous previous, bool spaceBefore) {
    const bool isStatic = array.words[0] == "static";
    // After a #define, "static" must follow with no space and "unsigned" with some; after a
    // comment or at the start, only a "static" declaration is accepted as it stands.
    return previous == Previous::kDefine ? isStatic != spaceBefore : isStatic;
}

bool HasTheRightWords(const std::string& text, const ArrayDeclaration& array) {
    const std::vector<std::string> withStatic = {"static", "unsigned", "char"};
    const std::vector<std::string> withoutStatic = {"unsigned", "char"};
    // Besides exactly those words, the name must be an identifier, with no space before "[" and no
    // size inside it.
    return (array.words == withStatic || array.words == withoutStatic) &&
           IsIdentifier(TextOf(text, array.name)) && !array.spaceBeforeBracket && !array.sized;
}

struct MendPlan {
    std::size_t start = 0;  // past a byte-order mark
    ArrayDeclaration array;
    std::string arrayName;
    // Set when the words or the placement are wrong; the writer then writes the standard header
    // instead of the original one.
    bool rewriteDeclaration = false;
    // Set only when the declaration follows a kept #define, so that the rewritten header follows
    // it with nothing in between.
    bool removeGap = false;
    Span gap;  // whitespace and dropped lines between the last #define and the declaration
    // Each change described for the user, in the order the scan meets them.
    std::vector<std::string> notes;
};

class Planner {
public:
    Planner(const std::string& text, MendPlan& plan) : text_(text), plan_(plan) {}

    // Fills the plan in one scan and returns false, with `error` set, at the first item it cannot
    // mend; reaching the end without an array fails too.
    bool Run(ScanError& error) {
        if (text_.compare(0, 3, kByteOrderMark) == 0) {
            plan_.start = 3;
            plan_.notes.push_back("removed the byte-order mark");
        }
        lastKeptEnd_ = plan_.start;
        XbmScanner scanner(text_, plan_.start);
        for (XbmItem item; scanner.Next(item, error);) {
            switch (item.kind) {
                case XbmItem::Kind::kEnd: return Finish(error);
                // Whitespace is held until the next item shows whether it stays.
                case XbmItem::Kind::kBlank: blank_ = item.span; break;
                case XbmItem::Kind::kComment: Keep(item, Previous::kComment); break;
                case XbmItem::Kind::kDefine:
                    if (!Define(item, error))
                        return false;
                    break;
                case XbmItem::Kind::kArray:
                    if (!Array(item, error))
                        return false;
                    break;
            }
        }
        // The scanner stopped with its own error before reaching the end.
        return false;
    }

private:
    // Anything held as whitespace now lies before a kept item, so the space tracking starts over.
    void Keep(const XbmItem& item, Previous kind) {
        previous_ = kind;
        lastKeptEnd_ = item.span.end;
        spaceSinceKept_ = false;
        blank_ = Span();
    }

    bool Define(const XbmItem& item, ScanError& error) {
        DefineFix fix;
        if (!FixDefine(text_, item, fix, error))
            return false;
        const std::string name = TextOf(text_, item.defineName);
        if (fix.drop) {
            // Whitespace kept before a dropped line still separates what follows from the last
            // kept line, so it counts as space before the declaration.
            spaceSinceKept_ = spaceSinceKept_ || KeptBeforeDroppedLine(text_, blank_).size() > 0;
            blank_ = Span();
            plan_.notes.push_back("dropped \"#define " + name + " " +
                                  TextOf(text_, item.defineValue) + "\"");
            return true;
        }
        if (fix.name != name)
            plan_.notes.push_back("renamed " + name + " to " + fix.name);
        Keep(item, Previous::kDefine);
        return true;
    }

    bool Array(const XbmItem& item, ScanError& error) {
        if (found_) {
            error = {item.span.begin, "a second array; xbm2gtb needs one array of 96 bytes"};
            return false;
        }
        found_ = true;
        const ArrayDeclaration& array = item.array;
        // For example, 48 shorts give 96 and pass, while 95 chars are refused.
        const std::uint64_t bytes = array.body.numbers * (array.shorts ? 2 : 1);
        if (bytes != kArrayBytes) {
            error = {item.span.begin, "the array holds " + std::to_string(bytes) +
                                          " bytes, xbm2gtb needs 96 (48 x 16 pixels)"};
            return false;
        }
        plan_.array = array;
        plan_.arrayName = AsIdentifier(TextOf(text_, array.name));
        const bool spaceBefore = spaceSinceKept_ || blank_.size() > 0;
        const bool wordsRight = HasTheRightWords(text_, array);
        plan_.rewriteDeclaration = !wordsRight || !IsPlacedRight(array, previous_, spaceBefore);
        if (plan_.rewriteDeclaration) {
            plan_.notes.push_back(wordsRight ? "moved the declaration to where xbm2gtb reads it"
                                             : "declaration is now \"static unsigned char " +
                                                   plan_.arrayName + "[] = {\"");
            // After a comment or at the start, the gap stays and the header is written where the
            // array stood.
            plan_.removeGap = previous_ == Previous::kDefine;
            // From the end of the last kept item to the array, covering blanks and dropped #define
            // lines.
            plan_.gap = {lastKeptEnd_, item.span.begin};
        }
        if (array.shorts)
            plan_.notes.push_back("split the 16-bit numbers into bytes, low byte first");
        if (array.body.spaceBeforeComma)
            plan_.notes.push_back("removed the spaces before commas");
        if (array.body.trailingComma != std::string::npos)
            plan_.notes.push_back("removed the comma after the last number");
        Keep(item, Previous::kArray);
        return true;
    }

    bool Finish(ScanError& error) {
        // No position, so Refusal gives the message without a line number.
        if (!found_)
            error = {std::string::npos, "no array declaration found, nothing changed"};
        return found_;
    }

    const std::string& text_;
    MendPlan& plan_;
    Previous previous_ = Previous::kStart;
    std::size_t lastKeptEnd_ = 0;
    bool spaceSinceKept_ = false;  // whitespace that stays between the last kept line and here
    Span blank_;                   // the whitespace just read
    bool found_ = false;
};

// Low byte first: 0x1234 becomes "0x34,0x12".
std::string TwoBytes(std::uint64_t value) {
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "0x%02x,0x%02x", static_cast<unsigned>(value & 0xff),
                  static_cast<unsigned>(value >> 8));
    return bytes;
}

class Writer {
public:
    Writer(const std::string& text, const MendPlan& plan, std::string& out)
        : text_(text), plan_(plan), out_(out) {}

    void Run() {
        XbmScanner scanner(text_, plan_.start);
        ScanError ignored;  // the planner has read the same text without error
        for (XbmItem item; scanner.Next(item, ignored);) {
            // Only items lying wholly inside a removed gap are skipped.
            if (InGap(item.span))
                continue;
            switch (item.kind) {
                // Whitespace after the last item is written before stopping.
                case XbmItem::Kind::kEnd: Flush(blank_); return;
                case XbmItem::Kind::kBlank: blank_ = item.span; break;
                case XbmItem::Kind::kComment: Flush(blank_); Append(item.span); break;
                case XbmItem::Kind::kDefine: Define(item); break;
                case XbmItem::Kind::kArray: Flush(blank_); Array(item); break;
            }
        }
    }

private:
    // Items are skipped only when the plan removes the gap.
    bool InGap(Span span) const {
        return plan_.removeGap && span.begin >= plan_.gap.begin && span.end <= plan_.gap.end;
    }

    void Append(Span span) { out_.append(text_, span.begin, span.size()); }

    // Clears the span after writing it, so the same whitespace is never written twice.
    void Flush(Span& blank) {
        Append(blank);
        blank = Span();
    }

    void Define(const XbmItem& item) {
        DefineFix fix;
        ScanError ignored;
        // The planner already accepted every #define, so no error can arise here.
        FixDefine(text_, item, fix, ignored);
        if (fix.drop) {
            // Only the whitespace up to its last line end is written, so the dropped line's
            // indentation goes with it.
            Append(KeptBeforeDroppedLine(text_, blank_));
            blank_ = Span();
            return;
        }
        Flush(blank_);
        // Everything on the line except the name is copied as it was.
        Append({item.span.begin, item.defineName.begin});
        out_ += fix.name;
        Append({item.defineName.end, item.span.end});
    }

    void Array(const XbmItem& item) {
        const ArrayDeclaration& array = item.array;
        if (plan_.rewriteDeclaration)
            out_ += "static unsigned char " + plan_.arrayName + "[] = {";
        else
            Append(array.header);

        BodyScanner scanner(text_, array.header.end);
        ScanError ignored;
        Span held;  // whitespace after a number, dropped if a comma follows
        bool afterNumber = false;
        for (BodyToken token; scanner.Next(token, ignored);) {
            switch (token.kind) {
                case BodyToken::Kind::kBlank:
                    // Holding the whitespace lets a following comma remove it: "0x01 ," becomes
                    // "0x01,".
                    if (afterNumber)
                        held = token.span;
                    else
                        Append(token.span);
                    break;
                case BodyToken::Kind::kComment: Append(token.span); break;
                case BodyToken::Kind::kNumber:
                    if (array.shorts)
                        out_ += TwoBytes(token.value);
                    else
                        Append(token.span);
                    afterNumber = true;
                    break;
                case BodyToken::Kind::kComma:
                    held = Span();
                    // The trailing comma is left out: "0x01, }" becomes "0x01 }", since the blank
                    // after it is no longer after a number.
                    if (token.span.begin != array.body.trailingComma)
                        out_ += ',';
                    afterNumber = false;
                    break;
                case BodyToken::Kind::kClose:
                    // Whitespace after the last number, when no comma follows it, is written
                    // before the close.
                    Flush(held);
                    // The closing brace and everything after it, up to the item's end, are copied
                    // unchanged.
                    Append({token.span.begin, item.span.end});
                    return;
            }
        }
    }

    const std::string& text_;
    const MendPlan& plan_;
    std::string& out_;
    Span blank_;
};

// "NAME: line 3: ...".
std::string Refusal(const std::string& text, const std::string& name, const ScanError& error) {
    // The line number is left out when the error has no position.
    return name + ": " +
           (error.at == std::string::npos ? error.message
                                          : "line " + std::to_string(LineOf(text, error.at)) + ": " + error.message);
}

const char* WhyTheConverterRefuses(ConverterVerdict verdict) {
    switch (verdict) {
        case ConverterVerdict::kWrongSize: return "xbm2gtb would still refuse its size";
        case ConverterVerdict::kWrongPixelCount: return "xbm2gtb would still not find 768 pixels";
        case ConverterVerdict::kCheckFailed: return "could not check the result with xbm2gtb's reader";
        // Reached for kUnreadable; MendXbm calls this only with a verdict other than kAccepted.
        default: return "xbm2gtb would still not read it";
    }
}

}  // namespace

// Returns true with `mended` empty when the converter already accepts the text. Otherwise it
// plans, writes and checks the result, and returns false with a one-line error when planning
// refuses or the converter still refuses the written text. `text` is non-const only because
// CheckWithConverter appends a line feed and then removes it.
bool MendXbm(std::string& text, const std::string& name, Mended& mended, std::string& error) {
    mended = Mended();
    if (CheckWithConverter(text) == ConverterVerdict::kAccepted)
        return true;
    MendPlan plan;
    ScanError scanned;
    if (!Planner(text, plan).Run(scanned)) {
        error = Refusal(text, name, scanned);
        return false;
    }
    // A 16-bit number becomes at most nine characters ("0x34,0x12"); the extra 64 leaves room for
    // a longer header and the line feed the check appends.
    const std::size_t growth = plan.array.shorts ? plan.array.body.numbers * 9 : 0;
    mended.text.reserve(text.size() + growth + 64);
    Writer(text, plan, mended.text).Run();
    const ConverterVerdict verdict = CheckWithConverter(mended.text);
    if (verdict != ConverterVerdict::kAccepted) {
        // Clears the partial output, so a refused result never reaches the caller.
        mended = Mended();
        error = name + ": " + WhyTheConverterRefuses(verdict);
        return false;
    }
    mended.changed = true;
    mended.notes = std::move(plan.notes);
    return true;
}
