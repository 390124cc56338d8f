// A taught type predicted for another width from Pro Tools' plug-in list, and the check of those
// predictions against a library's own widths.
#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "common/bytes.hpp"
#include "sorvant/plugins/predstate.hpp"
#include "sorvant/plugins/predwidth.hpp"
#include "sorvant/plugins/identity/teachlib.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using common::Bytes;
using namespace predwidth;

// Together with a four-character type code these form the 12-byte keys and codes, such as
// "MkrwWideWste".
const std::string MFR = "Mkrw", PROD = "Wide";

// The stems follow the channel counts, and sc and g41 have values that predstate::type_entry
// accepts, which entry_of relies on when it dereferences the result.
ptcache::TypeRec list_rec(const std::string& id, int in, int out, const std::string& effect) {
    ptcache::TypeRec r;
    r.id = id;
    r.in = in;
    r.out = out;
    r.stem_in = in == 1 ? 0 : 1;
    r.stem_out = out == 1 ? 0 : 1;
    r.native = true;
    r.effect = effect;
    r.name = "Wide Thing";
    r.source = "table";
    r.sc = -100;
    r.g41 = 0;
    return r;
}

// The plug-in's types in the run's list: mono "Wmon", stereo "Wste", mono-in stereo-out "Wm2s".
void list_types(ptcache::PluginList& list, std::vector<ptcache::TypeRec> recs = {}) {
    if (recs.empty())
        recs = {list_rec("Wmon", 1, 1, "com.w.mono"), list_rec("Wste", 2, 2, "com.w.stereo"),
                list_rec("Wm2s", 1, 2, "com.w.mono2stereo")};
    // The assignment replaces what the list held for this plug-in, so a test can call this again
    // to go on with other types.
    list.types()[{MFR, PROD}] = std::move(recs);
}

// The expected entries are built from scratch by predstate, so comparing them with a prediction
// sets two separate ways of making the same bytes against each other.
Bytes entry_of(const std::string& id, int in, int out, const std::string& effect) {
    auto te = predstate::type_entry(predstate::type_record(list_rec(id, in, out, effect)), MFR + PROD + id).first;
    return *te;
}

Bytes state_of(const std::string& id) {
    // The codes stand in the document as well as in the frame, so a predicted state is equal only
    // if both places were rewritten.
    return predstate::build("doc" + MFR + PROD + id, MFR + PROD + id, {Bytes(4, '\0'), "docu", Bytes(32, '\0'), {}, {}, ""});
}

Fields fields(const std::string& id, int in, int out, const std::string& effect, bool file = true) {
    Fields f;
    f["type"] = entry_of(id, in, out, effect);
    // Names the codes twice, to show that file_entry exchanges each occurrence. With file false
    // the field is there but holds no bytes.
    f["file"] = file ? addinsert::Value(Bytes("x/") + MFR + PROD + id + "Fact.tfx|" + MFR + PROD + id + "Fact.tfx")
                     : addinsert::Value();
    f["in"] = std::int64_t{in};
    f["out"] = std::int64_t{out};
    f["state"] = state_of(id);
    f["chunk"] = Bytes("reaper");
    f["name"] = Bytes("Wide Thing");
    return f;
}

// Dereferences without a test, so it suits only fields known to hold bytes.
const Bytes& b(const Fields& f, const char* k) { return *bytes_field(f, k); }

TEST(PredictWidth, StereoToMono) {
    ptcache::PluginList list;
    list_types(list);
    // The library knows stereo alone; the mono type's code and EffectID can come only from the
    // list.
    const Types d{{MFR + PROD + "Wste", fields("Wste", 2, 2, "com.w.stereo")}};
    const auto [got, why] = predict(d, 1, 1, list);
    ASSERT_TRUE(got) << why;
    const Fields& g = got->type;
    EXPECT_EQ(b(g, "type"), entry_of("Wmon", 1, 1, "com.w.mono"));
    EXPECT_EQ(b(g, "file"), Bytes("x/MkrwWideWmonFact.tfx|MkrwWideWmonFact.tfx"));
    EXPECT_EQ(b(g, "state"), state_of("Wmon"));
    EXPECT_EQ(whole_field(g, "in"), 1);
    EXPECT_EQ(got->predicted->id, "Wmon");
    // A field that prediction has no rule for comes through unchanged.
    EXPECT_EQ(b(g, "chunk"), "reaper");
}

