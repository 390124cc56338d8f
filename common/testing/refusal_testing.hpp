#pragma once
// Tests' reading of a refusal: the sentence a call refuses with.
#include <functional>
#include <string>

namespace refusal_testing {

// What f refuses with (an exception of type E), or none where it does not refuse.
template <class E>
std::string refusal_of(const std::function<void()>& f, std::string none = "<none>") {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return none;
}

}  // namespace refusal_testing
