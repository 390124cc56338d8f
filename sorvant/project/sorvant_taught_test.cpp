/*
 * Checks which route a plug-in insert takes to its Pro Tools state, and the exact bytes or refusal
 * text that come out. The fixture builds a plan from an empty project and shuts out the build's
 * multi-mono Trim template; a test then puts in a teacher library, a template or a switch as it
 * needs. Inserts are made by hand and passed to taught_state with a track width, and the pair it
 * returns is read as either values or a reason. Libraries, templates and switches must be in place
 * before that call, since the route is chosen inside it.
 */
#include "sorvant/project/sorvant_taught.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_groups.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/taught_testing.hpp"

namespace {

using namespace sorvant;
using namespace taught_testing_helpers;
using sorvant_testing::EnvVar;

// Written out here and not taken from TRIM_0DB, so a changed constant in the header makes these
// tests fail.
const std::string DB0("\x41\x30\x4c\x10", 4);
// The gain word the cases pair with 4.4. The Trim routes copy only this word into the state; the
// number beside it is not used there.
const std::string DB44("\x6f\xb7\xa9\xa3", 4);

// GoogleTest makes a new fixture object for each test, so a template given in one test does not
// reach the next.
struct TaughtState : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = reader_testing::plan_of("");
        // The cases here are written for a build without the multi-mono Trim template; those
        // that use one put it in place.
        plan->run->mm_none = true;
    }
    // The multi-mono Trim template the run takes in place of the build's own.
    void give_mm(MmTrimTemplate t) {
        // mm_trim_template looks at mm_given before mm_none, so from here on this template is the
        // one used. A later call replaces it.
        plan->run->mm_given = std::make_shared<const MmTrimTemplate>(std::move(t));
        plan->run->mm_none = false;
    }
    // The tests change its run directly, and taught_state reads that run at each call.
    std::unique_ptr<Plan> plan;
};

std::string value(const addinsert::Values& v, const std::string& key) {
    for (const auto& [k, x] : v)
        if (k == key) {
            if (const auto* b = std::get_if<common::Bytes>(&x)) return *b;
            return "<none>";
        }
    return "<absent>";
}

// The pair in jspol is left, then right. Giving it at all turns the flip on, so (true, true) flips
// both channels and no pair leaves jspol off.
Insert trim(bool polarity = false, std::optional<std::pair<bool, bool>> jspol = std::nullopt,
            std::optional<std::pair<double, std::string>> gain = std::nullopt) {
    Insert q;
    q.sig = std::string(TRIM_SIG);
    q.polarity = polarity;
    if (jspol) {
        q.jspol = true;
        q.jspol_sides = *jspol;
    }
    q.trimgain = gain;
    return q;
}

// The multi-mono member: a head, the two-channel block of two 76-byte records (each naming
// "DigiTrimTR11", gain 0 dB), and a tail.
std::string mm_member(const std::string& gain = DB0) {
    // The length is passed because the head holds zero bytes, at which a plain C string would end.
    // After these 8 bytes come the two records, at 8 and 84, which end at 160.
    std::string block("\x02\x00\x00\x00\x48\x00\x00\x00", 8);
    block.resize(160, '\x00');
    // Places repeat 76 bytes apart: the names at 12 and 88, the gains at 64 and 140. The polarity
    // words at 68 and 144 stay zero, as mm_trim overwrites them without looking at them.
    block.replace(12, 12, "DigiTrimTR11");
    block.replace(88, 12, "DigiTrimTR11");
    // Only the first channel takes the gain passed in, which is enough for mm_trim to refuse a
    // template that is not at 0 dB.
    block.replace(64, 4, gain);
    block.replace(140, 4, DB0);
    // The four bytes in front put the block at 4 and not 0, so the code has to search for it and
    // keep what surrounds it.
    return "HEAD" + block + "TAIL";
}

// No library is given. The one-sided flips are refused before a teacher is looked up, so their
// reasons name the channel; the other cases get as far as the lookup and fail there.
TEST_F(TaughtState, TrimsAreRefusedWithoutATrimTeacherOrOnAOneSidedMonoFlip) {
    struct Case {
        const char* what;
        Insert q;
        int width;
        const char* why;
    } cases[] = {
        {"a stereo gain", trim(false, std::nullopt, std::make_pair(4.4, DB44)), 2,
         "no Avid Trim is in the plug-in library this converter was given"},
        {"a mono polarity", trim(true), 1, "no Avid Trim is in the plug-in library this converter was given"},
        {"left on mono", trim(false, std::make_pair(true, false)), 1,
         "it flips only the left channel, and the track is mono in Pro Tools (one channel)"},
        {"right on mono", trim(false, std::make_pair(false, true)), 1,
         "it flips only the right channel, and the track is mono in Pro Tools (one channel)"},
        {"one side on stereo without the multi-mono template", trim(false, std::make_pair(false, true)), 2,
         "it flips only the right channel, and the multi-mono Trim that flips one channel of a stereo track is not "
         "in this build of the converter"},
    };
    // Not const, because taught_state takes the insert by reference and may write notes into it.
    for (auto& c : cases) {
        auto [vals, why] = plan->taught_state(c.q, c.width);
        EXPECT_FALSE(vals) << c.what;
        EXPECT_EQ(why.value_or(""), c.why) << c.what;
    }
}