TEST(PredictWidth, WhichKnownTypeAndRefusals) {
    ptcache::PluginList list;
    list_types(list);
    // The key says OthrKeys while the entry inside was made for MkrwWide.
    const Types two{{"OthrKeysWmon", fields("Wmon", 1, 1, "com.w.mono")}};
    // The known type's entry must hold the key's maker and product codes.
    EXPECT_EQ(predict(two, 1, 2, list).second, "its type entry does not hold its maker's and product's codes");
    const Types d{{MFR + PROD + "Wmon", fields("Wmon", 1, 1, "com.w.mono")},
                  {MFR + PROD + "Wste", fields("Wste", 2, 2, "com.w.stereo")}};
    // Wmon shares the wanted input count and Wste the wanted output count. The input count goes
    // first, so Wmon is the one rewritten.
    auto [m2s, why] = predict(d, 1, 2, list);
    ASSERT_TRUE(m2s) << why;
    EXPECT_EQ(b(m2s->type, "type"), entry_of("Wm2s", 1, 2, "com.w.mono2stereo"));
    EXPECT_EQ(b(m2s->type, "state"), state_of("Wm2s"));

    EXPECT_EQ(predict({}, 1, 1, list).second, "no type of it is known");
    // The default list has 1/1, 2/2 and 1/2 but no 2/1.
    EXPECT_EQ(predict(d, 2, 1, list).second, "Pro Tools' plug-in list on this computer has no 2 in 1 out type of it");
    // One type listed twice is no one type.
    list_types(list, {list_rec("Wmon", 1, 1, "e1"), list_rec("Wste", 2, 2, "e2"), list_rec("Wste", 2, 2, "e2")});
    EXPECT_EQ(predict(Types{d[0]}, 2, 2, list).second, "Pro Tools' plug-in list on this computer has no 2 in 2 out type of it");
    // The known type is not in the list.
    list_types(list, {list_rec("Wste", 2, 2, "e2")});
    // The wanted stereo type is found here, so the refusal comes from the later search for the
    // known type's own record.
    EXPECT_EQ(predict(Types{d[0]}, 2, 2, list).second,
              "Pro Tools' plug-in list on this computer does not hold the known type of it");
    list_types(list);
    // A state whose codes at 16 are another plug-in's.
    Types other = {d[1]};
    Bytes st = b(other[0].second, "state");
    // Changes only the maker's code in the frame. The document further on still holds the right
    // codes, so this shows that the position counts and not mere presence.
    st.replace(16, 4, "Else");
    other[0].second["state"] = st;
    EXPECT_EQ(predict(other, 1, 1, list).second, "the known type's state does not hold its maker's and product's codes at 16");
    // Channel bytes that are not the library's counts.
    Types wrong = {d[1]};
    // The record now claims 1/1 while its entry still carries the stereo bytes 02 01 02 01. The
    // list lookup goes by code and succeeds, so type_entry is what notices, and its sentence is
    // wrapped into the refusal.
    wrong[0].second["in"] = std::int64_t{1};
    wrong[0].second["out"] = std::int64_t{1};
    EXPECT_EQ(predict(wrong, 1, 2, list).second,
              "the known type's entries are not of the form measured (its channels are not where measured)");
}

TEST(WidthTypeEntry, FormsAndFaults) {
    const Bytes known = MFR + PROD + "Wste", mono = MFR + PROD + "Wmon";
    const Bytes te = entry_of("Wste", 2, 2, "com.w.stereo");
    // A longer EffectID makes the entry and its block size two bytes longer.
    const Bytes longer = type_entry(te, known, 2, 2, mono, 1, 1, "com.w.stereo", "com.w.stereo12");
    EXPECT_EQ(longer.size(), te.size() + 2);
    EXPECT_EQ(common::le32(longer, 3), longer.size() - 7);
    EXPECT_EQ(longer.substr(longer.size() - 12), Bytes("\0\0\0\0\x01\0\0\0\x01\0\0\0", 12));
    // The older form: no ending, the EffectID last.
    Bytes old = te.substr(0, te.size() - 12);
    old[1] = '\x05';
    common::set_le32(old, 3, static_cast<std::uint32_t>(old.size() - 7));
    const Bytes old_new = type_entry(old, known, 2, 2, mono, 1, 1, "com.w.stereo", "com.w.mono");
    // The length 0a is the ten characters of com.w.mono, and no stems or counts are added behind
    // it.
    EXPECT_TRUE(old_new.ends_with(Bytes("\x0a\0\0\0", 4) + "com.w.mono"));
    EXPECT_EQ(old_new[1], '\x05');
    struct Case {
        Bytes te;
        int n_in;
        std::string why;
    };
    Bytes form5 = te;
    form5[1] = '\x05';
    Bytes len = te;
    common::set_le32(len, 3, 1);
    // The rows follow the order of the checks in type_entry, and each passes those before its own.
    // The entry cut by one byte also has a wrong length, but its ending is looked at first.
    const Case cases[] = {
        {entry_of("Wmon", 1, 1, "e"), 2, "its codes are not in its type entry"},
        {te, 1, "its channels are not where measured"},
        {te.substr(0, te.size() - 1), 2, "it ends neither with the measured stems and counts nor with its EffectID"},
        {form5, 2, "its block's form byte is not the one measured for its ending"},
        {len, 2, "its block length is not where measured"},
    };
    for (const auto& c : cases) {
        try {
            type_entry(c.te, known, c.n_in, 2, mono, 1, 1, "com.w.stereo", "com.w.stereo");
            ADD_FAILURE() << c.why;
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.why);
        }
    }
    // The entry has the stems-and-counts ending and both EffectIDs are equal, so "a" is never
    // looked for and the count of 256 is what throws.
    EXPECT_THROW(type_entry(te, known, 2, 2, mono, 256, 1, "a", "a"), FormatError);
    EXPECT_EQ(stem(0), 1);
    EXPECT_EQ(stem(1), 0);
    EXPECT_EQ(stem(6), 1);
    // Only the first twelve bytes are used; "more" is left out.
    EXPECT_EQ(rev("ABCDEFGHIJKLmore"), "DCBAHGFELKJI");
    // No entry gives no entry, while one that lacks the codes is an error.
    EXPECT_FALSE(file_entry(nullptr, known, mono));
    const Bytes fe = "none here";
    EXPECT_THROW(file_entry(&fe, known, mono), FormatError);
}

