#pragma once
// Messages whose names a tool gave as byte strings, put as texts for the customer.
#include <string>
#include <string_view>

namespace common {

// A message with each byte-string literal in it (b'...', as repr writes one) put as the text
// literal of its bytes ('...', as repr_text writes one); the rest as it stands.
std::string text_literals(std::string_view message);

}  // namespace common
