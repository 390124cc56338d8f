// The balance split step and the master pan step: the balance-built tracks each send into a
// stereo bus whose halves two mono aux tracks play, and the master's pan is built from
// "Bus 23-24" and the aux tracks "Master L" and "Master R" where nothing stands against it.
#include "common/text.hpp"
#include "common/text_literals.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/project/sorvant_balance.hpp"
#include "sorvant/writers/mix/balsplit.hpp"
#include "sorvant/writers/routing/clearout.hpp"
#include "sorvant/writers/mix/masterpan.hpp"

namespace sorvant {

void Pipeline::balance_splits() {
    Plan& p = *plan;
    p.bal_names.clear();
    for (const auto& t : p.tracks) {
        if (!t.balsplit) continue;
        const BuildRec& b = *t.balsplit;
        balsplit::Options o;
        o.wide = b.wide;
        o.pans = b.pans.value_or(std::make_pair(-100, 100));
        if (b.panlanes) o.panlanes = {b.panlanes->first, b.panlanes->second};
        o.names = {aux_left(t.name), aux_right(t.name)};
        balsplit::Split got = balsplit::split(raw, Bytes(t.name), Bytes(b.bus), {b.L.first, b.L.second},
                                              {b.R.first, b.R.second}, o);
        raw = std::move(got.bytes);
        for (const auto& l : got.log) mlog.push_back("balsplit: " + l);
        if (t.sides_clear) {
            auto [out, log] = clearout::clear_outputs(raw, {got.names.first, got.names.second});
            raw = std::move(out);
            for (const auto& l : log) mlog.push_back("clearout: " + l);
        }
        p.bal_names[t.name] = got.names;
    }
}

void Pipeline::master_pan() {
    Plan& p = *plan;
    p.master_pan_built = false;
    if (!p.master_pan) return;
    // A second run of the steps, and the account of what is not written, tell its outcome once.
    for (std::size_t i = p.not_written.size(); i-- > 0;)
        if (p.not_written[i].first == "master" && p.not_written[i].second.starts_with(MASTER_PAN_NOT_BUILT)) p.take_back(i);
    std::erase_if(p.notes, [](const std::string& n) { return n.starts_with("master: its ") && n.find(" is BUILT, a Pro Tools master fader") != std::string::npos; });
    const MasterPan& mp = *p.master_pan;
    std::optional<std::string> why = master_pan_reason(p);
    if (!why) {
        try {
            auto [out, log] = masterpan::master_pan(raw, mp.kind, mp.a, mp.b);
            raw = std::move(out);
            for (const auto& l : log) mlog.push_back("masterpan: " + l);
        } catch (const Refuse& r) {
            // The session goes on without the built pan: the bytes stand as they were. The tool's
            // names are told as texts.
            why = common::text_literals(r.what());
        }
    }
    if (why) {
        p.skip("master", std::string(MASTER_PAN_NOT_BUILT) + *why);
        return;
    }
    p.master_pan_built = true;
    if (p.master_pan_skip) p.take_back(*p.master_pan_skip);
    p.notes.push_back(std::string("master: its ") + (mp.kind == "bal" ? "balance" : "dual pan") +
                      " is BUILT, a Pro Tools master fader having no pan: every track sends into \"Bus 23-24\" and has "
                      "no main output, and two mono aux tracks made last, \"Master L\" and \"Master R\", take the "
                      "bus's two halves and play each side of the mix where REAPER's master puts it (measured rule; "
                      "Pro Tools' bounce within 0.04 dB of REAPER's render)");
}

}  // namespace sorvant
