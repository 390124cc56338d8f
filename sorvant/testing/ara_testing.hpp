#pragma once
// Melodyne archives made in the tests: GNString records, the source and modification records
// the writer renames, framed as REAPER frames its archive; and a UUID source tests can fix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/tracks_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/clips/addclip2.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/writers/clips/addara.hpp"

namespace ara_testing {

using addara::Obj;
using common::Bytes;

inline Bytes le32(std::uint32_t v) { return testing_session::le32b(v); }
inline Bytes le64(std::uint64_t v) {
    return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32));
}

inline const std::vector<std::string> CLASSES = {"GNString", "MUAraAudioSource", "MUAraAudioModification"};
enum { STR = 0, SRC = 1, MOD = 2 };

// A GNString's variable part: twelve leading bytes, the count twice, the text and its NUL.
inline Bytes gnstring(const Bytes& text) {
    const auto n = static_cast<std::uint32_t>(text.size() + 1);
    return Bytes("headheadhead") + le32(n) + le32(n) + text + '\0';
}
inline Obj string_obj(std::uint32_t number, const Bytes& text) { return {number, STR, "fx", gnstring(text)}; }
inline Obj source_obj(std::uint32_t number, std::uint64_t ref) { return {number, SRC, Bytes(54, 's') + le64(ref), "v"}; }
inline Obj mod_obj(std::uint32_t number, std::uint64_t ref) { return {number, MOD, "m" + le64(ref), ""}; }

// An archive of one key, the classes (one field each) and the objects, framed in the order given.
inline Bytes archive(const std::vector<Obj>& objs, const std::vector<std::string>& classes = CLASSES) {
    Bytes b = le32(1) + le32(3) + "key" + le32(static_cast<std::uint32_t>(classes.size()));
    for (const std::string& c : classes)
        b += le32(static_cast<std::uint32_t>(c.size())) + c + le32(7) + le32(1) + le32(0) + Bytes(9, '\x01');
    std::uint32_t n = 0;
    for (const Obj& o : objs) n = std::max(n, o.number + 1);
    std::vector<std::uint32_t> oc(n, 0);
    for (const Obj& o : objs) oc[o.number] = o.cls;
    b += le32(n);
    for (std::uint32_t c : oc) b += le32(c);
    b += le32(static_cast<std::uint32_t>(objs.size()));
    for (const Obj& o : objs) b += le32(o.number);
    for (const Obj& o : objs)
        b += le32(static_cast<std::uint32_t>(4 + o.fixed.size() + o.var.size())) +
             le32(static_cast<std::uint32_t>(o.fixed.size())) + o.fixed + o.var;
    return b;
}

// The archive of one source and its one modification.
inline Bytes one_edit_archive(const Bytes& source, const Bytes& take) {
    return archive({string_obj(0, source), string_obj(1, take), source_obj(2, 0), mod_obj(3, 1)});
}

// A source of random bytes that tests can fix: SHA-256 of a seed and a counter.
inline addara::RandomBytes seeded(const std::string& seed) {
    auto k = std::make_shared<std::uint32_t>(0);
    return [seed, k](std::size_t n) { return common::sha256(seed + le32((*k)++)).substr(0, n); };
}

// ---- sessions made ready for Melodyne ------------------------------------------------------

using ptxtree::Block;
using ptxtree::Tree;

// The tree's blocks of a content type, in file order.
inline std::vector<Block*> all_of(const Tree& t, int ctype) {
    std::vector<Block*> out;
    t.walk([&](const ptxtree::WalkEntry& e) {
        if (e.block->ctype == ctype) out.push_back(e.block);
        return true;
    });
    return out;
}

// The plain 104-byte run a clip record ends in when it carries no Melodyne; its last 8 bytes
// hold the place of its file.
inline Bytes plain_run(std::uint32_t file) { return Bytes(1, '\0') + "MdChun" + Bytes(89, '\x07') + le32(file) + le32(0); }

inline std::string session_file(int n) { return "s" + std::to_string(n) + ".zud"; }

// A session of the tracks, each holding the whole-file clips of the clip names (renamed after
// import), given the forms of a save that can carry Melodyne: an empty 0x4820, the clips' plain
// runs, a 0x200b ending in its ARA setting 0 and one 28-byte render reference per track.
inline Bytes melodyne_session(const sorvant_testing::TempDir& dir, const std::vector<std::pair<std::string, std::vector<std::string>>>& tracks) {
    std::vector<std::pair<Bytes, int>> wants;
    for (const auto& [name, clips] : tracks) wants.push_back({Bytes(name), 1});
    common::write_file(dir / "s0.zud", tracks_testing::with_tracks(addclip_testing::empty48(), wants));
    int n = 0;
    std::vector<std::string> names;
    for (const auto& [track, clips] : tracks)
        for (const std::string& c : clips) {
            std::ostringstream said;
            const std::string wav = dir / ("a" + std::to_string(n) + ".wav");
            common::write_file(wav, addclip_testing::wav24(4800));
            const std::string from = dir / session_file(n), to = dir / session_file(n + 1);
            EXPECT_EQ(addclip2::main({"addclip2", from, to, wav, track, std::to_string(4800 * n)}, said), 0) << said.str();
            names.push_back(c);
            ++n;
        }
    const Bytes plain = ptxtree::unscramble(common::read_file(dir / session_file(n)));
    Tree t(plain);
    std::size_t k = 0;
    for (Block* rec : all_of(t, 0x2629)) {
        Block* name = blocks::kids(rec, 0x2628).at(0);
        auto& d = name->parts[0].raw()->edit();
        const std::uint32_t len = common::le32(d, 0);
        d = le32(static_cast<std::uint32_t>(names.at(k).size())) + names.at(k) + d.substr(4 + len);
        ++k;
        if (rec->parts.back().is_raw())
            rec->edit().back() = ptxtree::make_raw(-1, plain_run(static_cast<std::uint32_t>(k)));
        else
            rec->edit().push_back(ptxtree::make_raw(-1, plain_run(static_cast<std::uint32_t>(k))));
    }
    for (Block* b : all_of(t, 0x200b)) {
        if (b->parts.back().is_raw())
            b->parts.back().raw()->edit().back() = '\0';
        else
            b->edit().push_back(ptxtree::make_raw(-1, Bytes(1, '\0')));
    }
    for (Block* b : all_of(t, 0x2104)) {
        b->edit().clear();
        b->edit().push_back(ptxtree::make_raw(-1, Bytes(28, '\x33')));
    }
    t.parts.insert(t.parts.end() - 1, ptxtree::make_block(-1, 1, 0, 0x4820));
    t.parts[t.parts.size() - 2].block()->edit().push_back(ptxtree::make_raw(-1, Bytes(24, '\0')));
    return t.to_file_bytes();
}

// The folder's files, by name.
inline std::map<std::string, Bytes> files_in(const std::filesystem::path& folder) {
    std::map<std::string, Bytes> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out[e.path().filename().string()] = common::read_file(e.path().string());
    return out;
}

}  // namespace ara_testing
