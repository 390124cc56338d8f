// REAPER's stock EQ and dynamics read into insert records: ReaEQ as EQ3 7-Band inserts (with
// the EQ3 1-Band it may be written as instead), ReaComp as Dyn3 Compressor/Limiter and ReaGate
// as Dyn3 Expander/Gate, each with its flags, envelopes and detector input.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/plugins/reacomp2dyn3.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"

namespace sorvant {

using namespace reading;

namespace {

// A stock plug-in's controls as an insert's values: whole numbers and doubles by name.
addinsert::Values values_of(const plugstate::Entries& entries) {
    addinsert::Values v;
    for (const auto& [name, x] : entries)
        std::visit(
            [&](auto n) {
                if constexpr (std::is_same_v<decltype(n), double>) v.emplace_back(name, n);
                else v.emplace_back(name, static_cast<std::int64_t>(n));
            },
            x);
    return v;
}

// One ReaEQ plan as (control sets, notes, fits); an EQ3 1-Band's set carries "__plug" "EQ1".
OneBand eq_plan(const reaeq2eq3::Plan& p) {
    OneBand out;
    for (const auto& c : p.eqs) {
        addinsert::Values v;
        if (!c.plug.empty()) v.emplace_back("__plug", common::Bytes(c.plug));
        for (auto& e : values_of(c.entries)) v.push_back(std::move(e));
        out.eqs.push_back(std::move(v));
    }
    out.notes = p.notes;
    for (const auto& f : p.fits) out.fits.emplace_back(f.n, f.kind, f.worst, f.moved);
    return out;
}

// Steps of the reader frame after the state is read: the flags, the wet/dry test and the
// envelopes. False where the mix stops the reading (the record then holds its why).
bool annotated(Insert& q, const Node& x, const char* wet_sentence) {
    const FxInfo& a = info_of(x);
    if (field_set(a.bypass, 0)) q.flags.insert("bypass");
    if (field_set(a.bypass, 1)) q.flags.insert("inactive");
    if ((q.why = wet_why(a, wet_sentence))) return false;
    q.envs = a.envs;
    q.envnodes = a.envnodes;
    return true;
}

// The reason of a state that is not read, with the refusal's own sentence.
std::string not_read_why(const std::exception& e) { return std::string("its settings were not read (") + e.what() + ")"; }

// A detector input choice saved as the choice number over 1084, as that whole number.
int choice_of(double raw) {
    return static_cast<int>(std::clamp(std::nearbyint(raw * 1084), -2147483648.0, 2147483647.0));
}

}  // namespace

Insert Plan::read_reaeq(Node& x, const std::string& label) {
    Insert q;
    q.label = label;
    reaeq2eq3::Bands bands;
    try {
        bands = reaeq2eq3::parse_reaeq(reaeq2eq3::read_state(state_lines(x)));
    } catch (const reaeq2eq3::Refuse& r) {
        q.why = not_read_why(r);
        return q;
    }
    if (!annotated(q, x, "its wet/dry mix is %s, and EQ3 has none")) return q;
    const double fs = static_cast<double>(rate);
    const bool of_eq3 = x.args.size() > 3 && reaeq2eq3::stands_for_eq3(x.args[3]);
    try {
        OneBand seven = eq_plan(reaeq2eq3::plan(bands.bands, bands.gain_db, fs, false, of_eq3, &run->eq3_refits));
        OneBand one = eq_plan(reaeq2eq3::plan(bands.bands, bands.gain_db, fs, true, of_eq3, &run->eq3_refits));
        q.eqs = std::move(seven.eqs);
        q.notes = std::move(seven.notes);
        q.fits = std::move(seven.fits);
        const auto* plug = one.eqs.size() == 1 && !one.eqs[0].empty() && one.eqs[0][0].first == "__plug"
                               ? std::get_if<common::Bytes>(&one.eqs[0][0].second)
                               : nullptr;
        if (plug && *plug == "EQ1") q.one = std::move(one);
    } catch (const reaeq2eq3::Refuse& r) {
        // A band the model cannot play stops this one plug-in, never the conversion.
        q = Insert{.label = label, .why = not_read_why(r)};
    }
    return q;
}

Insert Plan::read_reacomp(Node& x, const std::string& label, bool gate) {
    Insert q;
    q.plug = gate ? "GATE" : "COMP";
    q.label = label;
    reacomp2dyn3::Raw raw;
    try {
        raw = reacomp2dyn3::parse(reaeq2eq3::read_state(state_lines(x)));
    } catch (const reaeq2eq3::Refuse& r) {
        q.why = not_read_why(r);
        return q;
    }
    if (!annotated(q, x, "its wet/dry mix is %s, and Dyn3 has none")) return q;
    reacomp2dyn3::Dyn3 d = gate ? reacomp2dyn3::plan_gate(raw) : reacomp2dyn3::plan(raw);
    q.notes = std::move(d.notes);
    q.eqs = {values_of(d.controls)};
    q.keyk = choice_of(raw[gate ? 7 : 8]);
    if (q.keyk == 2 && !x.lines.empty() && x.lines[0] && !x.lines[0]->empty())
        q.keypair = reacomp2dyn3::key_pair(x.lines[0]->front());
    return q;
}

}  // namespace sorvant
