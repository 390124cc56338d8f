#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sorvant/project/fabf.hpp"
#include "sorvant/project/sorvant_teach.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/plugins/identity/teachlib.hpp"

namespace {

using namespace sorvant;
using reader_testing::Switch;

Node block(const std::string& tag, std::vector<std::string> args) {
    Node x;
    x.tag = tag;
    x.args = std::move(args);
    return x;
}

// A library of (signature, identity) entries in that order, with its index.
Teachers library_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    Teachers t;
    for (const auto& [sig, ident] : entries) {
        t.library[sig] = Teacher{ident, sig, {}};
        t.by_ident[ident] = sig;
    }
    return t;
}

TEST(TeacherLookup, IdentityTokens) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> ident;
    } cases[] = {
        {{"VST: Pro-C 2 (FabFilter)", "x.vst", "0", "", std::string(fabf::C2_VST2_IDENT), "12<AB>"},
         std::string(fabf::C2_VST2_IDENT)},
        {{"VST3: A", "a.vst3", "0", "", "123{0123abcdEF}"}, "123{0123abcdEF}"},
        {{"VST: A", "12<>"}, std::nullopt},
        {{"VST: A", "x12<AB>"}, std::nullopt},
        {{"VST: A", "12<AB>x"}, std::nullopt},
        {{"VST: A", "12<AG>"}, std::nullopt},
        {{"VST: A", "12<AB}"}, "12<AB}"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fx_ident(block("VST", c.args)), c.ident) << c.args.size();
}

