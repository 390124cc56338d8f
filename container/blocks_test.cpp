#include "container/blocks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/digest.hpp"
#include "container/testing/testing_session.hpp"

using namespace blocks;
using namespace testing_session;
using ptxtree::Tree;

namespace {
template <typename F>
std::string refusal(F&& f) {
    try {
        f();
    } catch (const Refuse& r) {
        return r.what();
    }
    return "(no refusal)";
}
}  // namespace

TEST(Fields, ReadersWritersAndTheirFaults) {
    EXPECT_EQ(u16(Bytes("\x34\x12", 2), 0), 0x1234);
    EXPECT_EQ(u32(Bytes("\x19\x25\x00\x00", 4), 0), 0x2519u);
    EXPECT_THROW(u16(Bytes("\x34\x12", 2), 1), common::Fault);
    EXPECT_THROW(u32(Bytes("\x34\x12", 2), -2), common::Fault);
    EXPECT_THROW(p16(65536), common::Fault);
    EXPECT_THROW(p32(-1), common::Fault);
    EXPECT_EQ(p32(0xffffffffLL), Bytes(4, '\xff'));
    EXPECT_EQ(mkstr("abc"), Bytes("\x03\x00\x00\x00" "abc", 7));
    EXPECT_EQ(mkstr(""), Bytes(4, '\0'));
    EXPECT_EQ(five(1, 7), Bytes("\x01\x07\x00\x00\x00", 5));
    EXPECT_THROW(five(256, 0), common::Fault);

    auto [s, end] = pstr(Bytes("\x03\x00\x00\x00" "abc", 7), 0);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(end, 7u);
    auto [empty, end0] = pstr(Bytes(4, '\0'), 0);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(end0, 4u);
    EXPECT_EQ(refusal([] { pstr(Bytes("\x03\x00\x00\x00" "ab", 6), 0); }), "a string runs past its run");
    EXPECT_EQ(refusal([] { pstr(Bytes(3, '\0'), 0); }), "a string length runs past its run");
    // Refuse is not a fault, and a fault is not a Refuse
    EXPECT_THROW(need(false, "why"), Refuse);
    EXPECT_NO_THROW(need(true, "why"));
    // A sentence given as a function is made only for a refusal, and is the refusal's sentence
    int made = 0;
    auto sentence = [&] {
        ++made;
        return std::string("track 3: why");
    };
    EXPECT_NO_THROW(need(true, sentence));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(refusal([&] { need(false, sentence); }), "track 3: why");
    EXPECT_EQ(made, 1);
}

TEST(Navigation, KidsDescendOneTopRawAt) {
    // b > [raw, c1 > [g1], raw, c2]
    Bytes g1 = blk(0x30, "g");
    Bytes b = blk(0x10, "r1" + blk(0x20, g1) + "r2" + blk(0x21, "x"));
    Tree t(session({b, blk(0x0002, "zz"), blk(0x40, blk(0x0002, "n"))}));
    Block* top = t.parts[1].block();
    std::vector<int> order;
    for (Block* x : descend_all(top)) order.push_back(x->ctype);
    EXPECT_EQ(order, (std::vector<int>{0x10, 0x20, 0x30, 0x21}));
    EXPECT_EQ(kids(top, 0x30).size(), 0u);
    EXPECT_EQ(kids(top, 0x21).size(), 1u);
    EXPECT_EQ(one_top(t, 0x10), top);
    EXPECT_EQ(refusal([&] { one_top(t, 0x0002); }), "expected one top-level 0x0002, found 2");
    EXPECT_EQ(refusal([&] { one_top(t, 0x99); }), "expected one top-level 0x0099, found 0");
    EXPECT_EQ(Bytes(raw_at(top, 0, "0x0010")->data), "r1");
    EXPECT_EQ(refusal([&] { raw_at(top, 1, "0x0010"); }), "0x0010: part 1 is not a raw run");
    EXPECT_EQ(refusal([&] { raw_at(top, 4, "0x0010 last run"); }), "0x0010 last run: part 4 is not a raw run");
    EXPECT_EQ(raw_after(top, top->parts[1].node(), "0x0010")->data, "r2");
    EXPECT_EQ(refusal([&] { raw_after(top, top->parts[3].node(), "0x0010"); }), "0x0010: part 4 is not a raw run");
    EXPECT_THROW(raw_after(top, &t, "0x0010"), common::Fault);
}

