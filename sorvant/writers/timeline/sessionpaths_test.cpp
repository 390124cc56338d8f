// The folder-list codec, the three kinds of list of a session, and a written session's lists
// made to name its own folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/timeline/sessionpaths.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/files/volpath.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using namespace sessionpaths;
using testing_session::blk;
using testing_session::le32b;

Bytes str(const Bytes& s) { return le32b(static_cast<std::uint32_t>(s.size())) + s; }

const std::vector<Bytes> TPL = {"e:\\", "Sorvant", "Templates"};
const Bytes LETTERS = "QkvTrmsWdpxLqhcB";

std::vector<Bytes> plus(std::vector<Bytes> v, const std::vector<Bytes>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

TEST(FolderLists, CountedStringsAndTheScan) {
    EXPECT_EQ(cstr(str(Bytes(1024, 'a')), 0)->first.size(), 1024u);
    EXPECT_FALSE(cstr(str(Bytes(1025, 'a')), 0));
    EXPECT_FALSE(cstr(Bytes("\x05\x00\x00\x00" "abc", 7), 0));  // runs past the end
    EXPECT_FALSE(cstr(Bytes(3, '\0'), 0));

    struct Case {
        Bytes d;
        std::vector<std::vector<Bytes>> want;
        std::vector<Bytes> roots = {};
    };
    std::vector<Bytes> many(64, "x");
    many[0] = "e:\\";
    const std::vector<Case> cases = {
        {put({}), {}},
        {put(many), {many}},
        {put(plus(many, {"y"})), {}},
        {put({"E:\\", "A"}), {{"E:\\", "A"}}},
        {put({"e:", "A"}), {}},
        {put({"e:/", "A"}), {}},
        {put({"e:\\x", "A"}), {}},
        {put({"Work", "A"}), {}},
        {put({"Work", "A"}), {{"Work", "A"}}, {"Work"}},
        {put({"e:\\", "", "B"}), {{"e:\\", "", "B"}}},
        {put({"e:\\", "A"}) + put({"c:\\", "B"}), {{"e:\\", "A"}, {"c:\\", "B"}}},
        {put({"e:\\", Bytes(1025, 'a')}), {}},
        {Bytes("zz", 2) + put({"e:\\", "A"}) + "::", {{"e:\\", "A"}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::vector<std::vector<Bytes>> got;
        for (const auto& f : lists(cases[k].d, cases[k].roots)) got.push_back(f.names);
        EXPECT_EQ(got, cases[k].want) << k;
    }
    // The name after a track's list is not part of it: the end points at the first colon.
    Bytes d = put({"e:\\", "A"}) + "::";
    auto f = lists(d);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].start, 0u);
    EXPECT_EQ(d.substr(f[0].end), "::");
}

TEST(FolderLists, PutRewriteAndJoin) {
    EXPECT_EQ(common::hex(put({"e:\\", "Audio"})), "0200000003000000653a5c05000000417564696f");
    EXPECT_EQ(put({}), Bytes(4, '\0'));
    for (bool flip : {false, true}) {
        ptxtree::Raw r(0, "0123456789");
        std::vector<Edit> e = {{2, 4, "ab"}, {6, 6, "X"}};
        if (flip) std::swap(e[0], e[1]);
        rewrite(r, e);
        EXPECT_EQ(Bytes(r.data), "01ab45X6789");
    }
    EXPECT_EQ(joined({"e:\\", "Music"}), "e:\\Music");
    EXPECT_EQ(joined({"Work", "A", "B"}), "Work\\A\\B");
}

// A session of the blocks, as stored.
Bytes stored(const std::vector<Bytes>& blocks) { return ptxtree::scramble(testing_session::session(blocks)); }

TEST(FolderLists, RunsComeDepthFirstFromTheEnd) {
    const Bytes plain = testing_session::session(
        {blk(0x200b, put({"e:\\", "A"}) + blk(0x200b, put({"e:\\", "B"}))), blk(0x200b, put({"e:\\", "C"}))});
    ptxtree::Tree tree(plain);
    std::vector<Bytes> order;
    for (auto* r : runs(tree, 0x200b)) order.push_back(lists(r->data).at(0).names.at(1));
    EXPECT_EQ(order, (std::vector<Bytes>{"C", "A", "B"}));

    const Bytes s = stored({blk(0x204b, put({"Work", "X"}) + str("Song")), blk(0x2067, put({"e:\\", "H"})),
                            blk(0x200b, put({"e:\\", "T"}) + "::")});
    EXPECT_EQ(show(s), (std::vector<std::pair<int, Bytes>>{{0x200b, "e:\\T"}, {0x2067, "e:\\H"}}));
    EXPECT_EQ(show(s, {"Work"}), (std::vector<std::pair<int, Bytes>>{{0x200b, "e:\\T"}, {0x2067, "e:\\H"},
                                                                    {0x204b, "Work\\X"}}));
    EXPECT_THROW(show(Bytes(10, '\0')), ptxtree::ZudError);
}

// A template-like session: two saves, a bounce folder and the tracks' folders.
Bytes session_of(const std::vector<Bytes>& history, const Bytes& bounce, int tracks,
                 const std::vector<Bytes>& track_list = TPL) {
    std::vector<Bytes> blocks = {blk(0x2067, history.empty() ? Bytes(8, '\0') : [&] {
                                     Bytes b;
                                     for (const auto& h : history) b += Bytes(4, '\0') + h;
                                     return b;
                                 }())};
    for (int k = 0; k < tracks; ++k) blocks.push_back(blk(0x261c, blk(0x200b, put(track_list) + "::")));
    if (!bounce.empty()) blocks.push_back(blk(0x204b, bounce));
    return stored(blocks);
}
const Bytes HISTORY_OLD = put(TPL) + str("");
const Bytes HISTORY_NEW = put(plus(TPL, {LETTERS})) + str("Old.Zud");
const Bytes BOUNCE = Bytes(4, '\0') + put(plus(TPL, {"Bounced Files"})) + str("Song");

struct SetPaths : ::testing::Test {
    sorvant_testing::TempDir d;
    std::string out_dir() {
        fs::create_directories(d / "Sessions/Song");
        return d / "Sessions/Song";
    }
    std::optional<std::string> refusal(const Bytes& s) {
        try {
            set_paths(s, out_dir(), "Song");
        } catch (const Refuse& r) {
            return std::string(r.what());
        }
        return std::nullopt;
    }
};

TEST_F(SetPaths, EveryListNamesTheSessionFolder) {
    const std::string outdir = out_dir();
    const auto out = volpath::folder_list(outdir);
    const Bytes s = session_of({HISTORY_OLD, put(plus(TPL, {LETTERS, "Take.ZUD"})) + str("Old.Zud")}, BOUNCE, 2);
    auto [fresh, log] = set_paths(s, outdir, "Liedchen \xc3\xa4");
    const Bytes want = joined(out);
    const Bytes nm = "Liedchen \xc3\xa4";
    EXPECT_EQ(show(fresh, {out.front()}),
              (std::vector<std::pair<int, Bytes>>{{0x200b, want},
                                                  {0x200b, want},
                                                  {0x2067, want},
                                                  {0x2067, want + "\\" + LETTERS + "\\" + nm + ".zud"},
                                                  {0x204b, want + "\\Bounced Files"}}));
    const Bytes plain = ptxtree::unscramble(fresh);
    EXPECT_NE(plain.find(str(nm + ".zud")), Bytes::npos);  // the name string after the newest save
    EXPECT_NE(plain.find(put(plus(out, {"Bounced Files"})) + str(nm)), Bytes::npos);
    EXPECT_EQ(plain.find("Old.Zud"), Bytes::npos);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "the session's folders made " + want +
                          ": in 2 audio track(s), 2 save(s) of its history and its bounce folder (the empty session's "
                          "were e:\\Sorvant\\Templates)");
    // The input is left as it was.
    EXPECT_EQ(show(s), (std::vector<std::pair<int, Bytes>>{{0x200b, "e:\\Sorvant\\Templates"},
                                                          {0x200b, "e:\\Sorvant\\Templates"},
                                                          {0x2067, "e:\\Sorvant\\Templates"},
                                                          {0x2067, "e:\\Sorvant\\Templates\\QkvTrmsWdpxLqhcB\\Take.ZUD"},
                                                          {0x204b, "e:\\Sorvant\\Templates\\Bounced Files"}}));
}

