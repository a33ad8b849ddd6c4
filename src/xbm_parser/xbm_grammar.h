// The XBM grammar. The accepted dialect is strict on purpose: whitespace and
// comments are allowed only where a rule names them, and the array must be
// declared "static unsigned char NAME[] = {". Internal to the XBM reader.
#ifndef XBM2GTB_XBM_GRAMMAR_H
#define XBM2GTB_XBM_GRAMMAR_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <boost/bind/bind.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_closure.hpp>
#include <boost/spirit/include/classic_confix.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_functor_parser.hpp>
#include <boost/spirit/include/phoenix1_casts.hpp>
#include <boost/spirit/include/phoenix1_operators.hpp>
#include <boost/spirit/include/phoenix1_primitives.hpp>

#include "xbm_parser/xbm_parser.h"

// Every semantic action is bound to its own copy of the grammar object, and
// Spirit copies actions freely. So the parser holds no state of its own: the
// bit sequence is a reference, and the last #define's name and value live in
// strings that all copies share.
class XBMParser : public boost::spirit::classic::grammar<XBMParser> {
public:
    struct string_closure
        : boost::spirit::classic::closure<string_closure, std::string> {
        member1 val;
    };
    struct hex_closure
        : boost::spirit::classic::closure<hex_closure, unsigned char> {
        member1 val;
    };

    explicit XBMParser(PixelBits& bits);
    XBMParser(PixelBits& bits, const XbmReporter& reporter);

    // Appends the 8 bits of one data byte, bit 0 (the leftmost pixel) first.
    void AppendBits(unsigned char value) const;

    // The three #define actions, run in this order for each #define line.
    void SetDefineLeft(const std::string& name) const;
    void SetDefineRight(const std::string& value) const;
    void SetDefine(const std::string& line) const;

    // "0x..." in base 16, anything else in base 10 (never octal); reads the
    // leading digits only and gives 0 when there are none.
    std::uint64_t GetHexOrDecimalValue(const std::string& text) const;

    template <typename ScannerT>
    struct definition {
        explicit definition(const XBMParser& self);

        const boost::spirit::classic::rule<ScannerT>& start() const {
            return xbm_file;
        }

        boost::spirit::classic::rule<ScannerT> define_keyword, static_keyword,
            unsigned_keyword, char_keyword, identifier_char, array_header,
            array_footer, block_comment, line_comment, comment,
            array_statement, statement, xbm_file;
        boost::spirit::classic::rule<ScannerT, string_closure::context_t>
            identifier, define_line, define_name, define_value;
        boost::spirit::classic::rule<ScannerT, hex_closure::context_t>
            byte_value;
    };

private:
    PixelBits& bits;
    const XbmReporter& reporter;
    boost::shared_ptr<std::string> defineLeftPtr;
    std::string& defineLeft;
    boost::shared_ptr<std::string> defineRightPtr;
    std::string& defineRight;
};

