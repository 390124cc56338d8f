// The taught plug-in reader: one plug-in whose Pro Tools state a teacher or a prediction builds
// from REAPER's, read into its insert record with REAPER's saved state, the rewrites that depend
// on REAPER's block (Pro-C 2's VST2 list as its VST3's container, a bank cut to its current
// program), its flags, the wet/dry test, whether input pin 2 is fed nothing, and its side-chain key.
#include "sorvant/project/sorvant_taughtfx.hpp"

#include <bit>
#include <stdexcept>

#include "common/text.hpp"
#include "sorvant/project/fabf.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_handmade.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/project/sorvant_teach.hpp"
#include "sorvant/plugins/reacomp2dyn3.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"
#include "sorvant/plugins/makers/ttcc.hpp"

namespace sorvant {

using common::cfmt;
using namespace reading;

namespace {

constexpr std::string_view C2_SIG = "FabFFC2p";
constexpr std::size_t C2_SIDECHAIN = 16;

// The first token of the block's first body line, where that line holds tokens.
std::optional<std::string> header_token(const Node& x) {
    if (x.lines.empty() || !x.lines[0] || x.lines[0]->empty()) return std::nullopt;
    return std::string((*x.lines[0])[0]);
}

const std::string_view* bank_opening(const std::string& sig) {
    for (const auto& [s, open] : FB_BANK)
        if (s == sig) return &open;
    return nullptr;
}

// A fault of the reading that names the plug-in's reason without ending the conversion.
struct NotRead : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bank cut to its current program, or the bank's reason.
std::optional<std::string> cut_bank(Insert& q, const Node& x, std::string_view opening) {
    const auto line = header_token(x);
    if (!line) throw NotRead("its bank's first line holds no pin header");
    const auto head = reaeq2eq3::lenient_b64(*line);
    if (!head || head->size() < 4) throw NotRead("its bank's pin header is not base64 of four bytes or more");
    const std::uint32_t current = common::le32(*head, head->size() - 4);
    std::vector<std::size_t> starts;
    for (std::size_t at = q.chunk.find(opening); at != std::string::npos; at = q.chunk.find(opening, at + opening.size()))
        starts.push_back(at);
    if (starts.size() != BANK_PROGRAMS || current >= BANK_PROGRAMS)
        return cfmt("its saved bank is not the 64 programs measured (%zu found, program %u current)", starts.size(),
                    current);
    starts.push_back(q.chunk.size());
    q.chunk = q.chunk.substr(starts[current], starts[current + 1] - starts[current]);
    q.notes.push_back(
        cfmt("its current program (%u of the bank of 64 REAPER saves) is written, as Pro Tools holds one", current));
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<float>> c2_values(common::BytesView state) {
    const std::size_t at = state.find("FabF");
    if (at == common::BytesView::npos || state.size() - at < 12) return std::nullopt;
    const std::uint64_t n = common::le32(state, at + 8);
    const std::uint64_t word = at + 12 + n;
    if (word + 8 > state.size() || common::le32(state, word) != 0) return std::nullopt;
    const std::uint64_t count = common::le32(state, word + 4);
    if (count <= 16 || count >= 200 || word + 8 + 4 * count > state.size()) return std::nullopt;
    std::vector<float> values;
    for (std::uint64_t i = 0; i < count; ++i) values.push_back(std::bit_cast<float>(common::le32(state, word + 8 + 4 * i)));
    return values;
}

Insert Plan::read_taught(Node& x, const std::string& label, const std::string& sig,
                         const std::optional<std::string>& chunk) {
    Insert q;
    q.label = label;
    q.plug = "TAUGHT";
    q.sig = sig;
    const FxInfo& a = info_of(x);
    const auto flag = [&] {
        if (field_set(a.bypass, 0)) q.flags.insert("bypass");
        if (field_set(a.bypass, 1)) q.flags.insert("inactive");
    };

    try {
        const std::vector<std::string> lines = state_lines(x);
        q.chunk = chunk ? *chunk : reaeq2eq3::read_state(lines);
        q.pin2cut = !chunk && pin2_cut(lines);
        if (q.chunk.empty()) {
            q.empty = true;
            flag();
            q.why = cfmt("the project holds NO settings for it (REAPER saved an empty state%s)",
                         q.flags.count("inactive") ? "; it is OFFLINE in REAPER, so it plays nothing there either" : "");
            return q;
        }
        // Pro-C 2 saved as a VST2: its plain value list becomes the container its VST3 keeps.
        if (fx_ident(x) == fabf::C2_VST2_IDENT) q.chunk = fabf::c2_vst2_as_fabf(q.chunk);
        if (sig == ttcc::SIG && q.chunk.compare(0, ttcc::PARAMS.size(), ttcc::PARAMS) == 0 &&
            run->on("SORVANT_XFMT")) {
            q.chunk = ttcc::from_vst2(q.chunk);
            q.notes.push_back("its VST2's settings are written as its VST3's (REAPER saves the two with the same 28 "
                              "values, measured)");
        }
        if (const auto* opening = bank_opening(sig);
            opening && q.chunk.compare(0, 4, "tffp") == 0 && run->on("SORVANT_FBBANK")) {
            if ((q.why = cut_bank(q, x, *opening))) return q;
        }
    } catch (const reaeq2eq3::Refuse& r) {
        q.why = cfmt("its settings were not read (%s)", r.what());
        return q;
    } catch (const fabf::Refuse& r) {
        q.why = cfmt("its settings were not read (%s)", r.what());
        return q;
    } catch (const NotRead& r) {
        q.why = cfmt("its settings were not read (%s)", r.what());
        return q;
    } catch (const std::invalid_argument& r) {
        // The Tube-Tech translator's refusal of a state that is not its 28 values.
        q.why = cfmt("its settings were not read (%s)", r.what());
        return q;
    }

    flag();
    if ((q.why = wet_why(a, "its wet/dry mix in REAPER is %s, which Pro Tools has no control for"))) return q;

    q.envs = a.envs;
    q.envnodes = a.envnodes;
    q.eqs = {addinsert::Values{}};

    const auto head = header_token(x);
    if (sig == C2_SIG && run->on("SORVANT_C2KEY")) {
        const auto values = c2_values(q.chunk);
        if (values && values->size() > C2_SIDECHAIN && (*values)[C2_SIDECHAIN] >= 0.5f && head) {
            q.keyk = 2;
            q.keypair = reacomp2dyn3::key_pair(*head);
        }
    } else if (x.tag == "VST" && head && run->on("SORVANT_ANYKEY")) {
        if (const auto pair = reacomp2dyn3::key_pair(*head)) {
            q.keyk = 2;
            q.keypair = pair;
            q.anykey = true;
        }
    }
    return q;
}

}  // namespace sorvant
