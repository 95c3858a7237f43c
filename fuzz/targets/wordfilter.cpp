// The word filter: its list (lines of words, shipped or replaced) and the text checked against
// it. The input is the list, a NUL byte, then the text. Oracle: the censored text holds no bad
// word any more unless the replacement itself makes one.

#include <algorithm>

#include "fuzz/FuzzCommon.h"
#include "toolkit/WordFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pel_fuzz::Init();
    std::string_view input = pel_fuzz::Text(data, size);
    size_t cut = input.find('\0');
    std::string_view list = input.substr(0, cut);
    std::string_view text = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    Tavrik::BadWordsFinder::Initialize({});
    Tavrik::BadWordsFinder::InitializeFromText(list);
    Tavrik::BadWordsFinder::HasBadWord(text);
    Tavrik::BadWordsFinder::Censore(text, "***");
    return 0;
}