TEST(WidthCheck, LinesAndSummary) {
    ptcache::PluginList list;
    list_types(list);
    // The first plug-in has three widths and gives six ordered pairs; the second has one and gives
    // none. Wmon has no settings file, so its pairs are judged by type entry and state codes
    // alone.
    Library lib{{"MkrwWide",
                 {{MFR + PROD + "Wmon", fields("Wmon", 1, 1, "com.w.mono", false)},
                  {MFR + PROD + "Wste", fields("Wste", 2, 2, "com.w.stereo")},
                  {MFR + PROD + "Wm2s", fields("Wm2s", 1, 2, "com.w.mono2stereo")}}},
                {"MkrwOne", {{MFR + PROD + "Wmon", fields("Wmon", 1, 1, "com.w.mono")}}}};
    // The stereo save's state holds another maker code: it predicts nothing, and predictions of it
    // differ in the state's codes.
    Bytes st = b(lib[0].second[1].second, "state");
    st.replace(16, 4, "Else");
    lib[0].second[1].second["state"] = st;
    std::ostringstream out;
    // The loader ignores the path it is given, so the single name leads to one pass over lib.
    check({"lib"}, [&](const std::string&) { return lib; }, list, out);
    const std::string text = out.str();
    EXPECT_NE(text.find("  MkrwWide  b'Wmon' 1/1 -> b'Wm2s' 1/2: SAME\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  MkrwWide  b'Wmon' 1/1 -> b'Wste' 2/2: DIFFERS in codes in state\n"), std::string::npos);
    // A refused pair is printed without its channel counts.
    EXPECT_NE(text.find("  MkrwWide  b'Wste' -> b'Wmon': NOT PREDICTED (the known type's state does not hold its "
                        "maker's and product's codes at 16)\n"),
              std::string::npos);
    // Of the six, the two from Wste are refused and the two to Wste differ, which leaves Wmon to
    // Wm2s and back as the same.
    EXPECT_TRUE(text.ends_with("6 predictions, 2 the same as Pro Tools' own: type entry (but for the optional "
                               "stems-and-counts ending), settings file's name (where both have a settings file), "
                               "state codes\n"))
        << text;
    std::ostringstream none;
    // With no paths the loader is not called, yet the summary line is still printed.
    check({}, [&](const std::string&) { return lib; }, list, none);
    EXPECT_EQ(none.str().substr(0, 15), "0 predictions, ");
}

// The developer command reads library files as the teacher library writes them.
TEST(WidthCheck, ReadsALibraryFile) {
    ptcache::PluginList list;
    list_types(list);
    teachlib::Entry e{"ident", "Wide Thing", {}};
    // The first element is spelled out as a tuple so that the braces of the second can take on its
    // type.
    for (const auto& [id, in, out, effect] : {std::tuple{"Wmon", 1, 1, "com.w.mono"}, {"Wm2s", 1, 2, "com.w.mono2stereo"}}) {
        teachlib::Fields& f = e.types[MFR + PROD + id];
        for (const auto& [k, v] : fields(id, in, out, effect)) {
            // The two libraries use different value types, so each field is carried over by what
            // it holds; anything but a whole number or bytes becomes empty.
            if (const auto* i = std::get_if<std::int64_t>(&v)) f[k] = *i;
            else if (const auto* by = std::get_if<Bytes>(&v)) f[k] = *by;
            else f[k] = std::monostate{};
        }
    }
    teachlib::Library tl;
    tl["MkrwWide"] = e;
    sorvant_testing::TempDir d;
    const std::string path = d / "lib.qtl";
    // Writing the file and reading it back puts load_library to the test on real file contents,
    // where the test above hands in a library made in memory.
    teachlib::dump(tl, path);
    const Library lib = load_library(path);
    ASSERT_EQ(lib.size(), 1u);
    EXPECT_EQ(lib[0].first, "MkrwWide");
    ASSERT_EQ(lib[0].second.size(), 2u);
    // The file holds its types in ascending order of their keys.
    EXPECT_EQ(lib[0].second[0].first, MFR + PROD + "Wm2s");
    EXPECT_EQ(*whole_field(lib[0].second[0].second, "out"), 2);
    std::ostringstream out;
    // The real loader stands in the place of the lambda above, so the path is followed from the
    // file to the printed line.
    check({path}, load_library, list, out);
    EXPECT_NE(out.str().find("  MkrwWide  b'Wmon' 1/1 -> b'Wm2s' 1/2: SAME\n"), std::string::npos) << out.str();
}

}  // namespace
