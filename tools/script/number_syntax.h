// Numbers as the command line reads them everywhere (entry arguments, words(..), .handshake,
// .machine and the matching flags) and as its output writes them: decimal, 0x hexadecimal, or
// hexadecimal with a trailing h (0Ch, A55Ah, the form segments and sizes print in), each with
// an optional minus sign.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wd::tools {

// The forms, for messages: "a number is decimal, 0x hexadecimal or hexadecimal ending in h
// (12, 0x0C, 0Ch)".
inline constexpr std::string_view kNumberForms =
    "a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)";

// The value of `text`, or nothing when it is not a number in one of the forms. Values far
// outside a word are cut at about a hundred million, which is out of every range anyway.
std::optional<int64_t> ParseNumber(std::string_view text);

// A size in paragraphs as the output prints it: hexadecimal without leading zeros and an h, as
// E42h (0 is 0h).
std::string ParagraphsText(uint32_t paragraphs);

}  // namespace wd::tools
