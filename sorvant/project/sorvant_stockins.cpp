// The insert planner's branches of Avid's stock plug-ins: REAPER's ReaGate and ReaComp as a
// Dyn3 insert on the one track that plays them, REAPER's ReaEQ as EQ3 inserts on every track
// that stands for its REAPER track, each with the lines that say how it is written.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant_inserts.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/project/sorvant_stockins.hpp"

namespace sorvant::inserts {

using common::cfmt;
using common::repr_text;
using reading::number_at;

namespace {

// The words that name a band's kind in the band notes.
const std::map<std::string, const char*> KINDS = {{"bell", "bell"},       {"lshelf", "low shelf"}, {"hshelf", "high shelf"},
                                                  {"hp", "high pass"},    {"lp", "low pass"},      {"hp6", "high pass"},
                                                  {"lp6", "low pass"},    {"notch", "notch"}};

// Takes the first pointer that is set, audio before instrument before aux. The aux pointer is
// followed with no test, so a target has to carry at least one of the three.
std::string name_of(const Plan::InsertTarget& t) {
    return t.audio ? t.audio->name : t.inst ? t.inst->name : t.aux->name;
}

// Each of the plug-in's own notes, filed under the kind its words give it.
void file_notes(Plan& plan, const std::string& where, const Insert& q) {
    for (const auto& note : q.notes) {
        // A note whose words give no kind is filed with an empty one. In the tests "its auto
        // release: NOT written" gets no kind, while "Dyn3's detector reads the peak" gets DIFF.
        const auto kind = nt_kind(note);
        plan.skip(where, cfmt("plug-in %s, %s", q.label.c_str(), note.c_str()), kind ? std::string_view(*kind) : "");
    }
}

// The values come in by copy, so the control set kept in the entry stays free of the added key.
// Without chain2 they go back unchanged.
addinsert::Values chain2_of(addinsert::Values v, bool chain2) {
    if (chain2) v.emplace_back("__chain2", true);
    return v;
}

}  // namespace

// Settles first whether the entry can be written, then appends the insert and files the lines that
// depend on it: the note with the settings, the plug-in's own notes, the key record and the
// envelopes.
void plan_dyn3(Plan& plan, Plan::InsertPass& p, Insert& q) {
    const bool gate = q.plug == "GATE";
    const char* what = gate ? "gate" : "compressor";
    // The sentence for a track of several targets is built here because it names the gate or
    // compressor. A gate or compressor reacts to level, so one on each part would not act as one
    // on the sum.
    std::optional<std::string> reason = shared_reason(
        p, q, cfmt("the track is written as %zu tracks, and a %s on each is not a %s on their sum", p.targets.size(), what, what));
    // A reader gives a Dyn3 it can write exactly one control set.
    if (!reason && q.eqs.size() != 1) reason = "its settings were not read";
    if (reason) {
        plan.skip(p.where, cfmt(gate ? "plug-in %s: NOT written as Dyn3 Expander/Gate: %s"
                                     : "plug-in %s: NOT written as Dyn3 Compressor/Limiter: %s",
                                q.label.c_str(), reason->c_str()));
        // A state not read leaves the plug-in in its place, inactive.
        if (has_why(q) && q.why->starts_with(NOT_READ))
            if (auto ins = plan.placeholder(q, p.where, p)) p.want.push_back(std::move(*ins));
        // A refused entry gives its single line and nothing more: its own notes, its key and its
        // envelopes go unnamed, also when a placeholder was put in its place.
        return;
    }
    // Index 0 exists here because any other count of control sets than one became a reason above.
    const addinsert::Values& c = q.eqs[0];
    p.want.push_back(PlannedInsert{q.plug, plan.with_bypass(chain2_of(c, p.chain2), p.byp, p.where, q), q.flags});
    // The place is kept as an index, which stays right when p.want grows and moves its elements.
    // With one insert already in the list, this one gets slot 1.
    const std::size_t slot = p.want.size() - 1;
    plan.fx_on_add(p.n, q);

    // A key that yields no number is reported as 0.0.
    const auto at = [&](const char* key) { return number_at(c, key).value_or(0.0); };
    const std::string flags = flag_words(plan.run->options, q.flags);
    // The two plug-ins use the same keys for different things: d_sldG is the range of a gate but
    // the knee of a compressor, and d_sldD is a hold time in seconds for the one and a gain in dB
    // for the other. Times are held in seconds and shown in milliseconds, so 0.0051 reads 5.10 ms.
    if (gate)
        plan.notes.push_back(cfmt("%s: plug-in %s is written as Avid's Dyn3 Expander/Gate%s: threshold %.1f dB, range %.1f "
                                  "dB, 100:1, attack %.2f ms, hold %.0f ms, release %.0f ms. Dyn3's attack and release "
                                  "cross the whole range, REAPER's are time constants: the times are REAPER's turned by "
                                  "the measured relation between them",
                                  p.where.c_str(), q.label.c_str(), flags.c_str(), at("d_sldC"), at("d_sldG"),
                                  1000 * at("d_sld1"), 1000 * at("d_sldD"), 1000 * at("d_sld3")));
    else
        plan.notes.push_back(cfmt("%s: plug-in %s is written as Avid's Dyn3 Compressor/Limiter%s: threshold %.1f dB, ratio "
                                  "%.2f:1, attack %.2f ms, release %.0f ms, knee %.1f dB, gain %.1f dB. The two "
                                  "compressors' detectors differ; the values are REAPER's turned by the measured relation "
                                  "between them (the levels then agree within about 1 dB; the first milliseconds of an "
                                  "attack differ more)",
                                  p.where.c_str(), q.label.c_str(), flags.c_str(), at("d_sldC"), at("d_sld2"),
                                  1000 * at("d_sld1"), 1000 * at("d_sld3"), at("d_sldG"), at("d_sldD")));
    file_notes(plan, p.where, q);

    // The key note's line is filed above, so that the key record finds it.
    std::vector<std::string> targets;
    for (const auto& t : p.targets) targets.push_back(name_of(t));
    // The reference goes to p.out, the list the pass stores, and not to p.want. The slot therefore
    // holds only if the inserts keep their order when p.want is stored there.
    plan.note_keyed(p.n, p.where, q, InsertRef{p.out, slot}, targets);

    // A gate's envelopes are named as the compressor's are.
    if (q.envs > 0)
        plan.skip(p.where, cfmt("plug-in %s: its %d parameter envelope(s) (automation of the %s)", q.label.c_str(), q.envs,
                                what));
}

// An EQ may go on several targets where a Dyn3 may not: it is linear, so equal EQs on the parts
// add up to the EQ on their sum. Up to the point where inserts are appended, neither p.want nor q
// is changed.
void plan_eq3(Plan& plan, Plan::InsertPass& p, Insert& q) {
    const char* not_as = "plug-in %s: NOT written as EQ3 7-Band: %s";
    std::optional<std::string> reason;
    // The first reason that applies is the one reported. Being ahead of the instrument counts only
    // when there is no audio or aux track, since on those the EQ still has sound to work on.
    if (has_why(q)) reason = *q.why;
    else if (p.targets.empty()) reason = NOT_MADE + " (no sound reaches the EQ)";
    else if (p.audio.empty() && p.aux.empty() && !q.after_inst) reason = AHEAD_OF_INST;
    else if (q.eqs.empty()) {
        // This is no refusal, so the plug-in's notes are filed as well; they can tell which bands
        // are switched off.
        plan.skip(p.where, cfmt("plug-in %s: nothing to write (no band of it that is on changes the sound)", q.label.c_str()));
        file_notes(plan, p.where, q);
        return;
    } else if (p.want.size() + q.eqs.size() > INSERT_BUDGET) {
        // The EQ3s of one plug-in go in together or not at all: with eight inserts used, two more
        // fit, but three would make eleven and none is written.
        reason = TEN_INSERTS;
    }
    if (reason) {
        plan.skip(p.where, cfmt(not_as, q.label.c_str(), reason->c_str()));
        return;
    }

    // all_of also holds for an empty audio list, but a pass without targets was turned away above.
    // A stereo, instrument or aux track, or chain2, keeps the entry on the 7-Band.
    const bool mono_only = std::all_of(p.audio.begin(), p.audio.end(), [](const TrackRec* t) { return t->width == 1; }) &&
                           p.inst.empty() && p.aux.empty() && !p.chain2;
    if (q.one && mono_only) {
        // The 1-Band's own sets, notes and fits replace those of the 7-Band plan, so the counts
        // and deviations reported below describe what is really written.
        OneBand one = std::move(*q.one);
        q.one.reset();
        q.eqs = std::move(one.eqs);
        q.notes = std::move(one.notes);
        q.fits = std::move(one.fits);
        q.one_used = true;
        // Works on a copy, so "__plug" stays in q.eqs and is dropped only from the values of the
        // insert, which gets its plug-in name as a separate field.
        addinsert::Values v = q.eqs.at(0);
        std::erase_if(v, [](const auto& e) { return e.first == "__plug"; });
        p.want.push_back(PlannedInsert{"EQ1", plan.with_bypass(v, p.byp, p.where, q), q.flags});
    } else {
        // Every EQ3 of the plug-in carries its Bypass lane; the note is said once.
        bool again = false;
        for (const auto& c : q.eqs) {
            p.want.push_back(PlannedInsert{"EQ3", plan.with_bypass(chain2_of(c, p.chain2), p.byp, p.where, q, again), q.flags});
            again = true;
        }
    }
    // Called once for the plug-in, however many EQ3s it became.
    plan.fx_on_add(p.n, q);

    // Starting at zero means a negative deviation cannot become the worst: fits of 0.2, 0.3 and
    // -0.1 give 0.3, and no fits give 0.00 dB.
    double worst = 0.0;
    int moved = 0;
    for (const auto& [band, kind, w, m] : q.fits) {
        worst = std::max(worst, w);
        moved += m ? 1 : 0;
    }
    std::vector<std::string> on;
    for (const TrackRec* t : p.audio) on.push_back((t->width == 2 ? "stereo " : "mono ") + repr_text(t->name));
    for (const MidiTrackRec* t : p.inst) on.push_back("instrument track " + repr_text(t->name) + " (stereo)");
    for (const AuxRec* t : p.aux) on.push_back("aux track " + repr_text(t->name) + " (stereo)");
    const std::string several =
        p.targets.size() > 1
            ? cfmt(" (the track is written as %zu tracks; the same EQ on each is the EQ on their sum)", p.targets.size())
            : "";
    plan.notes.push_back(cfmt("%s: plug-in %s is written as %zu Avid EQ3 %s insert(s)%s, %zu band(s)%s, on %s%s. EQ3's "
                              "bands follow the analog curve and REAPER's the digital one: %d band(s) were moved to follow "
                              "REAPER's curve; the furthest any band is from it, 20 Hz to 20 kHz: %.2f dB",
                              p.where.c_str(), q.label.c_str(), q.eqs.size(), q.one_used ? "1-Band" : "7-Band",
                              flag_words(plan.run->options, q.flags).c_str(), q.fits.size(),
                              q.eqs.size() > 1 ? " (more than seven bands, or bands one EQ3 has no room for at their "
                                                 "frequencies: the rest go on the next EQ3)"
                                               : "",
                              common::join(on, ", ").c_str(), several.c_str(), moved, worst));

    // The limit itself is still accepted: 0.5 gives no line, while 0.51 does and is printed as 0.5
    // dB.
    for (const auto& [band, kind, w, m] : q.fits)
        if (w > 0.5) {
            // A kind missing from the table is shown by its raw word.
            const auto words = KINDS.find(kind);
            plan.skip(p.where,
                      cfmt("plug-in %s, band %d: EQ3 plays it up to %.1f dB away from REAPER (a %s past what EQ3's band "
                           "can be set to, or of a shape it only comes near)",
                           q.label.c_str(), band, w, words != KINDS.end() ? words->second : kind.c_str()),
                      DIFF);
        }
    file_notes(plan, p.where, q);
    if (q.envs > 0)
        plan.skip(p.where, cfmt("plug-in %s: its %d parameter envelope(s) (automation of the EQ)", q.label.c_str(), q.envs));
}

}  // namespace sorvant::inserts