// With no template held, a stereo Trim with a gain or polarity falls through to its teacher.
// Flipping both sides must give the same word as the track's own polarity.
TEST_F(TaughtState, TrimFromItsTeacherTakesTheGainAndPolarityWords) {
    LibraryGiven lib(plan->run, {{"DigiTrim", trim_teacher()}});
    struct Case {
        const char* what;
        Insert q;
        int width;
        std::string gain, pol;
        const char* key;
    } cases[] = {
        {"stereo, neither", trim(), 2, DB0, TRIM_POL_OFF, "DigiTrimTRI2"},
        {"stereo, polarity and a gain", trim(true, std::nullopt, std::make_pair(4.4, DB44)), 2, DB44, TRIM_POL_ON,
         "DigiTrimTRI2"},
        {"stereo, both sides", trim(false, std::make_pair(true, true)), 2, DB0, TRIM_POL_ON, "DigiTrimTRI2"},
        {"mono, both sides", trim(false, std::make_pair(true, true)), 1, DB0, TRIM_POL_ON, "DigiTrimTRI1"},
        {"mono, polarity", trim(true), 1, DB0, TRIM_POL_ON, "DigiTrimTRI1"},
        {"mono, a gain", trim(false, std::nullopt, std::make_pair(4.4, DB44)), 1, DB44, TRIM_POL_OFF, "DigiTrimTRI1"},
    };
    for (auto& c : cases) {
        auto [vals, why] = plan->taught_state(c.q, c.width);
        ASSERT_TRUE(vals) << c.what << ": " << why.value_or("");
        // Starting from the teacher's state and changing two words also proves that the other 76
        // of its 84 bytes come through untouched.
        std::string want = trim_state();
        want.replace(64, 4, c.gain);
        want.replace(68, 4, c.pol);
        EXPECT_EQ(value(*vals, "__state"), want) << c.what;
        // The type text carries its key, which shows that the width picked the right teacher type.
        EXPECT_EQ(value(*vals, "__type"), std::string("type of ") + c.key) << c.what;
        EXPECT_EQ(value(*vals, "__file"), std::string("file of ") + c.key) << c.what;
        EXPECT_EQ(value(*vals, "__shown"), "Trim") << c.what;
        EXPECT_EQ(value(*vals, "__slot"), "<absent>") << c.what;
    }
    // The switch off takes a stereo Trim to its teacher even where the template is held.
    give_mm(MmTrimTemplate{mm_member(), "MMTYPE"});
    EnvVar off("SORVANT_TRIMMM", "0");
    Insert q = trim(true);
    auto [vals, why] = plan->taught_state(q, 2);
    ASSERT_TRUE(vals);
    EXPECT_EQ(value(*vals, "__state").substr(68, 4), TRIM_POL_ON);
    // The size tells the routes apart: 84 bytes from the teacher, 160 from the multi-mono block.
    EXPECT_EQ(value(*vals, "__state").size(), 84u);
}

TEST_F(TaughtState, TrimTeacherOfAnotherFormIsRefused) {
    // One byte under and one over the 84 that are accepted. Width 1 keeps the multi-mono route out
    // of it.
    for (std::size_t n : {83u, 85u}) {
        LibraryGiven lib(plan->run, {{"DigiTrim", trim_teacher(n)}});
        Insert q = trim(true);
        EXPECT_EQ(plan->taught_state(q, 1).second.value_or(""),
                  "the Trim teacher is not the 84-byte state read from Pro Tools")
            << n;
    }
    std::string other = trim_state();
    // The length is right here and only the signature at byte 16 differs, so this reaches the
    // second half of the check.
    other.replace(16, 8, "DigiTrin");
    LibraryGiven lib(plan->run, {{"DigiTrim", teacher("Trim", {{"DigiTrimTRI1", 1, 1, other}})}});
    Insert q = trim();
    EXPECT_EQ(plan->taught_state(q, 1).second.value_or(""),
              "the Trim teacher is not the 84-byte state read from Pro Tools");
}