TEST_F(SetPaths, OnASystemThatNamesNoVolumeTheListsAreTheFixedOnes) {
    // One save list ending in its folder of 16 letters, an empty bounce name, no track.
    const Bytes s = session_of({HISTORY_NEW}, Bytes(4, '\0') + put(plus(TPL, {"Bounced Files"})) + str(""), 0);
    auto [fresh, log] = set_paths(s, "/anywhere", "Song", "other");
    EXPECT_EQ(show(fresh), (std::vector<std::pair<int, Bytes>>{{0x2067, "c:\\quorvel\\" + LETTERS},
                                                              {0x204b, "c:\\quorvel\\Bounced Files"}}));
    EXPECT_NE(ptxtree::unscramble(fresh).find(put({"c:\\", "quorvel", "Bounced Files"}) + str("")), Bytes::npos);
    EXPECT_EQ(log.at(0), "the session's folders made c:\\quorvel: in 0 audio track(s), 1 save(s) of its history and "
                         "its bounce folder (the empty session's were e:\\Sorvant\\Templates)");
}

TEST_F(SetPaths, RefusesSessionsOfAnotherForm) {
    struct Case {
        Bytes s;
        std::string want;
    };
    const Bytes fifteen = put(plus(TPL, {"QkvTrmsWdpxLqhc"})) + str("a.zud");
    const Bytes digit = put(plus(TPL, {"QkvTrmsWdpxLqhc1"})) + str("a.zud");
    const std::vector<Case> cases = {
        {session_of({}, BOUNCE, 0), "the empty session's save history holds 0 folder list(s), not two"},
        {session_of({fifteen}, BOUNCE, 0), "the empty session's save history holds 1 folder list(s), not two"},
        {session_of({digit}, BOUNCE, 0), "the empty session's save history holds 1 folder list(s), not two"},
        {session_of({put({"e:\\", "A"}) + str(""), put({"e:\\", "B"}) + str("")}, BOUNCE, 0),
         "the empty session's save history names no folder its lists share"},
        {session_of({put({"e:\\", "A"}) + str(""), put({"c:\\", "A"}) + str("")}, BOUNCE, 0),
         "the empty session's save history names no folder its lists share"},
        {session_of({HISTORY_OLD, HISTORY_NEW}, BOUNCE, 1, plus(TPL, {"X"})),
         "an audio track's folder is b'e:\\\\\\\\Sorvant\\\\Templates\\\\X', not the empty session's"},
        {session_of({HISTORY_OLD, HISTORY_NEW}, Bytes(), 0), "the bounce settings hold 0 folder list(s), not one"},
        {session_of({HISTORY_OLD, HISTORY_NEW}, BOUNCE + BOUNCE, 0),
         "the bounce settings hold 2 folder list(s), not one"},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(refusal(cases[k].s), cases[k].want) << k;
    // Three save lists: the part all three share.
    EXPECT_EQ(refusal(session_of({HISTORY_OLD, HISTORY_NEW, put(plus(TPL, {"Z"})) + str("")}, BOUNCE, 0)), std::nullopt);
}

// Two template-like sessions and the shipped template with two tracks.
std::vector<Bytes> sessions_of_each_form() {
    const Bytes tmpl = common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud");
    return {
        session_of({HISTORY_OLD, put(plus(TPL, {LETTERS, "Take.ZUD"})) + str("Old.Zud")}, BOUNCE, 2),
        session_of({HISTORY_NEW}, Bytes(4, '\0') + put(plus(TPL, {"Bounced Files"})) + str(""), 0),
        addtracks::add_tracks(tmpl, {{"Kick", 1}, {"Pad", 2}}).first,
    };
}

// The writer on bytes handed over, which it unscrambles in place, writes what it writes on bytes
// it is lent, and those are left as they were.
TEST_F(SetPaths, BytesHandedOverWriteWhatLentBytesWrite) {
    const std::vector<Bytes> sessions = sessions_of_each_form();
    const std::string outdir = out_dir();
    for (std::size_t k = 0; k < sessions.size(); ++k) {
        const Bytes lent = sessions[k];
        const auto want = set_paths(lent, outdir, "Song");
        EXPECT_EQ(lent, sessions[k]) << k;
        EXPECT_EQ(set_paths(Bytes(sessions[k]), outdir, "Song"), want) << k;
        // The plain bytes handed on with a tree viewing them write the same, and read back the same.
        Bytes plain = ptxtree::unscramble(sessions[k]);
        std::shared_ptr<ptxtree::Tree> parsed = ptxtree::Tree::viewing(plain);
        Bytes read;
        EXPECT_EQ(set_paths(std::move(plain), std::move(parsed), outdir, "Song",
                            [&](ptxtree::Tree&, BytesView p) { read = Bytes(p); }),
                  want)
            << k;
        EXPECT_EQ(ptxtree::scramble(read), want.first) << k;
    }
}

// Every node of a tree in file order: each block's place, types and size, each run's place and
// bytes; then the tail pointer, the index and the candidates the scan passed over.
std::string shape(const ptxtree::Tree& t) {
    std::string s;
    struct Frame {
        const ptxtree::Parts* list;
        std::size_t i;
    };
    std::vector<Frame> stack{{&t.parts, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.i == f.list->size()) {
            s += ")";
            stack.pop_back();
            continue;
        }
        const ptxtree::Part& p = (*f.list)[f.i++];
        if (const ptxtree::Raw* r = p.raw()) {
            s += common::cfmt(" r%lld:", static_cast<long long>(r->pos)) + Bytes(r->data);
        } else {
            const ptxtree::Block* b = p.block();
            s += common::cfmt(" b%lld/%x/%x/%u(", static_cast<long long>(b->pos), b->btype, b->ctype, b->stored_size);
            stack.push_back({&b->parts.list(), 0});
        }
    }
    s += common::cfmt(" tail %lld index %d blocks %d depth %d rejected", t.tail_ptr ? static_cast<long long>(*t.tail_ptr) : -1LL,
                      t.index_entries, t.nblocks, t.maxdepth);
    for (const auto& r : t.rejected) s += common::cfmt(" %lld/%s", static_cast<long long>(r.pos), r.reason.c_str());
    return s;
}

// What the read-back read is handed on once: the plain bytes of what was written and the tree a
// parse of them gives, node for node, where a folder's name also passes for a block's marker.
TEST_F(SetPaths, TheReadBackHandsOnTheTreeAParseOfTheWrittenBytesGives) {
    const std::vector<Bytes> sessions = sessions_of_each_form();
    fs::create_directories(d / "Z/Zed Z");
    for (const std::string& outdir : {out_dir(), d / "Z/Zed Z"})
        for (std::size_t k = 0; k < sessions.size(); ++k) {
            int calls = 0;
            Bytes plain;
            std::string read, parsed;
            const auto got = set_paths(Bytes(sessions[k]), outdir, "ZZ", [&](ptxtree::Tree& t, BytesView p) {
                ++calls;
                plain = Bytes(p);
                read = shape(t);
                parsed = shape(ptxtree::Tree(p));
                EXPECT_EQ(t.serialize(), plain) << k;
            });
            EXPECT_EQ(got, set_paths(sessions[k], outdir, "ZZ")) << k;
            EXPECT_EQ(calls, 1) << k;
            EXPECT_EQ(ptxtree::scramble(plain), got.first) << k;
            EXPECT_EQ(read, parsed) << k << " " << outdir;
        }
    // A session the read-back refuses is handed to no one.
    int calls = 0;
    EXPECT_THROW(set_paths(session_of({HISTORY_OLD, HISTORY_NEW}, Bytes(), 0), out_dir(), "ZZ",
                           [&](ptxtree::Tree&, BytesView) { ++calls; }),
                 Refuse);
    EXPECT_EQ(calls, 0);
}

TEST_F(SetPaths, TheShippedTemplateWithTracksAndTheShowCommand) {
    const Bytes tmpl = common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud");
    auto [with_tracks, logs] = addtracks::add_tracks(tmpl, {{"Kick", 1}, {"Pad", 2}});
    const std::string outdir = out_dir();
    auto [fresh, log] = set_paths(with_tracks, outdir, "Song");
    const auto out = volpath::folder_list(outdir);
    auto got = show(fresh, {out.front()});
    EXPECT_EQ(got.size(), 4u);
    for (const auto& [ct, folder] : got) EXPECT_EQ(folder.rfind(joined(out), 0), 0u) << folder;

    const std::string file = outdir + "/Song.zud";
    common::write_file(file, fresh);
    testing::internal::CaptureStdout();
    int rc = main({"sessionpaths", "--show", file});
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    const std::string want = common::utf8_lenient(joined(out));
    EXPECT_EQ(text, "0x200b  " + want + "\n0x200b  " + want + "\n0x2067  " + want + "\\" + LETTERS + "\n0x204b  " + want +
                        "\\Bounced Files\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(main({"sessionpaths", "--show"}), 2);
    EXPECT_EQ(main({"sessionpaths", "--show", d / "none.zud"}), 1);
    testing::internal::GetCapturedStdout();
}

}  // namespace
