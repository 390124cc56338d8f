// A plug-in block's REAPER identity, the teacher library indexed by it, the signatures that
// take a block the taught way, and the Pro Tools identities of blocks no teacher holds.
#include "sorvant/project/sorvant_teach.hpp"

#include <filesystem>
#include <regex>
#include <set>
#include <variant>

#include "sorvant/project/fabf.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/writers/teachlib.hpp"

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
                for (auto& [name, v] : fields) {
                    addinsert::Value w;
                    if (const auto* i = std::get_if<std::int64_t>(&v)) w = *i;
                    else if (const auto* x = std::get_if<teachlib::Text>(&v)) w = x->s;
                    else if (const auto* b = std::get_if<common::Bytes>(&v)) w = *b;
                    type[name] = std::move(w);
                }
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

namespace {
std::string teachers_fault;
}

const Teachers& teachers() {
    static const Teachers lib = load_teachers(TEACHERS_FILE, &teachers_fault);
    return lib;
}

std::optional<std::string> teachers_unusable() {
    (void)teachers();
    if (teachers_fault.empty()) return std::nullopt;
    return teachers_fault;
}

std::optional<std::string> taught_sig(const Node& x) { return taught_sig(x, teachers()); }

std::optional<std::string> taught_sig(const Node& x, const Teachers& t) {
    const std::optional<std::string> ident = fx_ident(x);
    if (ident) {
        if (auto it = t.by_ident.find(*ident); it != t.by_ident.end()) return it->second;
        if (*ident == fabf::C2_VST2_IDENT && t.library.contains("FabFFC2p") && switch_on("SORVANT_C2VST2"))
            return std::string("FabFFC2p");
    }
    // The VST2 rules: the unique id is the digits ahead of "<".
    const std::string id = ident.value_or("");
    std::size_t digits = 0;
    while (digits < id.size() && id[digits] >= '0' && id[digits] <= '9') ++digits;
    if (digits == 0 || digits >= id.size() || id[digits] != '<') return std::nullopt;
    const std::string uid = id.substr(0, digits + 1);
    if (switch_on("SORVANT_VST2UID")) {
        std::set<std::string> sigs;
        for (const auto& [other, sig] : t.by_ident)
            if (reading::starts_with(other, uid)) sigs.insert(sig);
        if (sigs.size() == 1) return *sigs.begin();
    }
    if (switch_on("SORVANT_XFMT") && digits <= 18) {
        auto it = XFMT_VST2.find(std::stoll(id.substr(0, digits)));
        if (it != XFMT_VST2.end() && t.library.contains(it->second)) return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> place_sig(const Node& x) {
    auto sig = taught_sig(x);
    if (!sig) return std::nullopt;
    return sig->substr(0, 8);
}

// The plug-in list reader and the CLAP identities are not part of this build: no block has a
// Pro Tools identity beyond its teacher.
Identity pred_ident(const Node&) {
    return {std::nullopt, std::nullopt, "this build does not look plug-ins up in Pro Tools' plug-in list yet"};
}

Identity clap_ident(const Node&) {
    return {std::nullopt, std::nullopt, "this build does not find CLAP plug-ins' Pro Tools identities yet"};
}

ClapTaught clap_taught(const Node&) {
    return {std::nullopt, std::string(), "this build does not write CLAP plug-ins through their teachers yet"};
}

std::string clap_state(const Node&) { return std::string(); }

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