TEST_F(TaughtState, StereoTrimIsTheMultiMonoTrimWhereTheTemplateIsHeld) {
    LibraryGiven lib(plan->run, {{"DigiTrim", trim_teacher()}});
    const std::string member = mm_member();
    give_mm(MmTrimTemplate{member, "MMTYPE"});
    struct Case {
        const char* what;
        Insert q;
        std::string gain, pol1, pol2;
    } cases[] = {
        {"the right side at 0 dB", trim(false, std::make_pair(false, true), std::make_pair(0.0, DB0)), DB0, TRIM_POL_OFF,
         TRIM_POL_ON},
        {"polarity and a gain", trim(true, std::nullopt, std::make_pair(4.4, DB44)), DB44, TRIM_POL_ON, TRIM_POL_ON},
    };
    for (auto& c : cases) {
        auto [vals, why] = plan->taught_state(c.q, 2);
        ASSERT_TRUE(vals) << c.what << ": " << why.value_or("");
        const std::string block = value(*vals, "__state");
        ASSERT_EQ(block.size(), 160u) << c.what;
        EXPECT_EQ(block.substr(64, 4), c.gain) << c.what;
        EXPECT_EQ(block.substr(140, 4), c.gain) << c.what;
        EXPECT_EQ(block.substr(68, 4), c.pol1) << c.what;
        EXPECT_EQ(block.substr(144, 4), c.pol2) << c.what;
        const std::string slot = value(*vals, "__slot");
        EXPECT_EQ(slot.size(), member.size()) << c.what;
        // The block must be the same in "__state" and inside the slot, with the bytes around it
        // unchanged.
        EXPECT_EQ(slot, "HEAD" + block + "TAIL") << c.what;
        EXPECT_EQ(value(*vals, "__type"), "MMTYPE") << c.what;
        EXPECT_EQ(value(*vals, "__file"), "<none>") << c.what;
        EXPECT_EQ(value(*vals, "__shown"), "Trim") << c.what;
    }
    // A Trim of neither polarity nor gain is the teacher's.
    Insert plain = trim();
    // With no polarity, gain or one-sided flip the multi-mono route is passed over, although the
    // template is held.
    EXPECT_EQ(value(*plan->taught_state(plain, 2).first, "__state").size(), 84u);

    // Each member fails a different check: no block head, the name found three times instead of
    // twice, and a first gain that is not 0 dB.
    struct Bad {
        std::string member;
        const char* why;
    } bads[] = {
        {"no block here DigiTrimTR11 DigiTrimTR11", "the multi-mono Trim template is not two Trim channels"},
        {mm_member() + "DigiTrimTR11", "the multi-mono Trim template is not two Trim channels"},
        {mm_member(DB44), "the multi-mono Trim template's gain is not 0 dB"},
    };
    for (const auto& b : bads) {
        give_mm(MmTrimTemplate{b.member, "MMTYPE"});
        Insert q = trim(true);
        EXPECT_EQ(plan->taught_state(q, 2).second.value_or(""), b.why);
    }
}

