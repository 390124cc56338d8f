// The stock plug-in state: read, built back byte for byte, its refusals and value places.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sorvant/plugins/plugstate.hpp"

namespace {

using common::Bytes;
using namespace plugstate;

const Entries ENTRIES = {{"l_in 1", 7}, {"d_gain", -3.5}, {"l_type", -2}};

std::string refusal(const Bytes& d) {
    try {
        parse(d);
        return "";
    } catch (const Refuse& r) {
        return r.what();
    }
}

TEST(StockState, BuildAndParse) {
    const Bytes st = build("Digi1be31emr", ENTRIES);
    ASSERT_EQ(st.size(), 72u + 12 + 16 + 12);
    EXPECT_EQ(common::le32(st, 4), st.size() - 12);
    EXPECT_EQ(common::be32(st, 8), st.size() - 12);
    const State s = parse(st);
    EXPECT_EQ(s.ids, "Digi1be31emr");
    EXPECT_EQ(s.flags, FLAGS);
    EXPECT_EQ(s.entries, ENTRIES);
    const auto places = offsets(st);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1], (std::pair<std::string, std::size_t>{"d_gain", 68 + 12 + 8}));

    // A double kept as its bytes: a NaN's pattern comes back as it stood.
    const Bytes nan("\x7f\xf8\x00\x00\x00\x00\x00\x2a", 8);
    const Bytes kept = build("Digi1be31emr", ENTRIES, FLAGS, {{"d_gain", nan}, {"l_in 1", Bytes(8, 'x')}});
    EXPECT_EQ(kept.substr(places[1].second, 8), nan);
    EXPECT_EQ(common::be32(kept, places[0].second), 7u);
    // A real value for a whole number is cut toward zero.
    EXPECT_EQ(static_cast<std::int32_t>(common::be32(build("Digi1be31emr", {{"l_a", -2.7}}), 76)), -2);
    EXPECT_THROW(build("x", {{"x_nope", 1}}), Refuse);
    EXPECT_THROW(build("x", {{"d_toolong", 1.0}}), Refuse);
}

TEST(StockState, RefusedForms) {
    const Bytes good = build("Digi1be31emr", ENTRIES);
    auto with = [&](std::size_t at, const Bytes& b) {
        Bytes d = good;
        d.replace(at, b.size(), b);
        return d;
    };
    struct Case {
        Bytes d;
        std::string why;
    };
    const Case cases[] = {
        {good.substr(0, 63), "the state does not begin with 1"},
        {with(0, Bytes("\x02", 1)), "the state does not begin with 1"},
        {with(12, Bytes("\xff\xff\xff\xfe", 4)), "the state's lengths are not the ones taught (01000000" +
                                                      common::hex(good.substr(4, 8)) + "fffffffe)"},
        {with(28, "elcx"), "not an elck chunk titled 'Complete Controls State'"},
        {with(good.size() - 1, "\x01"), "the state does not end with four zero bytes"},
        {with(68, Bytes("x_in 1\0\0", 8)), "entry name b'x_in 1\\x00\\x00' at 68"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.d), c.why);
    // An entry cut short: a double whose value runs into the terminator.
    const Bytes cut = build("Digi1be31emr", {{"d_gain", 1.0}});
    Bytes short_double = cut.substr(0, cut.size() - 12) + Bytes(4, '\0');
    common::set_le32(short_double, 4, static_cast<std::uint32_t>(short_double.size() - 12));
    short_double.replace(8, 4, Bytes{0, 0, 0, static_cast<char>(short_double.size() - 12)});
    EXPECT_EQ(refusal(short_double), "a double runs out");
}

}  // namespace

#include <filesystem>
#include <sstream>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/plugins/addinsert.hpp"

namespace {

// A session Pro Tools saved with stock inserts added: EQ3 and Dyn3 on "Audio 1", EQ3 on "Audio 2".
std::string session_with_inserts() {
    const std::string path = (std::filesystem::temp_directory_path() / "plugstate_check_test.zud").string();
    const Bytes raw = common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud");
    auto tree = std::make_unique<ptxtree::Tree>(ptxtree::unscramble(raw));
    std::vector<std::string> log;
    addinsert::add_insert(*tree, "Audio 1", "EQ3", {{"d_gai2", 3.0}}, "/tmp", "", log, {});
    addinsert::add_insert(*tree, "Audio 1", "COMP", {{"d_sldC", -0.337}}, "/tmp", "", log, {});
    addinsert::add_insert(*tree, "Audio 2", "EQ3", {}, "/tmp", "", log, {});
    common::write_file(path, tree->to_file_bytes());
    return path;
}

}  // namespace

TEST(StockState, InsertsOfASessionAndTheCheck) {
    const std::string path = session_with_inserts();
    const auto loaded = ptxtree::load(path);
    const auto found = inserts(*loaded.tree);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].track, "Audio 1");
    EXPECT_EQ(found[1].slot, 1);
    EXPECT_EQ(found[2].track, "Audio 2");
    EXPECT_EQ(found[2].slot, 0);

    std::ostringstream check;
    EXPECT_EQ(plugstate::main({"plugstate", "--check", path, path}, check), 0);
    EXPECT_EQ(check.str(), "plugstate_check_test.zud: 3 insert state(s), 3 built again byte for byte\n"
                           "plugstate_check_test.zud: 3 insert state(s), 3 built again byte for byte\n");
    std::ostringstream read;
    EXPECT_EQ(plugstate::main({"plugstate", "--read", path}, read), 0);
    const std::string text = read.str();
    EXPECT_EQ(text.rfind("  'Audio 1' slot 0: b'", 0), 0u) << text;
    EXPECT_NE(text.find("d_gai2=3"), std::string::npos);
    for (const auto& args : std::vector<std::vector<std::string>>{{"plugstate"}, {"plugstate", "--read"}, {"plugstate", path, path},
                                                                  {"plugstate", "--dump", path}}) {
        std::ostringstream help;
        EXPECT_EQ(plugstate::main(args, help), 2);
        EXPECT_EQ(help.str().rfind("usage: plugstate", 0), 0u);
    }
    std::filesystem::remove(path);
}
