#include "common/unicode_nfc.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <stdexcept>

#include "common/unicode_text.hpp"

namespace common {

std::string nfc(std::string_view s) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(err);
    if (U_FAILURE(err)) throw std::runtime_error("cannot open the NFC normalizer");
    const std::string in = utf8_lenient(s);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(in.data(), static_cast<int32_t>(in.size())));
    icu::UnicodeString out = n->normalize(u, err);
    if (U_FAILURE(err)) throw std::runtime_error("cannot normalize a text");
    std::string r;
    out.toUTF8String(r);
    return r;
}

}  // namespace common