TEST(Navigation, CloneIsDeepAndUnplaced) {
    Tree t(session({blk(0x10, "r1" + blk(0x20, blk(0x30, "deep")) + "r2")}));
    const Part& src = t.parts[1];
    Part copy = clone(src);
    std::vector<std::int64_t> positions;
    for (Block* x : descend_all(copy.block())) {
        positions.push_back(x->pos);
        for (auto& p : x->parts)
            if (p.is_raw()) positions.push_back(p.raw()->pos);
    }
    for (auto p : positions) EXPECT_EQ(p, -1);
    EXPECT_EQ(copy.block()->stored_size, src.block()->stored_size);
    EXPECT_EQ(copy.block()->parts.size(), 3u);
    copy.block()->parts[0].raw()->edit() = "changed";
    EXPECT_EQ(src.block()->parts[0].raw()->data, "r1");
    EXPECT_EQ(clone(src.block()->parts[0]).raw()->data, "r1");
}

TEST(Navigation, AViewingCloneReadsItsSourceUntilEachRunIsEdited) {
    Tree t(session({blk(0x10, "r1" + blk(0x20, blk(0x30, "deep")) + "r2")}));
    const Block& src = *t.parts[1].block();
    // A block's shape and runs, in order.
    std::function<std::string(const Block&)> flat = [&](const Block& b) {
        std::string out = std::to_string(b.ctype) + "/" + std::to_string(b.stored_size) + "[";
        for (const auto& p : b.parts) out += p.is_raw() ? Bytes(p.raw()->data) + "|" : flat(*p.block());
        return out + "]";
    };
    const Bytes whole = flat(src);
    auto a = clone_viewing(src), b = clone_viewing(src);
    EXPECT_EQ(flat(*a), whole);
    Raw* deep = a->parts[1].block()->parts[0].block()->parts[0].raw();
    EXPECT_EQ(deep->data.data(), src.parts[1].block()->parts[0].block()->parts[0].raw()->data.data());
    EXPECT_EQ(deep->pos, -1);
    deep->edit() = "DEEP";
    a->parts[0].raw()->edit()[1] = '9';
    EXPECT_EQ(flat(src), whole);
    EXPECT_EQ(flat(*b), whole);
    EXPECT_EQ(deep->data, "DEEP");
    EXPECT_EQ(a->parts[0].raw()->data, "r9");
    // A copy outlives the copy it was made beside.
    a.reset();
    EXPECT_EQ(flat(*b), whole);
}

namespace {
// 0x2519 holding two 0x251a, then a block; the index lists the first 0x251a under
// (0x2519 > 0x251a), and then it twice and the 0x2519 under 0x10.
constexpr std::uint32_t OUTER = 31, A1 = OUTER + 9 + 4;
Bytes two_names() {
    const Bytes outer = blk(0x2519, "head" + blk(0x251a, "first") + blk(0x251a, "second"));
    return session({outer, blk(0x10, "tail")},
                   index_of({{{{0x2519, 0xffffffff}, {0x251a, OUTER}}, {{A1}}}, {{{0x10, 0xffffffff}}, {{A1, A1, OUTER}}}}));
}
}  // namespace

TEST(IndexModel, InstallRoundTripsAndTiesNewBlocks) {
    const Bytes plain = two_names();
    Bytes file = ptxtree::scramble(plain);
    Tree t(ptxtree::unscramble(file));
    ASSERT_TRUE(t.index) << *t.index_error;
    Model m = index_model(t);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].steps[0].parent, nullptr);
    Block* outer_b = t.parts[1].block();
    EXPECT_EQ(m[0].steps[1].parent, outer_b);
    ASSERT_EQ(m[1].records.size(), 1u);
    EXPECT_EQ(m[1].records[0].blocks.size(), 3u);
    EXPECT_EQ(m[1].records[0].blocks[0], m[1].records[0].blocks[1]);
    EXPECT_TRUE(path_is(m[0].steps, {{0x2519, Bytes(5, '\0')}, {0x251a, Bytes(5, '\0')}}));
    EXPECT_FALSE(path_is(m[0].steps, {{0x2519, Bytes(5, '\0')}}));
    EXPECT_TRUE(path_is({}, {}));
    // the same model from an index held out of the body's order
    std::reverse(t.index->begin(), t.index->end());
    EXPECT_EQ(index_model(t), m);
    std::reverse(t.index->begin(), t.index->end());

    // installing the unedited model zeroes the slots and writes the same file back
    auto before = *t.index;
    index_install(t, m);
    EXPECT_EQ(*t.index, before);
    for (auto [slot, b] : *t.index) EXPECT_EQ(common::le32(*t.index_body, slot), 0u);
    EXPECT_EQ(t.to_file_bytes(), file);
    EXPECT_EQ(index_model(t), m);

    // a clone of the second 0x251a, inserted before it, joins the first record
    Block* second = outer_b->blocks()[1];
    outer_b->edit().insert(outer_b->parts.begin() + 2, clone(outer_b->parts[2]));
    Block* added = outer_b->parts[2].block();
    ASSERT_NE(added, second);
    Model edited = index_model(t);
    edited[0].records[0].blocks.push_back(added);
    index_install(t, edited);
    Bytes out = t.serialize();
    Tree back(out);
    ASSERT_TRUE(back.index) << back.index_error.value_or("");
    Model reread = index_model(back);
    ASSERT_EQ(reread[0].records[0].blocks.size(), 2u);
    Block* tied = reread[0].records[0].blocks[1];
    EXPECT_EQ(tied->ctype, 0x251a);
    EXPECT_EQ(tied->pos, t.place().at(added));
    EXPECT_EQ(Bytes(tied->parts[0].raw()->data), "second");
    // the block after the insertion moved, and its tie followed it
    EXPECT_EQ(reread[1].records[0].blocks[2]->ctype, 0x2519);

    // an empty model installs as 00000000
    index_install(t, {});
    EXPECT_EQ(*t.index_body, Bytes(4, '\0'));
    EXPECT_TRUE(t.index->empty());
    Model too_big{{{{0x10, nullptr, Bytes(5, '\0')}}, {{1, std::vector<Block*>(16384, added), ZERO6}}}};
    EXPECT_THROW(index_install(t, too_big), common::Fault);
}

