// The GBK text operations: search, cutting, case, numbers, trimming and the
// conversions to and from Unicode.
#include "fuzz_input.h"
#include "text/codepage.h"

#include <algorithm>
#include <limits>
#include <string>

using namespace sonivane;
using fuzz::require;

// Six fields: source, sought text, a start, a count, a case switch and a number; positions are
// 1-based byte offsets, as the checks below assume.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input(data, size, 6);
    const Text source = input.text(0);
    const Text sought = input.text(1);
    // Start and count are kept within ±2^20, so int sums below such as position + size - 1 cannot
    // overflow.
    const int start = static_cast<int>(input.number(2, -(1 << 20), 1 << 20));
    const int n = static_cast<int>(input.number(3, -(1 << 20), 1 << 20));
    const bool ignore_case = input.number(4, 0, 1) == 1;
    const std::int64_t value =
        input.number(5, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    const std::string_view bytes = source.bytes();
    const int length = source.size();

    const int position = text::find(source, sought, start, ignore_case);
    // -1 means no match; otherwise the match ends inside the text: sought "bc" found at 2 in
    // "abcd" ends at 2 + 2 - 1 = 3, within 4.
    require(position == -1 || (position >= 1 && position + sought.size() - 1 <= length), "a match lies inside");
    if (position > 0 && !sought.empty()) {
        require(position >= start, "a match begins at or after the start");
        // With ignore_case the bytes may differ in case, so only a case-sensitive match is
        // compared byte for byte.
        if (!ignore_case) {
            require(bytes.substr(position - 1, sought.bytes().size()) == sought.bytes(), "a match is the sought text");
        }
    }

    // left and right take the count clamped to [0, length]: n = -5 keeps nothing, and n = 99 on
    // four bytes keeps all four.
    const int kept = std::clamp(n, 0, length);
    require(text::left(source, n).bytes() == bytes.substr(0, kept), "left is the first bytes");
    require(text::right(source, n).bytes() == bytes.substr(length - kept), "right is the last bytes");
    const Text piece = text::middle(source, start, n);
    if (start < 1 || start > length || n <= 0) {
        require(piece.empty(), "middle outside the text is empty");
    } else {
        require(piece.bytes() == bytes.substr(start - 1, n), "middle is the bytes from the start");
    }

    const int code = text::character_code(source, start);
    require(code >= -128 && code <= 127, "a character code is a signed byte");
    require(text::lower_ascii(source).size() == length, "lower-casing keeps the length");
    require(text::decimal_text(value).bytes() == std::to_string(value), "decimal text is the plain decimal form");

    // The sought text serves as the set of blank bytes; neither end of the result may be one of
    // them.
    const std::string_view trimmed = text::trim(bytes, sought.bytes());
    require(trimmed.empty() || (sought.bytes().find(trimmed.front()) == std::string_view::npos &&
                                sought.bytes().find(trimmed.back()) == std::string_view::npos),
            "trimming leaves no blank at either end");

    const std::u16string utf16 = codepage::utf16_from_gbk(bytes);
    const std::string utf8 = codepage::utf8_from_utf16(utf16);
    require(codepage::utf8_from_gbk(bytes) == utf8, "GBK to UTF-8 goes the same way as through UTF-16");
    require(codepage::utf16_from_utf8(utf8) == utf16, "UTF-16 survives a trip through UTF-8");
    require(codepage::gbk_from_utf16(utf16) == codepage::gbk_from_utf8(utf8), "both ways back to GBK agree");
    // These results are not checked; the calls only run the conversions on arbitrary bytes.
    codepage::gbk_from_utf8(bytes);
    codepage::gbk_from_big5(bytes);
    codepage::simplified_chinese(source);
    require(codepage::text_from_qstring(codepage::qstring_from_text(source)) == codepage::gbk_from_utf16(utf16),
            "the QString edge converts like the code page");
    return 0;
}
