// The marker searches: the text between two markers, and the engine's own
// variants with a start position, case folding and the quote word.
#include "text/text_between.h"

#include "fuzz_input.h"
#include "net/request_rules.h"

using namespace sonivane;
using fuzz::contains;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input(data, size, 5);
    const Text source = input.text(0);
    const Text left_marker = input.text(1);
    const Text right_marker = input.text(2);
    // The range starts at -5 so that negative start positions are tried along with ones up to
    // 2^20, far past most inputs.
    const int start = static_cast<int>(input.number(3, -5, 1 << 20));
    // One fuzzed bit drives the case option of both engine searches below; text_before receives it
    // inverted.
    const bool case_sensitive = input.number(4, 0, 1) == 1;

    bool found = false;
    const Text between = text::text_between(source, left_marker, right_marker, found);
    if (found) {
        // Only containment is checked, so an empty result found between adjacent markers passes.
        require(contains(source.bytes(), between.bytes()), "the found text comes from the source");
    } else {
        // Without a find, the result must be one of the two failure constants, never a piece of
        // the source.
        require(between == text::left_marker_missing || between == text::right_marker_missing,
                "a missing marker gives its failure text");
    }

    const Text before = net::text_before(source, right_marker, start, !case_sensitive);
    // Both engine variants are checked for containment alone, whatever start position they were
    // given.
    require(contains(source.bytes(), before.bytes()), "the text before a marker comes from the source");

    const Text quoted = net::text_between_quoted(source, left_marker, right_marker, start, case_sensitive);
    require(contains(source.bytes(), quoted.bytes()), "the quoted variant's text comes from the source");
    return 0;
}