TEST(IndexModel, RecordsPutAtEntriesEndsPatchTheInstalledBodyAsAWholeInstallWrites) {
    const Bytes plain = two_names();
    // A clone of the second 0x251a, listed twice in a new record at the end of each entry named.
    auto grow = [](Tree& t, Model& m, const std::vector<std::size_t>& at, std::vector<std::pair<std::size_t, std::size_t>>& grown) {
        Block* outer = t.parts[1].block();
        outer->edit().insert(outer->parts.begin() + 2, clone(outer->parts[2]));
        Block* added = outer->parts[2].block();
        for (const std::size_t i : at) {
            grown.emplace_back(i, m[i].records.size());
            m[i].records.push_back({1, {added, added}, ZERO6});
        }
    };
    const std::vector<std::size_t> cases[] = {{0}, {1}, {0, 1}};
    for (const auto& at : cases) {
        Tree patched(plain), whole(plain);
        ASSERT_TRUE(patched.index && whole.index);
        Model mp = index_model(patched), mw = index_model(whole);
        index_install(patched, mp);
        index_install(whole, mw);
        std::vector<std::pair<std::size_t, std::size_t>> gp, gw;
        grow(patched, mp, at, gp);
        grow(whole, mw, at, gw);
        ASSERT_TRUE(index_install_grown(patched, mp, gp)) << at.size();
        index_install(whole, mw);
        EXPECT_EQ(*patched.index_body, *whole.index_body) << at.size();
        ASSERT_EQ(patched.index->size(), whole.index->size());
        for (std::size_t k = 0; k < whole.index->size(); ++k)
            EXPECT_EQ((*patched.index)[k].first, (*whole.index)[k].first) << at.size() << " slot " << k;
        EXPECT_EQ(patched.serialize(), whole.serialize()) << at.size();
        EXPECT_EQ(index_model(Tree(patched.serialize())).size(), 2u);
    }
    // A count of records before that is not the body's: nothing changes.
    Tree t(plain);
    Model m = index_model(t);
    index_install(t, m);
    const Bytes body = *t.index_body;
    std::vector<std::pair<std::size_t, std::size_t>> grown;
    grow(t, m, {1}, grown);
    grown[0].second = 0;
    EXPECT_FALSE(index_install_grown(t, m, grown));
    EXPECT_EQ(*t.index_body, body);
}

