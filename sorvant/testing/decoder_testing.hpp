#pragma once
// A piece source for the tests: a script of what a decoder hands out for each movie path, and
// a count of the sources still open.
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sorvant/files/mfdecode.hpp"

namespace decoder_testing {

using common::Bytes;

struct Script {
    mfdecode::Setup setup{1, 8000, "AAC"};
    std::optional<std::string> setup_fails;  // the sentence setup() raises
    std::optional<std::int64_t> duration;
    std::vector<mfdecode::Read> reads;  // handed out in turn; ENDOFSTREAM after the last
};

class FakeSource final : public mfdecode::Source {
public:
    FakeSource(Script s, int& open) : s_(std::move(s)), open_(open) { ++open_; }
    ~FakeSource() override { --open_; }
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
    int& open_;
    std::size_t next_ = 0;
};

// The fake decoder: the scripts by the end of a movie's path, and the sources still open. Its
// decoder() opens a path by the script it ends with, read as the path is opened; a path without
// one does not open. The decoder must not outlive this.
class FakeDecoder {
public:
    FakeDecoder() = default;
    FakeDecoder(const FakeDecoder&) = delete;
    FakeDecoder& operator=(const FakeDecoder&) = delete;

    std::map<std::string, Script> scripts;
    int open_sources = 0;

    mfdecode::Decoder decoder() {
        return mfdecode::Decoder(mfdecode::Binding{
            "Fake", "the tests' fake decoder", [this](const std::string& path) -> std::unique_ptr<mfdecode::Source> {
                for (const auto& [k, s] : scripts)
                    if (path.size() >= k.size() && path.compare(path.size() - k.size(), k.size(), k) == 0)
                        return std::make_unique<FakeSource>(s, open_sources);
                throw mfdecode::ValueError("Fake does not open it");
            }});
    }
};

// Mono float frames of the given values.
inline Bytes floats(const std::vector<float>& v) {
    Bytes b(v.size() * 4, '\0');
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}
inline Bytes frames(std::size_t n, float value = 0.5f) { return floats(std::vector<float>(n, value)); }

// The sentence of the value error the call raises, or "no error".
inline std::string sentence(const std::function<void()>& f) {
    try {
        f();
    } catch (const mfdecode::ValueError& e) {
        return e.what();
    }
    return "no error";
}

// A read of a sample stamped at a frame of an 8000 Hz stream (1250 units of 100 ns a frame).
inline mfdecode::Read at(std::int64_t frame, Bytes bytes, std::uint32_t flags = 0) {
    return mfdecode::Read{flags, frame * 1250, std::move(bytes)};
}

}  // namespace decoder_testing