// With no output count asked, it is taken to equal the width. Mono therefore looks for 1 in 1 out
// and misses the 1 in 2 out type; as a type with one input is held, no prediction is tried. Asking
// for 2 outputs finds that type, and the refusal then comes from the general route.
TEST_F(TaughtState, TeacherTypeIsChosenByWidth) {
    LibraryGiven lib(plan->run, {{"TestTest", teacher("Test Verb", {{"TestTestTY12", 1, 2, "s12", "Test Verb"},
                                                     {"TestTestTY22b", 2, 2, "s22b", "Test Verb"},
                                                     {"TestTestTY22a", 2, 2, "s22a", "Test Verb"}})},
                 {"TestMono", teacher("Test Mono", {{"TestMonoTY11", 1, 1, "s11"}})}});
    // A teacher of no REAPER state goes no route further.
    const std::string later = "the state built for it does not end as every Pro Tools state read does, or its teacher "
                              "does not rebuild itself: not written (a malformed state can hang Pro Tools)";
    struct Case {
        const char* what;
        std::string sig;
        int width;
        std::optional<int> out;
        const char* predwidth;
        std::string why;
    } cases[] = {
        {"1 in 2 out held, mono, no out", "TestTest", 1, std::nullopt, nullptr,
         "no Pro Tools save read holds Test Verb on a mono track (it holds: 1 in 2 out, 2 in 2 out, 2 in 2 out)"},
        {"1 in 2 out asked", "TestTest", 1, 2, nullptr, later},
        {"stereo", "TestTest", 2, std::nullopt, nullptr, later},
        {"mono only, on stereo", "TestMono", 2, std::nullopt, nullptr,
         "no Pro Tools save read holds Test Mono on a stereo track (it holds: 1 in 1 out); not predicted either: "
         "its type entry does not hold its maker's and product's codes"},
        {"mono only, on stereo, no width prediction", "TestMono", 2, std::nullopt, "0",
         "no Pro Tools save read holds Test Mono on a stereo track (it holds: 1 in 1 out)"},
        {"a signature no teacher holds", "NoneNone", 2, std::nullopt, nullptr,
         "no teacher of NoneNone is in the plug-in library this converter was given"},
    };
    for (const auto& c : cases) {
        EnvVar pw("SORVANT_PREDWIDTH", c.predwidth);
        Insert q;
        q.sig = c.sig;
        EXPECT_EQ(plan->taught_state(q, c.width, c.out).second.value_or(""), c.why) << c.what;
    }
    // The smallest key among those of one width serves a Trim.
    std::string a = trim_state(), b = trim_state();
    // The Trim route checks only the length and bytes 16 to 23, so a mark in the first byte passes
    // through and shows which type was used.
    a[0] = 'a';
    b[0] = 'b';
    // The larger key is listed first, so taking the first one listed would give 'b'.
    LibraryGiven trims(plan->run, {{"DigiTrim", teacher("Trim", {{"DigiTrimTRIb", 2, 2, b}, {"DigiTrimTRIa", 2, 2, a}})}});
    Insert q = trim();
    EXPECT_EQ(value(*plan->taught_state(q, 2).first, "__state")[0], 'a');
}

// An insert with pred set leaves for pred_state before any Trim rule or teacher lookup, so no
// library is needed.
TEST_F(TaughtState, PredictedPlugInTakesThePredictedRoute) {
    Insert q;
    q.sig = "PRED:AbcdEfgh";
    q.pred = std::make_tuple("Abcd", "Efgh", "found", true);
    auto [vals, why] = plan->taught_state(q, 2);
    EXPECT_FALSE(vals);
    EXPECT_EQ(why.value_or(""), "Pro Tools' list holds no 2 in 2 out type of AbcdEfgh");
}

TEST_F(TaughtState, TheBuildsOwnMultiMonoTrimSetsBothChannels) {
    // With mm_given unset as well, this brings in the template built into the program, which is
    // checked against its digests when first unpacked.
    plan->run->mm_none = false;
    const auto own = mm_trim_template(*plan->run);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->slot.size(), 642u);
    struct Case {
        const char* what;
        Insert q;
        std::string gain, pol1, pol2;
    } cases[] = {
        {"polarity", trim(true), DB0, TRIM_POL_ON, TRIM_POL_ON},
        {"the left side", trim(false, std::make_pair(true, false)), DB0, TRIM_POL_ON, TRIM_POL_OFF},
        {"a gain only", trim(false, std::nullopt, std::make_pair(4.4, DB44)), DB44, TRIM_POL_OFF, TRIM_POL_OFF},
    };
    for (auto& c : cases) {
        auto [vals, why] = plan->taught_state(c.q, 2);
        ASSERT_TRUE(vals) << c.what << ": " << why.value_or("");
        const std::string block = value(*vals, "__state");
        ASSERT_EQ(block.size(), 160u) << c.what;
        EXPECT_EQ(block.substr(64, 4), c.gain) << c.what;
        EXPECT_EQ(block.substr(140, 4), c.gain) << c.what;
        EXPECT_EQ(block.substr(68, 4), c.pol1) << c.what;
        EXPECT_EQ(block.substr(144, 4), c.pol2) << c.what;
        const std::string slot = value(*vals, "__slot");
        ASSERT_EQ(slot.size(), 642u) << c.what;
        // The same search mm_trim makes, so the 160 bytes cut out below are the ones it replaced;
        // the rest of the slot must match the template.
        const std::size_t at = own->slot.find(std::string("\x02\x00\x00\x00\x48\x00\x00\x00", 8));
        EXPECT_EQ(slot.substr(0, at) + slot.substr(at + 160), own->slot.substr(0, at) + own->slot.substr(at + 160)) << c.what;
        EXPECT_EQ(value(*vals, "__type"), own->type) << c.what;
    }
    // Off by its switch, the stereo Trim goes to its teacher, of which there is none here.
    EnvVar off("SORVANT_TRIMMM", "0");
    Insert q = trim(true);
    // The same insert succeeded above without a teacher, so failing here shows that the switch
    // closes the multi-mono route.
    EXPECT_FALSE(plan->taught_state(q, 2).first);
}

}  // namespace