TEST(TeacherLookup, SignatureRules) {
    const sorvant::Options options = sorvant::Options::from_words({});
    const std::string c2 = std::string(fabf::C2_VST2_IDENT);
    const auto lib = library_of({{"FabFFC2p", "999{00112233445566778899AABBCCDDEEFF}"},
                                 {"oneA", "77<AA>"},
                                 {"twoA", "88<AA>"},
                                 {"twoB", "88<BB>"},
                                 {"same", "66<AA>"},
                                 {"same", "66<BB>"},
                                 {"sftbTTCC", "5<00>"},
                                 {"dupA", "44<AA>"},
                                 {"dupB", "44<AA>"}});
    struct Case {
        std::string ident;
        std::vector<std::pair<const char*, const char*>> switches;
        std::optional<std::string> sig;
    } cases[] = {
        {"77<AA>", {}, "oneA"},
        {"77<FF>", {}, "oneA"},
        {"77<FF>", {{"SORVANT_VST2UID", "0"}}, std::nullopt},
        {"88<CC>", {}, std::nullopt},
        {"66<CC>", {}, "same"},
        {c2, {}, "FabFFC2p"},
        {c2, {{"SORVANT_C2VST2", "0"}}, std::nullopt},
        {"1414808387<00>", {}, "sftbTTCC"},
        {"1414808387<00>", {{"SORVANT_XFMT", "0"}}, std::nullopt},
        {"123{AA}", {}, std::nullopt},
        {"44<AA>", {}, "dupB"},
        {"", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<Switch>> sw;
        for (const auto& [name, value] : c.switches) sw.push_back(std::make_unique<Switch>(name, value));
        EXPECT_EQ(taught_sig(options, block("VST", {"VST: A", c.ident}), lib), c.sig) << c.ident;
    }
    // Pro-C 2 as a VST2 needs the VST3's teacher in the library.
    EXPECT_EQ(taught_sig(options, block("VST", {"VST: Pro-C 2", c2}), library_of({{"oneA", "77<AA>"}})), std::nullopt);
}

TEST(TeacherLookup, ThisBuildHasNoLibrary) {
    const sorvant::Options options = sorvant::Options::from_words({});
    sorvant_testing::started();
    const RunPtr run = new_run();
    const auto& t = teachers(*run);
    EXPECT_TRUE(t.library.empty());
    EXPECT_EQ(&t, &teachers(*run));
    const Node x = block("VST", {"VST: Pro-C 2", std::string(fabf::C2_VST2_IDENT)});
    EXPECT_EQ(taught_sig(*run, x), std::nullopt);
    EXPECT_EQ(place_sig(*run, x), std::nullopt);
    EXPECT_EQ(TAUGHT_ADMITTED.size(), 93u);
    for (const char* sig : {"AAS LLZ4", "DigiTrim", "NiInNi$D", "ksWVVCMP.S", "AntrSlce"})
        EXPECT_EQ(TAUGHT_ADMITTED.count(sig), 1u) << sig;
    EXPECT_FALSE(pred_ident(*run, x).maker);
    EXPECT_FALSE(clap_ident(*run, block("CLAP", {"CLAP: A"})).maker);
    EXPECT_FALSE(clap_taught(*run, block("CLAP", {"CLAP: A"})).sig);
}

TEST(TeacherLookup, LoadsTheLibraryFile) {
    sorvant_testing::TempDir d;
    teachlib::Library lib;
    for (const char* sig : {"AAAAsig1", "BBBBsig2"}) {
        teachlib::Entry& e = lib[sig];
        e.ident = "1<AB>";  // both share one ident: the later in the file wins
        e.product = sig;
        teachlib::Fields& f = e.types[common::Bytes("DigiTrimTRI1")];
        f.set("in", std::int64_t{1});
        f.set("name", teachlib::Text{"Trim"});
        f.set("state", common::Bytes("\0\1", 2));
        f.set("file", teachlib::Value());
    }
    teachlib::dump(lib, d / "lib.qtl");
    std::string fault;
    const Teachers t = load_teachers(d / "lib.qtl", &fault);
    EXPECT_EQ(fault, "");
    ASSERT_EQ(t.library.size(), 2u);
    EXPECT_EQ(t.by_ident.at("1<AB>"), "BBBBsig2");
    const auto& type = t.library.at("AAAAsig1").types.at("DigiTrimTRI1");
    EXPECT_EQ(std::get<std::int64_t>(type.at("in")), 1);
    EXPECT_EQ(std::get<common::Bytes>(type.at("name")), "Trim");
    EXPECT_EQ(std::get<common::Bytes>(type.at("state")), common::Bytes("\0\1", 2));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(type.at("file")));

    // No file: an empty library and no fault. A damaged one: empty, with the reader's sentence.
    EXPECT_TRUE(load_teachers(d / "none.qtl", &fault).library.empty());
    EXPECT_EQ(fault, "");
    sorvant_testing::put(d / "bad.qtl", std::string("QRVTEACH1\n", 10));
    EXPECT_TRUE(load_teachers(d / "bad.qtl", &fault).library.empty());
    EXPECT_EQ(fault, d / "bad.qtl" + ": a length runs past the end of the file, at byte 10");
    sorvant_testing::put(d / "bad.qtl", std::string("QRVTEACH1\n\1\0\0\0\1\0\0\0\xff", 19));
    EXPECT_TRUE(load_teachers(d / "bad.qtl", &fault).library.empty());
    EXPECT_NE(fault.find("not UTF-8"), std::string::npos) << fault;
}

// Each run reads the library its own tables name, and keeps it: another run's file changes nothing.
TEST(TeacherLookup, EachRunReadsTheLibraryItsTablesName) {
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    teachlib::Library lib;
    lib["AAAAsig1"].ident = "1<AB>";
    lib["AAAAsig1"].product = "AAAAsig1";
    teachlib::dump(lib, d / "lib.qtl");
    sorvant_testing::put(d / "bad.qtl", std::string("QRVTEACH1\n", 10));
    const RunPtr good = new_run(), bad = new_run();
    good->tables.teachers_file = d / "lib.qtl";
    bad->tables.teachers_file = d / "bad.qtl";
    const Node x = block("VST", {"VST: A", "1<AB>"});
    EXPECT_EQ(taught_sig(*good, x), std::optional<std::string>("AAAAsig1"));
    EXPECT_EQ(teachers_unusable(*good), std::nullopt);
    EXPECT_EQ(teachers_unusable(*bad), d / "bad.qtl" + ": a length runs past the end of the file, at byte 10");
    EXPECT_EQ(taught_sig(*bad, x), std::nullopt);
    EXPECT_EQ(&teachers(*good), &teachers(*good));
    EXPECT_EQ(teachers(*good).library.size(), 1u);
}

}  // namespace
