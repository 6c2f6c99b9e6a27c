/*
 * Converts between GBK Text and UTF-16, UTF-8 and Big5 through ICU, always passing through UTF-16.
 * Each direction is one convert_all run, and the GBK-to-UTF-8 and UTF-8-to-GBK paths chain two of
 * them. Converters and the transliterator are opened lazily, once per thread, and closed by the
 * unique_ptr deleters when the thread ends. A failure to open one throws std::runtime_error. A
 * failed conversion returns an empty result, while a failed simplification returns its input
 * unchanged.
 */
#include "text/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/utrans.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace sonivane::text::codepage {

namespace {

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

Converter open_converter(const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    // ucnv_open reports failure through status; the throw keeps a null converter from ever
    // reaching a caller.
    Converter opened(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU has no converter for ") + name);
    }
    return opened;
}

// ICU converters keep state, so each thread keeps its own.
UConverter& gbk_converter()
{
    thread_local const Converter converter = [] {
        Converter opened = open_converter("GBK");
        UErrorCode status = U_ZERO_ERROR;
        // With "?" set as the substitution, a Unicode character that GBK cannot hold becomes that
        // byte instead of making the conversion fail.
        ucnv_setSubstChars(opened.get(), "?", 1, &status);
        return opened;
    }();
    return *converter;
}

struct TransliteratorClose {
    void operator()(UTransliterator* transliterator) const { utrans_close(transliterator); }
};
using Transliterator = std::unique_ptr<UTransliterator, TransliteratorClose>;

UConverter& utf8_converter()
{
    thread_local const Converter converter = open_converter("UTF-8");
    return *converter;
}

// Runs one of ICU's streaming steps (ucnv_toUnicode, ucnv_fromUnicode)
// over the whole input at once through its pointer interface, so any length
// works: nothing is counted in 32 bits. The output grows as needed.
template <typename Out, typename In, typename Step>
Out convert_all(UConverter& converter, std::basic_string_view<In> input, Step step)
{
    // The thread's converter is reused across calls, so the reset drops any partial character left
    // over from an earlier run.
    ucnv_reset(&converter);
    // The buffer starts at the input length plus 16; for example, 3 GBK bytes start with room for
    // 19 code units, and each overflow doubles that.
    Out out(input.size() + 16, typename Out::value_type());
    const In* source = input.data();
    const In* const source_end = source + input.size();
    std::size_t used = 0;
    for (;;) {
        auto* target = out.data() + used;
        UErrorCode status = U_ZERO_ERROR;
        // flush is true, so the end of the input is finished off. After an overflow, ICU has
        // already moved source and target past what it handled, so the next pass resumes from
        // there.
        step(&converter, &target, out.data() + out.size(), &source, source_end, nullptr, true, &status);
        // used records how much of out is valid, because the resize on overflow may move the
        // buffer, and target must then be rebuilt from it.
        used = static_cast<std::size_t>(target - out.data());
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) {
            // Any other error gives an empty string rather than a partial one.
            return {};
        }
        break;
    }
    out.resize(used);
    return out;
}

std::u16string utf16_from(UConverter& converter, std::string_view bytes)
{
    return convert_all<std::u16string>(converter, bytes, &ucnv_toUnicode);
}

std::string bytes_from(UConverter& converter, std::u16string_view units)
{
    return convert_all<std::string>(converter, units, &ucnv_fromUnicode);
}

} // namespace

std::u16string utf16_from_gbk(std::string_view gbk)
{
    return utf16_from(gbk_converter(), gbk);
}

Text gbk_from_utf16(std::u16string_view utf16)
{
    return Text(std::string_view(bytes_from(gbk_converter(), utf16)));
}

std::string utf8_from_utf16(std::u16string_view utf16)
{
    return bytes_from(utf8_converter(), utf16);
}

std::u16string utf16_from_utf8(std::string_view utf8)
{
    return utf16_from(utf8_converter(), utf8);
}

std::string utf8_from_gbk(std::string_view gbk)
{
    return utf8_from_utf16(utf16_from_gbk(gbk));
}

Text gbk_from_utf8(std::string_view utf8)
{
    return gbk_from_utf16(utf16_from_utf8(utf8));
}

Text gbk_from_big5(std::string_view big5)
{
    // Big5 bytes get their own thread-local converter, separate from the GBK and UTF-8 ones, and
    // then take the same GBK path as any UTF-16 text.
    thread_local const Converter converter = open_converter("windows-950");
    return gbk_from_utf16(utf16_from(*converter, big5));
}

Text simplified_chinese(const Text& gbk, const std::atomic<bool>* stop)
{
    thread_local const Transliterator transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        Transliterator opened(
            utrans_openU(u"Traditional-Simplified", -1, UTRANS_FORWARD, nullptr, 0, nullptr, &status));
        if (U_FAILURE(status)) {
            throw std::runtime_error("ICU has no Traditional-Simplified transliterator");
        }
        return opened;
    }();
    const std::u16string text = utf16_from_gbk(gbk.bytes());
    // The transliterator counts in 32 bits: a long text goes through in
    // pieces, never cut inside a surrogate pair.
    constexpr std::size_t piece_size = std::size_t{1} << 20;
    std::u16string simplified;
    simplified.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        // stop is checked only before each piece, so a set flag takes effect at the next piece
        // boundary, and the caller gets an empty text rather than a partial one.
        if (stop != nullptr && stop->load()) {
            return {};
        }
        std::size_t end = std::min(text.size(), start + piece_size);
        // A piece that ends on a lead surrogate is shortened by one unit, so the pair begins the
        // next piece. For example, with a lead at index 1048575, the first piece covers indices 0
        // to 1048574.
        if (end < text.size() && U16_IS_LEAD(text[end - 1])) {
            --end;
        }
        std::u16string buffer = text.substr(start, end - start);
        int32_t length = static_cast<int32_t>(buffer.size());
        int32_t limit = length;
        // Simplification never lengthens a text by more than this.
        buffer.resize(buffer.size() * 2 + 16);
        UErrorCode status = U_ZERO_ERROR;
        // limit marks the end of the span to change, here the whole piece; on return, length holds
        // the new length of the buffer's content.
        utrans_transUChars(transliterator.get(), buffer.data(), &length, static_cast<int32_t>(buffer.size()), 0, &limit,
                           &status);
        if (U_FAILURE(status)) {
            // On failure the GBK input is returned as it came, not an empty text.
            return gbk;
        }
        simplified.append(buffer, 0, static_cast<std::size_t>(length));
        start = end;
    }
    return gbk_from_utf16(simplified);
}

QString qstring_from_text(const Text& text)
{
    const std::u16string utf16 = utf16_from_gbk(text.bytes());
    // QChar and char16_t each hold one UTF-16 unit, so the units pass to QString as they are.
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

Text text_from_qstring(const QString& string)
{
    return gbk_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(string.utf16()),
                                              static_cast<std::size_t>(string.size())));
}

} // namespace sonivane::text::codepage