TEST(IndexModel, AModelCarriedOverAWriteIsTheModelOfTheBytesWritten) {
    const Bytes plain = two_names();
    Tree t(plain);
    ASSERT_TRUE(t.index) << *t.index_error;
    // A block added and tied into the model, the model installed and the tree written: in a parse
    // of the bytes, the carried model names the new tree's blocks, as the model read from it does.
    Block* outer_b = t.parts[1].block();
    outer_b->edit().insert(outer_b->parts.begin() + 2, clone(outer_b->parts[2]));
    Model m = index_model(t);
    m[0].records[0].blocks.push_back(outer_b->parts[2].block());
    index_install(t, m);
    EXPECT_TRUE(index_model_again(t, m));  // installed: the slots hold zeros
    Tree back(t.serialize());
    Model carried = m;
    ASSERT_TRUE(index_model_again(back, carried));
    EXPECT_EQ(carried, index_model(back));
    EXPECT_NE(carried, m);
    // Another body, or another order of the slots, leaves the model as it was.
    struct Case {
        const char* what;
        std::function<void(Model&)> change;
    } cases[] = {
        {"a step's value", [](Model& x) { x[1].steps[0].value[4] ^= 1; }},
        {"a record's trailer", [](Model& x) { x[0].records[0].trailer[0] ^= 1; }},
        {"a step's parent gone", [](Model& x) { x[0].steps[1].parent = nullptr; }},
        {"a block more", [](Model& x) { x[1].records[0].blocks.push_back(x[1].records[0].blocks[0]); }},
        {"an entry less", [](Model& x) { x.pop_back(); }},
    };
    for (const Case& c : cases) {
        Model other = m;
        c.change(other);
        const Model before = other;
        EXPECT_FALSE(index_model_again(back, other)) << c.what;
        EXPECT_EQ(other, before) << c.what;
    }
    Tree reversed(back.serialize());
    std::reverse(reversed.index->begin(), reversed.index->end());
    Model again = m;
    EXPECT_FALSE(index_model_again(reversed, again));
}

// The round trip through the model judged with the index as read (slots in the body's order) and
// with the same index in another order, which goes through the model itself.
TEST(IndexModel, RoundTripVerdictsInEitherOrder) {
    const Bytes plain = two_names();
    struct Case {
        const char* what;
        std::function<void(Tree&)> edit;
        bool verdict;
    } cases[] = {
        {"as read", [](Tree&) {}, true},
        {"a listed block moved", [](Tree& t) { t.parts[1].block()->pos += 1; }, false},
        {"an offset that names no block's place", [&](Tree& t) { common::set_le32(*t.index_body, t.index->back().first, A1); }, false},
        {"a step's parent gone from the tree's index",
         [](Tree& t) {
             for (auto& [slot, b] : *t.index)
                 if (common::le16(*t.index_body, slot - 2) == 0x251a) b = nullptr;
         },
         false},
    };
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            Tree t(plain);
            ASSERT_TRUE(t.index) << *t.index_error;
            c.edit(t);
            if (reversed) std::reverse(t.index->begin(), t.index->end());
            EXPECT_EQ(index_round_trips(t), c.verdict) << c.what << (reversed ? ", index reversed" : "");
        }
    }
    // A slot the tree's index does not hold, and a body that does not parse, fault as the model does.
    Tree short_of_one(plain);
    short_of_one.index->pop_back();
    EXPECT_THROW(index_round_trips(short_of_one), common::Fault);
    Tree cut(plain);
    cut.index_body->pop_back();
    EXPECT_THROW(index_round_trips(cut), ptxtree::ZudError);
}

TEST(FreshGuids, DeterministicVersionFourAndAbsent) {
    Bytes plain = "session bytes";
    Bytes seed = common::sha256("file") + "Bass";
    auto g = fresh_guids(seed, plain);
    ASSERT_EQ(g.size(), static_cast<std::size_t>(SLOTS));
    EXPECT_EQ(g, fresh_guids(seed, plain));
    EXPECT_NE(g, fresh_guids(common::sha256("file") + "auxBass", plain));
    for (const auto& x : g) {
        EXPECT_EQ(x.size(), 16u);
        EXPECT_EQ(static_cast<unsigned char>(x[7]) & 0xf0, 0x40);
        EXPECT_EQ(static_cast<unsigned char>(x[8]) & 0xc0, 0x80);
        EXPECT_EQ(x.find('\x5a'), Bytes::npos);
    }
    // Each candidate is SHA-256 of the seed and its counter, however many were drawn before it.
    common::Sha256Stream seeded;
    seeded.update(seed.data(), seed.size());
    for (std::uint32_t k : {0u, 1u, 0u, 70000u}) {
        Bytes want = common::sha256(seed + p32(k)).substr(0, 16);
        want[7] = static_cast<char>((static_cast<unsigned char>(want[7]) & 0x0f) | 0x40);
        want[8] = static_cast<char>((static_cast<unsigned char>(want[8]) & 0x3f) | 0x80);
        EXPECT_EQ(guid_candidate(seeded, k), want) << k;
    }
    // a GUID already in the session is passed over
    auto shifted = fresh_guids(seed, plain + g[0]);
    EXPECT_EQ(std::find(shifted.begin(), shifted.end(), g[0]), shifted.end());
    EXPECT_EQ(shifted[0], g[1]);
    EXPECT_EQ(ZERO6.size(), 6u);
    EXPECT_EQ(EMPTY_1052_TAIL, Bytes("\x00\x00\x00\x00\x01\x00", 6));
    EXPECT_EQ(PATH_TAIL.size(), 14u);
}
