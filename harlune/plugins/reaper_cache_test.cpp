// REAPER's plug-in cache files: VST and CLAP lines, the files searched and the identities the
// project names builds by.
#include "harlune/plugins/reaper_cache.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions.hpp"

namespace {

using zud::CacheEntry;

// Upper and lower case digits are mixed on purpose: the tests below expect the id back letter for
// letter, so folding its case would fail them.
const std::string CLASS = "0123456789ABCDEF0123456789abcdef";

}  // namespace

TEST(ReaperCache, VstLines) {
    struct Case {
        std::string line;
        bool kept;
        std::string file, display, short_name, class_id;
        std::uint32_t id;
        bool instrument, vst3;
    };
    // The name is whatever follows the second comma, so "Comp, with comma" keeps its own comma,
    // while a "<" part is cut from the file name. Four digits in braces are too few for a class
    // id, which then stays empty. A zero id, an empty name or a missing name field rejects the
    // line.
    const Case cases[] = {
        {"Synth.VST3=00A1,1234{" + CLASS + "},Synth One (Maker)!!!VSTi", true, "Synth.VST3", "Synth One (Maker)", "Synth One", CLASS,
         1234, true, true},
        {"comp.dll=00,77<ignored,Comp, with comma", true, "comp.dll", "Comp, with comma", "Comp, with comma", "", 77, false, false},
        {"comp.dll<1234=00,5,Comp (A) (B)", true, "comp.dll", "Comp (A) (B)", "Comp (A)", "", 5, false, false},
        {"comp.vst3<" + CLASS + ">=00,6,Comp", true, "comp.vst3", "Comp", "Comp", CLASS, 6, false, true},
        {"short.vst3=00,9{ABCD},Short", true, "short.vst3", "Short", "Short", "", 9, false, true},
        {"zero.dll=00,0,Zero", false},
        {"empty.dll=00,12,", false},
        {"one.dll=00,12", false},
        {"[vstcache]", false},
        {"; comment=1,2,3", false},
    };
    for (const Case& c : cases) {
        // A fresh entry for each line keeps a field set by one case from passing the check of the
        // next.
        CacheEntry e;
        ASSERT_EQ(zud::read_vst_cache_line(c.line, e), c.kept) << c.line;
        if (!c.kept) continue;
        EXPECT_EQ(e.file, c.file) << c.line;
        EXPECT_EQ(e.display, c.display) << c.line;
        EXPECT_EQ(e.short_name, c.short_name) << c.line;
        EXPECT_EQ(e.class_id, c.class_id) << c.line;
        EXPECT_EQ(e.vst2_id, c.id) << c.line;
        EXPECT_EQ(e.instrument, c.instrument) << c.line;
        EXPECT_EQ(e.is_vst3, c.vst3) << c.line;
    }
}

TEST(ReaperCache, FirstFileWithEntriesAndTheClapFileBesideIt) {
    testsessions::TempDir dir;
    std::filesystem::create_directories(dir.path() / "session");
    const std::string empty = dir.write("empty.ini", "[vstcache]\nbroken line\n");
    // Numbers up to ten tell file order from text order: sorted as text, "Plug 10" would come
    // second, not at index 9.
    std::string vst = "[vstcache]\n";
    for (int k = 1; k <= 10; ++k) vst += "p" + std::to_string(k) + ".dll=00," + std::to_string(k) + ",Plug " + std::to_string(k) + "\n";
    dir.write("session/reaper-vstplugins64.ini", vst);
    // Of the six lines holding "=", "_" and "nobar" have no bar and give no entry, so three builds
    // join the ten VST ones: 13. The number before the bar decides the instrument flag: 1 sets it,
    // 2 and 0 do not in the cases here.
    dir.write("session/reaper-clap-linux-x86_64.ini",
              "[Synth.clap]\n_=00AA\ncom.maker.synth=1|Synth (Maker)\ncom.maker.fx=2|FX (Maker)\nnobar=1\n[Other.clap]\ncom.other=0|Other\n");
    std::vector<CacheEntry> cache;
    std::string path = "unchanged";
    EXPECT_EQ(zud::load_plugin_cache(empty, dir.file("session"), "", path, cache), 13);
    EXPECT_EQ(path, dir.file("session") + "/reaper-vstplugins64.ini");
    ASSERT_EQ(cache.size(), 13u);
    EXPECT_EQ(cache[9].display, "Plug 10");
    EXPECT_TRUE(cache[10].is_clap);
    EXPECT_TRUE(cache[10].instrument);
    EXPECT_EQ(cache[10].file, "Synth.clap");
    EXPECT_EQ(cache[10].clap_id, "com.maker.synth");
    EXPECT_FALSE(cache[11].instrument);
    EXPECT_EQ(cache[12].file, "Other.clap");

    path = "unchanged";
    // The vector still holds the 13 entries of the first load, so the check below proves that a
    // load finding nothing empties it too.
    EXPECT_EQ(zud::load_plugin_cache(empty, dir.file("nowhere"), "", path, cache), 0);
    EXPECT_EQ(path, "unchanged");
    EXPECT_TRUE(cache.empty());
}

TEST(ReaperCache, IdentitiesAsTheProjectNamesThem) {
    CacheEntry clap;
    clap.is_clap = true;
    clap.clap_id = "com.maker.synth";
    clap.display = "Synth (Maker)";
    clap.instrument = true;
    // is_vst3 stays false here: the class id alone must be enough for the "VST3: " prefix and the
    // braces.
    CacheEntry vst3;
    vst3.vst2_id = 1234;
    vst3.class_id = CLASS;
    vst3.display = "Comp (Maker)";
    CacheEntry marker = vst3;
    marker.class_id.clear();
    marker.is_vst3 = true;
    // 0x41626364 is 1096967012 in decimal, the number that opens the expected identities.
    marker.vst2_id = 0x41626364;  // "Abcd"
    // It differs from the display, which shows that the compatible id is built from short_name and
    // the visible name from display.
    marker.short_name = "Pro";
    CacheEntry vst2 = marker;
    vst2.is_vst3 = false;
    // 3 + 4 + 3 characters and 6 zero bytes make 16 bytes, hence 32 digits.
    const std::string compat = zud::hex_upper(std::string("VSTAbcdpro") + std::string(6, '\0'));
    EXPECT_EQ(zud::vst3_compat_id("Abcd", "Pro"), compat);
    struct Case {
        const CacheEntry* e;
        std::string ident, name;
    };
    const Case cases[] = {
        {&clap, "com.maker.synth", "CLAPi: Synth (Maker)"},
        {&vst3, "1234{" + CLASS + "}", "VST3: Comp (Maker)"},
        {&marker, "1096967012{" + compat + "}", "VST3: Comp (Maker)"},
        {&vst2, "1096967012<" + compat + ">", "VST: Comp (Maker)"},
    };
    for (const Case& c : cases) {
        std::string ident, name;
        zud::describe_cache_entry(*c.e, ident, name);
        EXPECT_EQ(ident, c.ident);
        EXPECT_EQ(name, c.name);
    }
}
