#include "xbm_mend/converter_check.h"

#include <new>

#include "display/display.h"
#include "xbm_parser/xbm_parser.h"

namespace {

struct WrongSizeFound {};

// The converter's reader, without its messages, stopping at a wrong size
// where the converter would end.
class SilentJudge : public XbmReporter {
public:
    void WrongSize(const char*, std::uint64_t) const override { throw WrongSizeFound(); }
    void UnknownDefine(const std::string&) const override {}
    void StoppedAt(const char*) const override {}
};

ConverterVerdict Judge(const std::string& text) {
    PixelBits pixels;
    try {
        if (!ParseXbm(text, pixels, SilentJudge()))
            return ConverterVerdict::kUnreadable;
    } catch (const WrongSizeFound&) {
        return ConverterVerdict::kWrongSize;
    } catch (const std::bad_alloc&) {
        return ConverterVerdict::kCheckFailed;
    }
    return pixels.size() == kDisplayPixels ? ConverterVerdict::kAccepted
                                           : ConverterVerdict::kWrongPixelCount;
}

}  // namespace

ConverterVerdict CheckWithConverter(std::string& bytes) {
    // The converter reads a file with one more line feed than it holds.
    try {
        bytes.push_back('\n');
    } catch (const std::bad_alloc&) {
        return ConverterVerdict::kCheckFailed;
    }
    const ConverterVerdict verdict = Judge(bytes);
    bytes.pop_back();
    return verdict;
}