namespace xbm_grammar_detail {
// The text a rule matched, for the action that reports a whole #define line.
inline std::string MatchedText(const char* first, const char* last) {
    return std::string(first, last);
}

// Whitespace as space_p sees it in the "C" locale, which the converter never
// leaves.
inline bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline int DigitValue(char c, unsigned base) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(c | 0x20);
    if (base == 16 && lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

// Reads one or more digits of `base` at `it` into `value`, as Spirit's
// unsigned 32-bit parsers do: a larger number does not match, and leading
// zeros never count toward that limit.
template <typename IteratorT>
bool ReadDigits(IteratorT& it, IteratorT last, unsigned base, std::uint32_t& value) {
    const std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t total = 0;
    IteratorT digit = it;
    for (int next; digit != last && (next = DigitValue(*digit, base)) >= 0; ++digit) {
        const auto added = static_cast<std::uint32_t>(next);
        if (total > (largest - added) / base)
            return false;
        total = total * base + added;
    }
    if (digit == it)
        return false;
    it = digit;
    value = total;
    return true;
}

// One number of the data array: whitespace, then "0x" and hex digits, or
// else decimal digits. When the hex form fails, the decimal form is tried at
// the same place and so takes only the 0 in front of the x. This runs once
// for every byte of a picture, so it reads the characters itself instead of
// through a rule of Spirit's sequences, alternatives and number parsers,
// which cost twice as much; it accepts exactly what
// *space_p >> (("0x" >> uint_parser<16>) | uint_parser<10>) accepts.
struct data_number_parser {
    typedef std::uint32_t result_t;

    template <typename ScannerT>
    std::ptrdiff_t operator()(const ScannerT& scan, result_t& result) const {
        const typename ScannerT::iterator_t start = scan.first;
        typename ScannerT::iterator_t it = start;
        while (it != scan.last && IsSpace(*it))
            ++it;
        if (!ReadNumber(it, scan.last, result))
            return -1;
        scan.first = it;
        return it - start;
    }

    template <typename IteratorT>
    static bool ReadNumber(IteratorT& it, IteratorT last, std::uint32_t& value) {
        IteratorT hex = it;
        if (hex != last && *hex == '0' && ++hex != last && *hex == 'x' &&
            ReadDigits(++hex, last, 16, value)) {
            it = hex;
            return true;
        }
        return ReadDigits(it, last, 10, value);
    }
};
}  // namespace xbm_grammar_detail

template <typename ScannerT>
XBMParser::definition<ScannerT>::definition(const XBMParser& self) {
    using namespace boost::spirit::classic;
    using boost::placeholders::_1;
    using boost::placeholders::_2;
    using phoenix::arg1;
    using phoenix::arg2;
    using phoenix::construct_;
    using xbm_grammar_detail::MatchedText;

    // Numbers larger than 32 bits do not match at all.
    static_assert(kLargestXbmNumber == std::numeric_limits<std::uint32_t>::max(), "32-bit numbers");
    const functor_parser<xbm_grammar_detail::data_number_parser> data_number;

    const auto append_bits = boost::bind(&XBMParser::AppendBits, self, _1);
    const auto set_define_left = boost::bind(&XBMParser::SetDefineLeft, self, _1);
    const auto set_define_right = boost::bind(&XBMParser::SetDefineRight, self, _1);
    const auto set_define =
        boost::bind(&XBMParser::SetDefine, self, boost::bind(&MatchedText, _1, _2));

    define_keyword   = str_p("#define");
    static_keyword   = str_p("static");
    unsigned_keyword = str_p("unsigned");
    char_keyword     = str_p("char");
    identifier_char  = alnum_p | chset_p(kXbmNameSymbols);
    array_header     = !static_keyword >> +space_p >> unsigned_keyword >> +space_p
                       >> char_keyword >> +space_p >> identifier
                       >> '[' >> *space_p >> ']' >> *space_p >> '=' >> *space_p
                       >> '{' >> *space_p;
    array_footer     = *space_p >> '}' >> *space_p >> ';';
    block_comment    = comment_p("/*", "*/");
    line_comment     = comment_p("//");
    comment          = *space_p >> (block_comment | line_comment) >> *space_p;
    array_statement  = array_header >> *comment >> *space_p
                       >> byte_value[append_bits]
                       >> *(',' >> byte_value[append_bits]) >> array_footer;
    statement        = define_line | comment | array_statement;
    xbm_file         = *space_p >> *statement >> *space_p;

    identifier   = ((alnum_p | '_') >> *identifier_char)
                       [identifier.val = construct_<std::string>(arg1, arg2)];
    define_line  = (*space_p >> define_keyword >> +space_p
                    >> define_name[set_define_left]
                    >> define_value[set_define_right])[set_define];
    define_name  = identifier[define_name.val = arg1] >> +space_p;
    define_value = identifier[define_value.val = arg1] >> *blank_p >> eol_p;
    // Only the low 8 bits of a number are kept: 0x1FF is 255, 300 is 44.
    byte_value   = data_number[byte_value.val = arg1];
}

#endif
