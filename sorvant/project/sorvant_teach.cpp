// A plug-in block's REAPER identity, the teacher library indexed by it, the signatures that
// take a block the taught way, and the Pro Tools identities of blocks no teacher holds.
#include "sorvant/project/sorvant_teach.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <variant>

#include "common/digest.hpp"
#include "common/env.hpp"
#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "common/placeholder.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/project/fabf.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/plugins/identity/predguess.hpp"
#include "sorvant/plugins/identity/predident.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"
#include "sorvant/plugins/identity/teachlib.hpp"

namespace sorvant {

namespace fs = std::filesystem;

namespace {

const std::regex& ident_form() {
    static const std::regex re("^[0-9]+[<{][0-9A-Fa-f]+[>}]$");
    return re;
}

}  // namespace

std::optional<std::string> fx_ident(const Node& x) {
    for (const auto& a : x.args)
        if (std::regex_match(a, ident_form())) return a;
    return std::nullopt;
}

Teachers load_teachers(const std::string& path, std::string* fault) {
    Teachers t;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return t;
    try {
        for (auto& [sig, e] : teachlib::load(path)) {
            Teacher d{e.ident, e.product, {}};
            for (auto& [key, fields] : e.types) {
                auto& type = d.types[key];
                for (auto& [name, v] : fields) type[name] = teachlib::as_value(v);
            }
            t.by_ident[d.ident] = sig;  // a later entry of one ident wins
            t.library.set(sig, std::move(d));
        }
    } catch (const std::exception& e) {
        // A damaged library counts as absent: no block is taught, and the report says why.
        if (fault) *fault = e.what();
        return Teachers{};
    }
    return t;
}

const Teachers& teachers(Run& run) {
    if (!run.teachers) {
        std::string fault;
        run.teachers = std::make_shared<const Teachers>(load_teachers(run.tables.teachers_file, &fault));
        run.teachers_fault = std::move(fault);
    }
    return *run.teachers;
}

const Teachers& taught_library(Run& run) { return run.library_given ? *run.library_given : teachers(run); }

std::optional<std::string> teachers_unusable(Run& run) {
    teachers(run);
    if (run.teachers_fault.empty()) return std::nullopt;
    return run.teachers_fault;
}

std::optional<std::string> taught_sig(Run& run, const Node& x) { return taught_sig(run.options, x, teachers(run)); }

std::optional<std::string> taught_sig(const Options& options, const Node& x, const Teachers& t) {
    const std::optional<std::string> ident = fx_ident(x);
    if (ident) {
        if (auto it = t.by_ident.find(*ident); it != t.by_ident.end()) return it->second;
        if (*ident == fabf::C2_VST2_IDENT && t.library.contains("FabFFC2p") && options.switch_on("SORVANT_C2VST2"))
            return std::string("FabFFC2p");
    }
    // The VST2 rules: the unique id is the digits ahead of "<".
    const std::string id = ident.value_or("");
    std::size_t digits = 0;
    while (digits < id.size() && id[digits] >= '0' && id[digits] <= '9') ++digits;
    if (digits == 0 || digits >= id.size() || id[digits] != '<') return std::nullopt;
    const std::string uid = id.substr(0, digits + 1);
    if (options.switch_on("SORVANT_VST2UID")) {
        std::set<std::string> sigs;
        for (const auto& [other, sig] : t.by_ident)
            if (reading::starts_with(other, uid)) sigs.insert(sig);
        if (sigs.size() == 1) return *sigs.begin();
    }
    if (options.switch_on("SORVANT_XFMT") && digits <= 18) {
        auto it = XFMT_VST2.find(std::stoll(id.substr(0, digits)));
        if (it != XFMT_VST2.end() && t.library.contains(it->second)) return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> fwd_placeholder_sig(Run& run, const Node& x) {
    static const std::regex slot("^[0-9]+\\{[0-9A-F]{32}\\}$");
    if (x.tag != "VST") return std::nullopt;
    for (const auto& a : x.args) {
        if (!std::regex_match(a, slot)) continue;
        const std::size_t brace = a.find('{');
        const std::string digits = a.substr(0, brace);
        common::Bytes codes;
        for (std::size_t i = 0; i < 16; i += 2)
            codes.push_back(static_cast<char>(std::stoi(a.substr(brace + 1 + i, 2), nullptr, 16)));
        const std::string pair = predident::code_text(codes);
        const auto n = predident::u32_of_digits(digits);  // N past 32 bits is no hash
        if (!n) return std::nullopt;
        std::vector<std::string> cands;
        if (const auto* recs = run.plugin_list.types().find({predident::code_text(codes.substr(0, 4)), predident::code_text(codes.substr(4))}))
            for (const auto& r : *recs) cands.push_back(pair + r.id);
        cands.push_back(pair);
        for (const auto& c : cands)
            if (placeholder_hash(c) == *n) return c;
        return std::nullopt;
    }
    return std::nullopt;
}

std::uint32_t placeholder_hash(const std::string& code_string) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < code_string.size();) {
        const long cp = common::next_code_point(code_string, i);
        h = (h ^ static_cast<std::uint32_t>(cp < 0 ? '?' : cp & 0xff)) * 16777619u;
    }
    return h | 1u;
}

std::pair<std::string, std::string> block_file_id(const Node& x) {
    std::pair<std::string, std::string> out;
    const bool by_fields = !common::placeholder_field_tag(x.tag).empty();
    if (x.tag != "VST" && x.tag != "JS" && x.tag != "CLAP" && x.tag != common::VIDEO_EFFECT_TAG && !by_fields) return out;
    if (x.args.size() > 1) out.first = x.args[1];
    if (x.tag == "VST" && x.args.size() > 4) out.second = x.args[4];
    // An AU names its plug-in by the codes after its own name; a DX or LV2 block is kept likewise.
    if (by_fields && x.args.size() > 2)
        out.second = common::placeholder_fields_text(std::vector<std::string>(x.args.begin() + 2, x.args.end()));
    // A video processor is its code and the values of its parameters: each line of its <CODE
    // block as REAPER writes it ("|" and the text), then its CODEPARM line.
    if (x.tag == common::VIDEO_EFFECT_TAG) {
        std::vector<std::string> lines;
        for (const auto& code : x.children("CODE"))
            for (const std::string& l : *code->notes) lines.push_back("|" + l);
        if (const auto parms = x.first("CODEPARM")) {
            std::string l = "CODEPARM";
            for (const auto& v : *parms) l.append(" ").append(v);
            lines.push_back(std::move(l));
        }
        out.second = common::placeholder_fields_text(lines);
    }
    return out;
}

void keep_block(Insert& q, const Node& x) {
    std::tie(q.block_file, q.block_id) = block_file_id(x);
    q.block_kind = x.tag == common::VIDEO_EFFECT_TAG ? x.tag : std::string();
}

std::optional<std::string> place_sig(Run& run, const Node& x) {
    if (auto fwd = fwd_placeholder_sig(run, x)) return fwd;
    if (auto sig = taught_sig(run, x)) return sig->substr(0, 8);
    if (x.tag != "VST" && x.tag != "CLAP") return std::nullopt;
    const Identity id = x.tag == "CLAP" ? clap_ident(run, x) : pred_ident(run, x);
    // A placeholder never carries guessed codes.
    if (!id.maker || id.how.rfind("GUESSED", 0) == 0) return std::nullopt;
    return *id.maker + id.product.value_or("");
}

namespace {

// The block's saved state, or empty bytes where it does not read.
common::Bytes saved_state(const Node& x) {
    try {
        return reaeq2eq3::read_state(reading::state_lines(x));
    } catch (const reaeq2eq3::Refuse&) {
    } catch (const common::Fault&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return common::Bytes();
}

}  // namespace

Identity pred_ident(Run& run, const Node& x) {
    const std::string label = x.args.empty() ? std::string() : x.args[0];
    const std::string identity = fx_ident(x).value_or("");
    const predident::Resolution listed = predident::resolve(label, identity, run.plugin_index, run.plugin_list);
    if ((listed.maker && !listed.maker->empty()) || !run.on("SORVANT_GUESSID"))
        return {listed.maker, listed.product, listed.how};
    GuessedIdentities& guessed = run.guessed;
    const auto key = std::make_pair(label, identity);
    if (auto it = guessed.find(key); it != guessed.end()) return it->second;
    const common::Bytes state = saved_state(x);
    const predguess::Guess g = predguess::guess(label, identity, state, run.plugin_list, run.vendors);
    Identity out{std::nullopt, std::nullopt, listed.how + "; nor guessed: " + g.how};
    if (g.maker) {
        const predguess::Registered reg =
            predguess::register_types(*g.maker, *g.product, label, identity, state, run.plugin_list);
        if (!reg.recs.empty()) {
            std::vector<std::string> types;
            for (const auto& r : reg.recs)
                types.push_back(r.id + " for " + (r.in == 1 ? "mono" : "stereo") + " (" + r.how + ")");
            std::string how = g.how + "; its type " + common::join(types, ", ");
            if (!reg.whys.empty()) how += "; none guessed for " + common::join(reg.whys, "; ");
            out = {g.maker, g.product, how};
        } else {
            out.how = listed.how + "; nor guessed: " + g.how + ", but no rule gives its type code (" +
                      common::join(reg.whys, "; ") + ")";
        }
    }
    guessed[key] = out;
    return out;
}

namespace {
using ClapIds = std::map<std::string, std::pair<std::string, std::string>>;
}  // namespace

const ClapIds& clap_ids(Run& run) {
    if (!run.clap_table) run.clap_table = [] {
        std::map<std::string, std::pair<std::string, std::string>> m;
        const std::string given = common::env_text("SORVANT_CLAPTABLE");
        const std::string path = !given.empty() ? given : (fs::path(common::exe_folder()) / "sorvant_clapids.tsv").string();
        std::error_code ec;
        if (!fs::exists(path, ec)) return m;
        std::string text;
        try {
            text = common::read_file(path);
        } catch (const std::exception&) {
            return m;  // a table that cannot be read is taken as absent
        }
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t e = text.find_first_of("\r\n", i);
            if (e == std::string::npos) e = text.size();
            const std::string line = text.substr(i, e - i);
            i = e + (text.compare(e, 2, "\r\n") == 0 ? 2 : 1);
            std::vector<std::string> f;
            for (std::size_t a = 0;;) {
                const std::size_t t = line.find('\t', a);
                f.push_back(line.substr(a, t == std::string::npos ? std::string::npos : t - a));
                if (t == std::string::npos) break;
                a = t + 1;
            }
            if (f.size() != 4 || f[0].rfind("#", 0) == 0 || f[0] == "clap_id") continue;
            m[f[0]] = {f[1], f[2]};
        }
        return m;
    }();
    return *run.clap_table;
}

Identity clap_ident(Run& run, const Node& x) {
    const std::string label = x.args.empty() ? std::string() : x.args[0];
    const std::string id = x.args.size() < 2 ? std::string() : x.args[1];
    const ClapIds& ids = clap_ids(run);
    if (auto it = ids.find(id); it != ids.end() && run.plugin_list.types().contains(it->second))
        return {it->second.first, it->second.second, "by its CLAP id " + id + " in the table quorvel carries"};
    const predident::Resolution r = predident::resolve(label, "", run.plugin_index, run.plugin_list);
    if (r.maker && !r.maker->empty()) return {r.maker, r.product, "by its name"};
    return {std::nullopt, std::nullopt, "its CLAP id " + common::repr_text(id) + " is in no table quorvel carries, and " + r.how};
}

namespace {

// Whether sig is one of the names of SORVANT_TAUGHT_TRY (split at ",", nothing trimmed).
bool tried(const std::string& sig) {
    const std::string names = common::env_text("SORVANT_TAUGHT_TRY");
    for (std::size_t at = 0;;) {
        const std::size_t comma = names.find(',', at);
        if (names.compare(at, comma == std::string::npos ? std::string::npos : comma - at, sig) == 0) return true;
        if (comma == std::string::npos) return false;
        at = comma + 1;
    }
}

}  // namespace

ClapTaught clap_taught(Run& run, const Node& x) {
    if (!run.on("SORVANT_CLAPTAUGHT")) return {};
    const Identity id = clap_ident(run, x);
    const std::string maker = id.maker.value_or(""), product = id.product.value_or("");
    const std::string sig = maker + product;
    const Teacher* t = taught_library(run).library.find(sig);
    if (maker != "FabF" || !t) return {};
    if (!TAUGHT_ADMITTED.count(sig) && sig != "FabFFQ3p" && !tried(sig)) return {};
    // A VST2 teacher reads FabFilter's document itself; Pro-Q 4 and Pro-C 3 read REAPER's VST3
    // chunk; the others read the "FabF" container of the document's values.
    const std::string form = t->ident.find('<') != std::string::npos ? "doc"
                             : sig == "FabFFQ4p" || sig == "FabFFC3p" ? "new"
                                                                      : "list";
    try {
        return {sig, fabf::clap_as(clap_state(x), form, product), form};
    } catch (const fabf::Refuse& e) {
        return {std::nullopt, std::string(), std::string("its CLAP state is not FabFilter's measured form (") + e.what() + ")"};
    }
}

std::string clap_state(const Node& x) {
    const auto kid = std::find_if(x.kids.begin(), x.kids.end(), [](const NodePtr& k) { return k && k->tag == "STATE"; });
    if (kid == x.kids.end()) return std::string();
    std::string text;
    for (const Line& line : (*kid)->lines)
        if (line && !line->empty())
            for (const char c : line->front())
                if (common::base64_digit(c) >= 0 || c == '=') text += c;
    // Text that is not base64 gives no state: the plug-in is then named as not read.
    std::string state = common::base64_decode(text).value_or(std::string());
    if (state.size() >= 8 && common::le32(state, 0) == state.size() - 4) state.erase(0, 4);
    return state;
}

// The teachers whose taught conversion is admitted, each with the plug-in it stands for.
const std::map<std::string, std::string> TAUGHT_ADMITTED = {
    {"AAS LLZ4", "Lounge Lizard EP-4 (instrument)"},
    {"FabFFL2p", "FabFilter Pro-L 2"},
    {"DigiTrim", "Avid Trim (a track's polarity)"},
    {"VstPXfTT", "Xfer OTT"},
    {"iZtpZBT0", "iZotope BreakTweaker (instrument)"},
    {"FabFFS2a", "FabFilter Saturn 2"},
    {"ikm_Atx3", "AmpliTube 3"},
    {"Lin66SAX", "Helix Stadium Native"},
    {"oDinvee3", "ValhallaVintageVerb"},
    {"oDindLay", "ValhallaDelay"},
    {"oDinshmr", "ValhallaShimmer"},
    {"NiInNi$D", "Kontakt (on an instrument track)"},
    {"FabFFC2p", "FabFilter Pro-C 2"},
    {"FabFFPSr", "FabFilter Pro-DS"},
    {"JptrATLv", "Auto-Tune Artist"},
    {"sftbTTCC", "Softube Tube-Tech Classic Channel"},
    {"iZtp.VIN", "iZotope Vinyl (mono)"},
    {"iZtpIZVD", "iZotope Vocal Doubler (mono in, stereo out)"},
    {"FabFFPGr", "FabFilter Pro-G"},
    {"oDinFqEh", "ValhallaFreqEcho (mono in, stereo out)"},
    {"TdrlTd5a", "TDR Nova"},
    {"Vxng4vo6", "Voxengo SPAN"},
    {"gtuYurbY", "Youlean Loudness Meter 2"},
    {"oDinSpMd", "ValhallaSpaceModulator"},
    {"Aubn@s13", "Graillon 3"},
    {"UHfXcbSy", "u-he TripleCheese (instrument)"},
    {"ksWVVEQ3", "Waves VEQ3"},
    {"ksWVVCMP", "Waves VComp"},
    {"UHfXuR_1", "u-he Repro-1"},
    {"AntrVxeq", "Antares Vocal EQ"},
    {"AntrVxcp", "Antares Vocal Compressor"},
    {"AntrVdsr", "Antares Vocal De-Esser"},
    {"AntrEc2w", "Antares Vocodist"},
    {"AntrAPan", "Antares Auto-Tune EFX"},
    {"AntrCore", "Antares AutoTune"},
    {"AntrVefx", "Antares Auto-Tune EFX+"},
    {"AntrMrph", "Antares Metamorph"},
    {"AntrSoSP", "Antares SoundSoap"},
    {"AntrVrvb", "Antares Vocal Reverb"},
    {"AntrArti", "Antares Articulator"},
    {"AntrAspr", "Antares Aspire"},
    {"AntrHE41", "Antares Harmony Engine"},
    {"AntrMicX", "Antares Mic Mod"},
    {"AntrMutr", "Antares Mutator"},
    {"AntrVChr", "Antares Choir"},
    {"AntrVDbl", "Antares Duo"},
    {"AntrVMax", "Antares Punch"},
    {"AntrVMrp", "Antares Throat"},
    {"AntrWarm", "Antares Warm"},
    {"FabFFQ4p", "FabFilter Pro-Q 4"},
    {"FabFFC3p", "FabFilter Pro-C 3"},
    {"UHfXDiVa", "u-he Diva (instrument)"},
    {"ArtuAla2", "Arturia Analog Lab 4 (instrument)"},
    {"UHfXPodo", "u-he Podolski (instrument)"},
    {"iZtpZ7K0", "iZotope RX 7 De-click"},
    {"oDinsMas", "Valhalla Supermassive"},
    {"FAW1SbLb", "SubLab (instrument)"},
    {"bcat8656", "Blue Cat's Triple EQ 4 (stereo)"},
    {"NiInNiK7", "Kontakt 7 (instrument)"},
    {"NiInNiMa", "Massive (instrument)"},
    {"UHfXtYn6", "u-he TyrellN6 (instrument)"},
    {"xlnAxAD2", "Addictive Drums 2 (instrument)"},
    {"SFPDTMCH", "Safari Pedals TimeMachine"},
    {"TdrlTd96", "TDR Kotelnikov"},
    {"ToonEZmx", "Toontrack EZmix"},
    {"Vxng168a", "Voxengo Marvel GEQ"},
    {"bcat5455", "Blue Cat's Triple EQ 4 (Dual)"},
    {"bcat83t4", "Blue Cat's Gain 3 (Dual)"},
    {"bcatle75", "Blue Cat's FreqAnalyst 2"},
    {"bcatm726", "Blue Cat's Flanger 3"},
    {"bcatnylo", "Blue Cat's Free Amp"},
    {"bcatr049", "Blue Cat's Chorus 4"},
    {"iZtpZ7B0", "iZotope RX 7 De-plosive"},
    {"iZtpZ7H0", "iZotope RX 7 De-hum"},
    {"iZtpZ7N0", "iZotope RX 7 Spectral De-noise"},
    {"iZtpZ7P0", "iZotope RX 7 De-clip"},
    {"iZtpZ7S0", "iZotope RX 7 De-ess"},
    {"iZtpZ7U0", "iZotope RX 7 Mouth De-click"},
    {"iZtpZ7V0", "iZotope RX 7 De-reverb"},
    {"iZtpZn7O", "iZotope RX 7 Breath Control"},
    {"KlevBafr", "Klevgrand FreeAMP"},
    {"KlevPjss", "Klevgrand SyndtSphere (instrument)"},
    {"Aubn@s22", "Auburn Sounds Panagement 2"},
    {"FuBu1416", "Full Bucket MonoFury (instrument)"},
    {"FuBufy68", "Full Bucket Fury68 (instrument)"},
    {"ksWVATRK", "Waves AudioTrack (mono)"},
    {"ksWVVCMP.S", "Waves VComp, REAPER's stereo plug-in"},
    {"ksWVVEQ3.S", "Waves VEQ3, REAPER's stereo plug-in"},
    {"FCUSrd2E", "Focusrite Red 2 EQ"},
    {"FCUSrd3C", "Focusrite Red 3 Compressor"},
    {"JptrATun", "Antares Auto-Tune Pro"},
    {"AntrAdvn", "Antares AutoTune Advanced"},
    {"AntrSlce", "Antares Slice"},
};

}  // namespace sorvant
