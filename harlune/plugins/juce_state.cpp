/*
 * Turns an insert's stored plug-in state, a four-byte tag, a length and XML-like text, into the
 * state block of a VST build. convert_juce_state drives the rest: it checks the bounds, cuts out
 * the text, renames or remaps parameter ids for the plug-ins that need it and picks a wrapper by
 * class id and signature. wrap_juce_vst3 takes the finished chunk, while wrap_vstw_bank also needs
 * a four-character id and a version number found in the text. The text must have its final form
 * before wrapping, because the sizes written depend on its length.
 */
#include "harlune/plugins/juce_state.hpp"

#include <cctype>
#include <map>
#include <vector>

#include "common/bytes.hpp"
#include "harlune/plugins/reaper_cache.hpp"

namespace zud {

namespace {

using common::put_be32;
using common::put_le32;

// Compared with the first 16 digits of an upper-cased class id, so it must stay in capitals.
constexpr std::string_view JUCE_PREFIX = "ABCDEF019182FAEB";
// Whole class ids that convert_juce_state wraps like those with the prefix. is_juce_vst3_id does
// not consult them. They too must stay in capitals.
constexpr std::string_view JUCE_LIKE_IDS[] = {"565354564D723241564F58205448524F", "565354415438314175746F2D54756E65"};

// aax is the id searched for in the stored text, vst the one written in its place.
struct Rename {
    const char* aax;
    const char* vst;
};
// Some ids differ by case alone, such as "butc" and "butC", so matching must stay case-sensitive.
// No new name equals an old one, so a renamed id is not renamed again by a later row.
constexpr Rename PARAM_RENAMES[] = {
    {"bypa", "MasterBypass"}, {"vrpu", "InputType_ID"},  {"sld1", "RetuneSpeed_ID"}, {"kypu", "Key_ID"},
    {"scpu", "Scale_ID"},     {"butc", "CKey_ID"},       {"butC", "CSharpKey_ID"},   {"butd", "DKey_ID"},
    {"butD", "DSharpKey_ID"}, {"bute", "EKey_ID"},       {"butf", "FKey_ID"},        {"butF", "FSharpKey_ID"},
    {"butg", "GKey_ID"},      {"butG", "GSharpKey_ID"},  {"buta", "AKey_ID"},        {"butA", "ASharpKey_ID"},
    {"butb", "BKey_ID"},      {"papu", "Pattern_ID"},    {"busy", "HostSynch_ID"},   {"dil1", "GestureTempo_ID"},
    {"butr", "Trigger_ID"},   {"sld2", "PatternSpeed_ID"}, {"sld3", "Tracking_ID"},  {"dil7", "TempoSynchLen_ID"},
    {"HumK", "Humanize_ID"},
};

// The default is kept as text and written out character for character, which preserves digits such
// as "-2.980232238769531e-8" without a round trip through a number.
struct MapRow {
    const char* code;
    const char* name;
    const char* source;
    const char* fallback;
};
// Per plug-in code, in the VST build's order: its parameter name, the AAX id it takes its
// value from (none: always the default) and the default.
constexpr MapRow PARAM_MAP[] = {
    {"AntrWarm", "bypa", "but3", "0.0"},
    {"AntrWarm", "driv", "sld1", "0.0"},
    {"AntrWarm", "ingn", "bypa", "0.0"},
    {"AntrWarm", "omni", "but1", "0.0"},
    {"AntrWarm", "outg", "sld2", "0.0"},
    {"AntrWarm", "vlcr", "sld3", "0.0"},
    {"AntrVMax", "bypa", "bypa", "0.0"},
    {"AntrVMax", "ceil", "sld3", "-3.0"},
    {"AntrVMax", "gain", "sld1", "0.0"},
    {"AntrVMax", "rele", "sld2", "0.0"},
    {"AntrVChr", "DelV", "sld3", "100.0"},
    {"AntrVChr", "PitV", "sld2", "30.0"},
    {"AntrVChr", "Sprd", "sld4bypa", "100.0"},
    {"AntrVChr", "VibV", "sld1", "30.0"},
    {"AntrVChr", "bypa", "", "0.0"},
    {"AntrVChr", "vcnt", "vcnt", "1.0"},
    {"AntrVDbl", "bypa", "Master Bypass", "0.0"},
    {"AntrVDbl", "dblL", "sld6", "0.0"},
    {"AntrVDbl", "orgL", "sld5", "0.0"},
    {"AntrVDbl", "pitc", "sld3", "10.0"},
    {"AntrVDbl", "pnin", "sld7", "-100.0"},
    {"AntrVDbl", "pnou", "sld8", "100.0"},
    {"AntrVDbl", "strc", "sld1", "-2.980232238769531e-8"},
    {"AntrVDbl", "time", "sld4", "10.0"},
    {"AntrVDbl", "vibr", "sld2", "0.0"},
    {"AntrVDbl", "vocl", "revt", "1.0"},
    {"AntrMutr", "alie", "vrpu", "1.0"},
    {"AntrMutr", "area", "dil1", "10.00000095367432"},
    {"AntrMutr", "bufr", "but3", "0.0"},
    {"AntrMutr", "bypa", "bypa", "0.0"},
    {"AntrMutr", "byps", "dil4", "0.0"},
    {"AntrMutr", "detu", "but2", "0.0"},
    {"AntrMutr", "gain", "dil3", "0.0"},
    {"AntrMutr", "prm2", "dil5", "1.0"},
    {"AntrMutr", "prm3", "dil6", "1.0"},
    {"AntrMutr", "prm4", "but1", "0.0"},
    {"AntrMutr", "stre", "dil2", "100.0"},
    {"AntrMutr", "tmpT", "dil7", "2.0"},
    {"AntrMutr", "vrpu", "sld1", "0.0"},
    {"AntrVMrp", "area", "sld4", "1.0"},
    {"AntrVMrp", "bfrq", "sld2", "4000.0"},
    {"AntrVMrp", "bypa", "", "0.0"},
    {"AntrVMrp", "byps", "but2", "0.0"},
    {"AntrVMrp", "detu", "sld7", "0.0"},
    {"AntrVMrp", "dyna", "dyna", "0.0"},
    {"AntrVMrp", "gain", "sld6", "0.0"},
    {"AntrVMrp", "glot", "gsrc", "1.0"},
    {"AntrVMrp", "gmdl", "gmdl", "1.0"},
    {"AntrVMrp", "levl", "but1", "0.0"},
    {"AntrVMrp", "mddy", "sld5", "64.0"},
    {"AntrVMrp", "nois", "sld1", "0.0"},
    {"AntrVMrp", "rset", "but3", "0.0"},
    {"AntrVMrp", "stre", "sld3", "1.0"},
    {"AntrVMrp", "unus", "bypa", "0.0"},
    {"AntrVMrp", "vrpu", "vrpu", "1.0"},
    {"AntrVMrp", "x001", "pnt5", "12.0"},
    {"AntrVMrp", "x002", "pnt6", "25.0"},
    {"AntrVMrp", "x003", "pnt7", "37.0"},
    {"AntrVMrp", "x004", "pnt8", "49.0"},
    {"AntrVMrp", "y001", "pnt0", "0.25"},
    {"AntrVMrp", "y002", "pnt1", "0.25"},
    {"AntrVMrp", "y003", "pnt2", "0.25"},
    {"AntrVMrp", "y004", "pnt3", "0.25"},
    {"AntrVMrp", "y005", "pnt4", "0.25"},
    {"AntrAspr", "QQQQ", "sld5", "0.699999988079071"},
    {"AntrAspr", "bypa", "bypa", "0.0"},
    {"AntrAspr", "freq", "sld4", "1500.0"},
    {"AntrAspr", "gain", "sld6", "0.0"},
    {"AntrAspr", "incr", "sld3", "6.0"},
    {"AntrAspr", "inre", "inre", "0.0"},
    {"AntrAspr", "redu", "sld2", "-6.0"},
    {"AntrAspr", "strc", "sld1", "25.0"},
    {"AntrAspr", "vocl", "vrpu", "1.0"},
    {"AntrArti", "bypa", "bypa", "0.0"},
    {"AntrArti", "byps", "but2", "0.0"},
    {"AntrArti", "ebyp", "slde", "0.0"},
    {"AntrArti", "eqfr", "sld6", "100.0"},
    {"AntrArti", "eqga", "sld8", "0.7100000381469727"},
    {"AntrArti", "long", "sld3", "1.0"},
    {"AntrArti", "ngai", "sld5", "-36.0"},
    {"AntrArti", "nois", "sldc", "0.0"},
    {"AntrArti", "ogai", "sldb", "-36.0"},
    {"AntrArti", "opan", "sldd", "0.0"},
    {"AntrArti", "queu", "sld7", "1500.0"},
    {"AntrArti", "sens", "but3", "0.0"},
    {"AntrArti", "sgai", "sld4", "0.0"},
    {"AntrArti", "synt", "but1", "0.0"},
    {"AntrArti", "trck", "sld1", "25.0"},
    {"AntrArti", "vgai", "slda", "0.0"},
    {"AntrArti", "vocl", "vrpu", "1.0"},
    {"AntrArti", "vpan", "but4", "0.0"},
    {"AntrArti", "wide", "sld2", "1.0"},
    {"AntrMicX", "bypa", "driv", "0.0"},
    {"AntrMicX", "driv", "prko", "42.0"},
    {"AntrMicX", "ilcp", "ofpp", "0.0"},
    {"AntrMicX", "ingn", "bypa", "0.0"},
    {"AntrMicX", "ipnp", "olcp", "0.0"},
    {"AntrMicX", "mici", "otgn", "0.0"},
    {"AntrMicX", "mico", "ifpp", "0.0"},
    {"AntrMicX", "olcp", "ilcp", "0.0"},
    {"AntrMicX", "opnp", "ipnp", "0.0"},
    {"AntrMicX", "otgn", "ingn", "0.0"},
    {"AntrMicX", "prxi", "opnp", "0.0"},
    {"AntrMicX", "prxo", "prki", "42.0"},
    {"AntrHE41", "XXX1", "XXX1", "0.0"},
    {"AntrHE41", "byc0", "cen2", "0.0"},
    {"AntrHE41", "byc1", "cen3", "0.0"},
    {"AntrHE41", "byc2", "cen4", "0.0"},
    {"AntrHE41", "byc3", "cen5", "0.0"},
    {"AntrHE41", "bycm", "chmb", "0.0"},
    {"AntrHE41", "byor", "cen1", "0.0"},
    {"AntrHE41", "bypa", "bypa", "0.0"},
    {"AntrHE41", "chr1", "chvb", "30.0"},
    {"AntrHE41", "chr2", "chpt", "30.0"},
    {"AntrHE41", "chr3", "chdl", "100.0"},
    {"AntrHE41", "chr4", "chsp", "100.0"},
    {"AntrHE41", "crdd", "crzd", "0.0"},
    {"AntrHE41", "crdn", "crzn", "0.0"},
    {"AntrHE41", "cycl", "but1", "1.0"},
    {"AntrHE41", "flsA", "butA", "0.0"},
    {"AntrHE41", "flsB", "butB", "0.0"},
    {"AntrHE41", "full", "but4", "0.0"},
    {"AntrHE41", "gan0", "sldC", "-6.0"},
    {"AntrHE41", "gan1", "sldK", "-6.0"},
    {"AntrHE41", "gan2", "sldR", "-6.0"},
    {"AntrHE41", "gan3", "sldY", "-6.0"},
    {"AntrHE41", "gano", "sld9", "-6.0"},
    {"AntrHE41", "glot", "gltl", "1.0"},
    {"AntrHE41", "hmny", "hsrc", "1.0"},
    {"AntrHE41", "icr0", "icz0", "24.0"},
    {"AntrHE41", "icr1", "icz1", "24.0"},
    {"AntrHE41", "icr2", "icz2", "24.0"},
    {"AntrHE41", "icr3", "icz3", "24.0"},
    {"AntrHE41", "idi0", "idz0", "7.0"},
    {"AntrHE41", "idi1", "idz1", "10.0"},
    {"AntrHE41", "idi2", "idz2", "12.0"},
    {"AntrHE41", "idi3", "idz3", "21.0"},
    {"AntrHE41", "invp", "invz", "0.0"},
    {"AntrHE41", "keyp", "keyz", "0.0"},
    {"AntrHE41", "lowl", "lowl", "0.0"},
    {"AntrHE41", "mdsd", "sld5", "100.0"},
    {"AntrHE41", "mut0", "but6", "0.0"},
    {"AntrHE41", "mut1", "but7", "0.0"},
    {"AntrHE41", "mut2", "but8", "0.0"},
    {"AntrHE41", "mut3", "but9", "0.0"},
    {"AntrHE41", "omut", "but5", "0.0"},
    {"AntrHE41", "osol", "buta", "0.0"},
    {"AntrHE41", "pan0", "sldB", "-50.0"},
    {"AntrHE41", "pan1", "sldJ", "50.0"},
    {"AntrHE41", "pan2", "sldQ", "-100.0"},
    {"AntrHE41", "pan3", "sldX", "100.0"},
    {"AntrHE41", "pano", "sld8", "0.0"},
    {"AntrHE41", "pr11", "cr11", "0.0"},
    {"AntrHE41", "pr12", "cr12", "0.0"},
    {"AntrHE41", "pr13", "cr13", "0.0"},
    {"AntrHE41", "pr21", "cr21", "0.0"},
    {"AntrHE41", "pr22", "cr22", "0.0"},
    {"AntrHE41", "pr23", "cr23", "0.0"},
    {"AntrHE41", "pr31", "cr31", "0.0"},
    {"AntrHE41", "pr32", "cr32", "0.0"},
    {"AntrHE41", "pr33", "cr33", "0.0"},
    {"AntrHE41", "pr41", "cr41", "0.0"},
    {"AntrHE41", "pr42", "cr42", "0.0"},
    {"AntrHE41", "pr43", "cr43", "0.0"},
    {"AntrHE41", "pr51", "cr51", "0.0"},
    {"AntrHE41", "pr52", "cr52", "0.0"},
    {"AntrHE41", "pr53", "cr53", "0.0"},
    {"AntrHE41", "pr61", "cr61", "0.0"},
    {"AntrHE41", "pr62", "cr62", "0.0"},
    {"AntrHE41", "pr63", "cr63", "0.0"},
    {"AntrHE41", "pr71", "cr71", "0.0"},
    {"AntrHE41", "pr72", "cr72", "0.0"},
    {"AntrHE41", "pr73", "cr73", "0.0"},
    {"AntrHE41", "prm3", "sld1", "0.0"},
    {"AntrHE41", "prm4", "sld2", "125.0000152587891"},
    {"AntrHE41", "prm5", "sld3", "30.0"},
    {"AntrHE41", "prm6", "sld4", "50.0"},
    {"AntrHE41", "regs", "sld6", "50.0"},
    {"AntrHE41", "sclp", "sclz", "0.0"},
    {"AntrHE41", "sol0", "butb", "0.0"},
    {"AntrHE41", "sol1", "butd", "0.0"},
    {"AntrHE41", "sol2", "bute", "0.0"},
    {"AntrHE41", "sol3", "butf", "0.0"},
    {"AntrHE41", "sprs", "sld7", "50.0"},
    {"AntrHE41", "str0", "sldA", "1.0"},
    {"AntrHE41", "str1", "sldH", "1.0"},
    {"AntrHE41", "str2", "sldP", "1.0"},
    {"AntrHE41", "str3", "sldW", "1.0"},
    {"AntrHE41", "sttr", "sldz", "9.0"},
    {"AntrHE41", "vam0", "sldF", "0.0"},
    {"AntrHE41", "vam1", "sldN", "0.0"},
    {"AntrHE41", "vam2", "sldU", "0.0"},
    {"AntrHE41", "vam3", "sldb", "0.0"},
    {"AntrHE41", "vmx0", "sldE", "0.0"},
    {"AntrHE41", "vmx1", "sldM", "0.0"},
    {"AntrHE41", "vmx2", "sldT", "0.0"},
    {"AntrHE41", "vmx3", "slda", "0.0"},
    {"AntrHE41", "vocc", "cvcp", "0.0"},
    {"AntrHE41", "vocl", "revt", "1.0"},
    {"AntrHE41", "von0", "sldD", "20.0"},
    {"AntrHE41", "von1", "sldL", "30.0"},
    {"AntrHE41", "von2", "sldS", "40.0"},
    {"AntrHE41", "von3", "sldZ", "50.0"},
    {"AntrHE41", "vrx0", "sldG", "6.200000286102295"},
    {"AntrHE41", "vrx1", "sld0", "5.800000190734863"},
    {"AntrHE41", "vrx2", "sldV", "5.400000095367432"},
    {"AntrHE41", "vrx3", "sldc", "5.0"},
};

std::string upper(std::string_view s) {
    std::string out(s);
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The 32 characters after the first "{" of an ident; empty when fewer follow.
std::string class_id_of(std::string_view ident) {
    const std::size_t brace = ident.find('{');
    // Only the length is checked; whether the characters are hex digits is left to the callers.
    if (brace == std::string_view::npos || ident.size() - brace - 1 < 32) return {};
    return std::string(ident.substr(brace + 1, 32));
}

// Decoded once, on the first call. The block is 52 bytes long, the number wrap_juce_vst3 adds to
// its size field, so the two must change together.
const Bytes& juce_private_data() {
    static const Bytes b = common::unhex(
        "4A554345507269766174654461746100010142797061737300010103001D000000000000004A5543455072697661746544617461");
    return b;
}

// Gates map_param_list, which would write an empty parameter list for a signature without rows.
bool mapped_code(const std::string& sig) {
    for (const MapRow& r : PARAM_MAP)
        if (sig == r.code) return true;
    return false;
}

}  // namespace

// Builds three nested blocks, each with its own size: the outer frame, the "CcnK" bank and the
// chunk holding the text. The outer size and the text length are little-endian, the bank's fields
// big-endian. magic must have four bytes, since the sizes count on them, and text at least one,
// since n - 1 would otherwise wrap around.
Bytes wrap_vstw_bank(std::string_view id, std::uint32_t version, std::string_view magic, std::string_view text) {
    const auto n = static_cast<std::uint32_t>(text.size());
    Bytes b;
    // Counts what follows the first two words, except the last eight zero bytes: 16 bytes up to
    // "CcnK", 8 for that tag and its size, and the bank's n + 191. A text of 100 bytes gives 315.
    put_le32(b, n + 215);
    put_le32(b, 1);
    b += "VstW";
    put_be32(b, 8);
    put_be32(b, 1);
    put_be32(b, 0);
    b += "CcnK";
    // 152 bytes from "FBCh" through the chunk size field, plus the chunk itself of n + 39.
    put_be32(b, n + 191);
    b += "FBCh";
    put_be32(b, 2);
    b += std::string(id.substr(0, 4));
    // Fills a short id with zeros to four bytes, so that the fields after it keep their places and
    // the sizes hold.
    b.resize(b.size() + (4 - std::min<std::size_t>(id.size(), 4)), '\0');
    put_be32(b, version);
    put_be32(b, 0);
    b += Bytes(128, '\0');
    // The chunk is the tag and text length (8 bytes), the text, 16 zeros and the 15 characters of
    // "JUCEPrivateData".
    put_be32(b, n + 39);
    b += std::string(magic.substr(0, 4));
    // The text carries one byte beyond its stated length, as it does in the session, so the length
    // leaves that byte out.
    put_le32(b, n - 1);
    b += std::string(text);
    b += Bytes(16, '\0');
    b += "JUCEPrivateData";
    // None of the sizes above counts these eight bytes.
    b += Bytes(8, '\0');
    return b;
}

// Puts the chunk between an eight-byte head and the fixed private data.
Bytes wrap_juce_vst3(std::string_view chunk) {
    Bytes b;
    // Covers the chunk and the 52 bytes of private data, but neither the two leading words nor the
    // two zero words at the end.
    put_le32(b, static_cast<std::uint32_t>(chunk.size() + 52));
    put_le32(b, 1);
    b += std::string(chunk);
    b += juce_private_data();
    put_le32(b, 0);
    put_le32(b, 0);
    return b;
}

std::string vst2_chunk_id(const InsertRecord& insert, const PluginRow& row) {
    if (insert.sig == "JptrATLv") return "ATxL";
    const std::string id = class_id_of(row.ident);
    if (!id.empty()) {
        std::string bytes;
        bool ok = true;
        for (std::size_t k = 0; k < 32 && ok; k += 2) {
            // Testing both digits first keeps std::stoi from throwing on a pair that is not hex;
            // one bad pair rejects the whole class id.
            const int hi = std::isxdigit(static_cast<unsigned char>(id[k])), lo = std::isxdigit(static_cast<unsigned char>(id[k + 1]));
            ok = hi && lo;
            if (ok) bytes += static_cast<char>(std::stoi(id.substr(k, 2), nullptr, 16));
        }
        // A class id that starts with the bytes "VST" carries the four-character id right behind
        // them: 56535441424344 at its start gives "ABCD".
        if (ok && bytes.compare(0, 3, "VST") == 0) return bytes.substr(3, 4);
    }
    // "AntrAPan" gives "APan".
    if (insert.sig.size() > 7) return insert.sig.substr(4, 4);
    return "????";
}

// Packs the first ChunkVersion attribute into one number, major, minor and patch from the high
// bits down. It gives 0 when the tag is not found in the searched range or no digit follows it.
std::uint32_t juce_chunk_version(std::string_view text) {
    static constexpr std::string_view TAG = "ChunkVersion=\"";
    const std::size_t n = text.size();
    if (n <= 15) return 0;
    // The tag must start near the front: a text of 100 bytes is tried at positions 0 to 84, and
    // one of 512 or more at 0 to 496. The subtraction cannot wrap, because texts of up to 15 bytes
    // have already returned.
    const std::size_t positions = n < 512 ? n - 15 : 497;
    for (std::size_t p = 0; p < positions; ++p) {
        if (text.compare(p, TAG.size(), TAG) != 0) continue;
        std::size_t q = p + TAG.size();
        std::uint32_t parts[3] = {0, 0, 0};
        int read = 0;
        // Reading stops at the first part that is missing, and the parts not reached stay 0, so
        // "1.2" counts as 1.2.0.
        for (; read < 3; ++read) {
            if (read > 0) {
                if (q >= n || text[q] != '.') break;
                ++q;
            }
            if (q >= n || text[q] < '0' || text[q] > '9') break;
            std::uint32_t v = 0;
            while (q < n && text[q] >= '0' && text[q] <= '9') v = v * 10 + static_cast<std::uint32_t>(text[q++] - '0');
            parts[read] = v;
        }
        if (read == 0) return 0;
        // "1.2.3" gives 65536 + 512 + 3 = 66051. Minor and patch keep just their low eight bits,
        // so neither spills into the part above it.
        return parts[0] * 65536u + (parts[1] * 256u) % 65536u + parts[2] % 256u;
    }
    return 0;
}

std::string rename_param_ids(std::string_view text) {
    std::string s(text);
    for (const Rename& r : PARAM_RENAMES) {
        // Both quotes are part of the search, so "sld1" cannot match the start of a longer id.
        const std::string from = std::string("<PARAM id=\"") + r.aax + "\"";
        // Each row renames the first element with its id; an id that does not occur is skipped.
        const std::size_t at = s.find(from);
        if (at != std::string::npos) s.replace(at, from.size(), std::string("<PARAM id=\"") + r.vst + "\"");
    }
    return s;
}

// Replaces the content of the Parameters element with the rows of PARAM_MAP for this signature, in
// table order. Stored parameters that no row names as a source are dropped. A text without the
// expected structure comes back unchanged.
std::string map_param_list(const InsertRecord& insert, std::string_view text) {
    const std::size_t e = text.find("<Parameters><"), f = text.find("</Parameters>");
    if (e == std::string_view::npos || f == std::string_view::npos || f < e) return std::string(text);
    // The opening tag "<Parameters>" is 12 characters long, so e + 12 is the "<" of the child
    // element.
    const std::size_t close = text.find('>', e + 12);
    if (close == std::string_view::npos || close + 1 > f) return std::string(text);
    const std::string_view child = text.substr(e + 12, close + 1 - (e + 12));
    // The child's name ends at a blank or at the ">", one of which is sure to be found because
    // child ends with ">".
    const std::size_t name_end = child.find_first_of(" >", 1);
    const std::string_view child_name = child.substr(1, name_end - 1);
    std::map<std::string, std::string> values;
    static constexpr std::string_view PARAM = "<PARAM id=\"", VALUE = "value=\"";
    // Values are collected before anything is written because old and new ids overlap: for
    // "AntrWarm", "bypa" takes its value from "but3" while "ingn" takes the one stored as "bypa".
    // Renaming in place would mix them up. A repeated id keeps its last value.
    for (std::size_t p = text.find(PARAM, e); p != std::string_view::npos && p < f; p = text.find(PARAM, p + 1)) {
        const std::size_t id_at = p + PARAM.size(), id_end = text.find('"', id_at);
        if (id_end == std::string_view::npos) break;
        const std::size_t v = text.find(VALUE, id_end);
        if (v == std::string_view::npos) break;
        const std::size_t v_end = text.find('"', v + VALUE.size());
        // An element that is incomplete or runs past the closing tag ends the collection; the
        // values already found are still used.
        if (v_end == std::string_view::npos || v_end >= f) break;
        values[std::string(text.substr(id_at, id_end - id_at))] = std::string(text.substr(v + VALUE.size(), v_end - v - VALUE.size()));
    }
    std::string list = "<Parameters>" + std::string(child);
    for (const MapRow& r : PARAM_MAP) {
        if (insert.sig != r.code) continue;
        std::string value = r.fallback;
        // A row with an empty source keeps its default, as does one whose source id was not
        // stored. For "AntrWarm", a stored "sld1" of 5.0 becomes "driv" with 5.0.
        if (*r.source)
            if (auto it = values.find(r.source); it != values.end()) value = it->second;
        list += std::string("<PARAM id=\"") + r.name + "\" value=\"" + value + "\"/>";
    }
    list += "</" + std::string(child_name) + ">";
    // The text before and after the element is copied as it was; f points at the closing
    // Parameters tag, which is why the list itself does not write one.
    return std::string(text.substr(0, e)) + list + std::string(text.substr(f));
}

bool is_juce_vst3_id(std::string_view ident, const InsertRecord& insert) {
    const std::string id = upper(class_id_of(ident));
    // The 16 digits after the prefix must be the signature's eight bytes in hex, for "AntrAPan"
    // 416E74724150616E. This is stricter than convert_juce_state, which tests the prefix alone.
    return !id.empty() && insert.sig.size() == 8 && id.compare(0, 16, JUCE_PREFIX) == 0 && id.substr(16) == hex_upper(insert.sig);
}

// Gives empty bytes when the record does not fit between doc_offset and data_end or inside the
// session; otherwise the result is a complete wrapped block.
Bytes convert_juce_state(const InsertRecord& insert, const PluginRow& row, BytesView session) {
    const std::uint64_t off = insert.doc_offset, end = insert.data_end;
    if (off + 8 > end || !rd::fits(session, off, 8)) return {};
    const std::uint32_t n = rd::u32(session, off + 4);
    // The largest length is refused because n + 1 would no longer fit the 32-bit sizes written
    // later. The additions are done in 64 bits, so the comparison itself cannot overflow.
    if (n == 0xFFFFFFFFu || off + 8 + n + 1 > end || !rd::fits(session, off + 8, std::uint64_t{n} + 1)) return {};
    // Takes one byte more than the stored length; the wrapping code relies on it when it writes
    // the size less one.
    std::string text(session.substr(off + 8, std::uint64_t{n} + 1));
    const std::string magic(session.substr(off, 4));
    // This signature goes into a bank whatever its class id says. Renaming comes first, since it
    // changes the length of the text.
    if (insert.sig == "AntrAPan") {
        text = rename_param_ids(text);
        return wrap_vstw_bank(vst2_chunk_id(insert, row), juce_chunk_version(text), magic, text);
    }
    const std::string id = upper(class_id_of(row.ident));
    bool native = !id.empty() && id.compare(0, 16, JUCE_PREFIX) == 0;
    for (std::string_view like : JUCE_LIKE_IDS) native = native || id == like;
    // Remapping happens before the choice of wrapper, so both forms receive the new ids.
    if (mapped_code(insert.sig)) text = map_param_list(insert, text);
    // "JptrATLv" takes the bank form even when its class id counts as native.
    if (insert.sig == "JptrATLv" || !native) return wrap_vstw_bank(vst2_chunk_id(insert, row), juce_chunk_version(text), magic, text);
    Bytes chunk = magic;
    put_le32(chunk, static_cast<std::uint32_t>(text.size() - 1));
    chunk += text;
    // These eight bytes come after the text, so the length in the chunk leaves them out, while the
    // outer size in wrap_juce_vst3 includes them.
    if (insert.sig == "AntrSlce") chunk += Bytes(8, '\0');
    return wrap_juce_vst3(chunk);
}

}  // namespace zud
