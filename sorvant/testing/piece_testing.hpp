#pragma once
// A piece source for the tests: a script of what a decoder hands out for each movie path, and
// a count of the sources still open.
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sorvant/files/mfdecode.hpp"

namespace piece_testing {

using common::Bytes;

struct Script {
    mfdecode::Setup setup{1, 8000, "AAC"};
    std::optional<std::string> setup_fails;  // the sentence setup() raises
    std::optional<std::int64_t> duration;
    std::vector<mfdecode::Read> reads;  // handed out in turn; ENDOFSTREAM after the last
};

inline std::map<std::string, Script>& scripts() {
    static std::map<std::string, Script> s;
    return s;
}
inline int& open_sources() {
    static int n = 0;
    return n;
}

class FakeSource final : public mfdecode::Source {
public:
    explicit FakeSource(Script s) : s_(std::move(s)) { ++open_sources(); }
    ~FakeSource() override { --open_sources(); }
    mfdecode::Setup setup() override {
        if (s_.setup_fails) throw mfdecode::ValueError(*s_.setup_fails);
        return s_.setup;
    }
    std::optional<std::int64_t> duration() override { return s_.duration; }
    mfdecode::Read read() override {
        if (next_ >= s_.reads.size()) return mfdecode::Read{mfdecode::ENDOFSTREAM, 0, std::nullopt};
        return s_.reads[next_++];
    }

private:
    Script s_;
    std::size_t next_ = 0;
};

// Puts the fake decoder in place for one scope; a path without a script does not open.
class FakeDecoder {
public:
    FakeDecoder() {
        mfdecode::use_binding(mfdecode::Binding{
            "Fake", "the tests' fake decoder", [](const std::string& path) -> std::unique_ptr<mfdecode::Source> {
                for (const auto& [k, s] : scripts())
                    if (path.size() >= k.size() && path.compare(path.size() - k.size(), k.size(), k) == 0)
                        return std::make_unique<FakeSource>(s);
                throw mfdecode::ValueError("Fake does not open it");
            }});
    }
    ~FakeDecoder() {
        mfdecode::reset_binding();
        scripts().clear();
    }
};

// Mono float frames of the given values.
inline Bytes floats(const std::vector<float>& v) {
    Bytes b(v.size() * 4, '\0');
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}
inline Bytes frames(std::size_t n, float value = 0.5f) { return floats(std::vector<float>(n, value)); }

// A read of a sample stamped at a frame of an 8000 Hz stream (1250 units of 100 ns a frame).
inline mfdecode::Read at(std::int64_t frame, Bytes bytes, std::uint32_t flags = 0) {
    return mfdecode::Read{flags, frame * 1250, std::move(bytes)};
}

}  // namespace piece_testing
