#pragma once
// A crafted session of many channel strips each nested inside the one before it, every strip
// with its name, its main output and one send onto a bus: the worst case for the readers
// that search a strip's whole byte range. Scrambled, loadable.
#include <string>
#include <vector>

#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_mixer.hpp"

namespace testsessions {

inline Bytes deep_strips_session(std::size_t strips, bool nested = true) {
    using namespace mixer;
    Bytes inner;
    std::vector<Bytes> flat;
    for (std::size_t k = strips; k-- > 0;) {
        Strip s;
        s.head.name = "Strip " + std::to_string(k);
        s.outputs = {output({}, path_ref(1, "Out 1-2")), output({-60}, path_ref(2, "Bus 1-2"))};
        if (nested) s.extra = inner;
        Bytes b = channel_strip(s);
        if (nested) inner = std::move(b);
        else flat.push_back(std::move(b));
    }
    std::vector<Bytes> blocks = blocks_of(Spec{});
    if (nested) blocks.push_back(inner);
    else blocks.insert(blocks.end(), flat.rbegin(), flat.rend());
    return scrambled(testing_session::session(blocks));
}

}  // namespace testsessions
