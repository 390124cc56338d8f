// The master's plug-ins as inserts of the master fader track. Pro Tools places a master
// fader's inserts after its fader, REAPER ahead of it: an EQ is written whatever the level, a
// Dyn3's threshold is moved by the level, and a plug-in written as itself only where the fader
// stays at 0 dB, which the master level as Avid Trims placed last makes possible.
#include "sorvant/project/sorvant_masterfx.hpp"
#include "sorvant/project/fabf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <variant>

#include "common/env.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant_groups.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/project/sorvant_taught.hpp"
#include "sorvant/project/sorvant_teach.hpp"
#include "sorvant/session/stripvalues.hpp"

namespace sorvant {

using common::cfmt;
using common::join;
using reading::number_at;

namespace {

// The subject under which this planner reports a plug-in through skip; the tests look their
// entries up by this same word.
const char* const WHERE = "master";
// Serves as the reason shown and as a marker: plan_master_fx compares a refusal against this text
// to tell a full track from other refusals, so reword it here and not at a place of use.
constexpr std::string_view W7 = "a Pro Tools track holds ten inserts";

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// A label counts as Pro-Q 3 when one of the known labels occurs anywhere in it, so a prefix such
// as "VST3: " does not matter.
bool q3_label(const std::string& label) {
    return std::any_of(fabf::Q3_LABELS.begin(), fabf::Q3_LABELS.end(), [&](std::string_view l) { return contains(label, l); });
}

// The further signatures SORVANT_TAUGHT_TRY names, comma-separated.
bool taught_try(const std::string& sig) {
    // An unset variable admits nothing further. The list is compared piece by piece and exactly:
    // "FabFFL2p,DigiTrim" admits DigiTrim, while a blank after the comma would become part of the
    // name and fail to match.
    const std::optional<std::string> v = common::env_value("SORVANT_TAUGHT_TRY");
    if (!v) return false;
    std::string_view rest(*v);
    while (true) {
        const std::size_t comma = rest.find(',');
        // With no comma left, comma is npos and substr gives the whole remainder, so the last name
        // is compared before the loop ends.
        if (rest.substr(0, comma) == sig) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

// Where the service is set its answer is final: an empty result means no signature, and the
// teacher lookup is not asked as well.
std::optional<std::string> sig_of(Run& run, const Node& x) {
    const MasterServices* s = run.master_services.get();
    return s && s->taught_sig ? s->taught_sig(x) : taught_sig(run, x);
}

// A signature that takes its plug-in the taught way.
std::optional<std::string> admitted_sig(Run& run, const Node& x) {
    auto sig = sig_of(run, x);
    if (sig && (TAUGHT_ADMITTED.count(*sig) || taught_try(*sig))) return sig;
    return std::nullopt;
}

// The first argument of the block names the plug-in; a block without arguments falls back to its
// tag, so args[0] is not read on an empty list.
std::string label_of(const Node& x) { return x.args.empty() ? x.tag : x.args[0]; }

// Whether the plug-in would be written as itself or as Pro-Q 3: one driven by its input level
// whose threshold cannot be moved.
bool drives(Run& run, const Node& x) {
    return x.tag == "VST" && (q3_label(label_of(x)) || admitted_sig(run, x));
}

// Gives an empty string both when the key is absent and when its value is not of the Bytes kind,
// so a caller cannot tell the two apart.
std::string text_at(const addinsert::Values& v, std::string_view key) {
    for (const auto& [k, val] : v)
        if (k == key)
            if (const auto* b = std::get_if<common::Bytes>(&val)) return *b;
    return {};
}

// Overwrites the first entry of that key where it stands, so the order of the values is kept; a
// key that is absent is added at the end.
void set_number(addinsert::Values& v, const std::string& key, double x) {
    for (auto& [k, val] : v)
        if (k == key) {
            val = x;
            return;
        }
    v.emplace_back(key, x);
}

std::string kind_text(const std::optional<std::string>& kind) { return kind.value_or(std::string()); }

}  // namespace

// Works in a fixed order: annotate the plug-ins, decide whether the master level becomes Trims,
// place the plug-ins in chain order, then append the Trims. The Trim decision has to come first
// because it sets the level the plug-ins are judged at (shift) and the number of slots they may
// take (limit). Chains are the blocks whose children are searched for plug-ins, and all_off says
// that the project switches them off as a whole.
void Plan::plan_master_fx(const std::vector<NodePtr>& chains, bool all_off) {
    master_ins.clear();
    const MasterServices* si = run->master_services.get();

    std::vector<NodePtr> plugins;
    for (const auto& chain : chains)
        for (const auto& k : chain->kids)
            if (std::find(FX_TAGS.begin(), FX_TAGS.end(), k->tag) != FX_TAGS.end()) plugins.push_back(k);
    // A service that annotates replaces both steps below, including the handling of a chain
    // switched off as a whole.
    if (si && si->annotate) {
        si->annotate(*this, chains, plugins);
    } else {
        // The bypass option comes after the annotation of the chains and before the loop below,
        // which reads the leftout text and the flags they lead to.
        for (const auto& chain : chains) fx_annotate(*chain);
        bypass_option(plugins, all_off);
    }

    // The master level is held in tenths of a dB: -60 gives a shift of -6.0 dB. Without a level
    // the shift is 0.
    double shift = master ? *master / 10.0 : 0.0;
    // For an automated level there is no single offset that would make up for it, and for a fader
    // all the way down there is none worth computing. Both rule out the Trim plan, a moved
    // threshold and plug-ins written as themselves.
    const bool moved = master_auto.has_value() || (master && *master != 0 && *master <= stripvalues::VOL_MIN);

    // The master level as Trims placed last, so that the plug-ins see the level REAPER gives them.
    std::optional<MasterTrim> mtrim;
    // One Trim is preferred, where the level has a gain word of its own. Otherwise the level may
    // be split into several that add up: -30.5 dB becomes -10.2, -10.2 and -10.1 dB.
    std::optional<TrimSplit> parts;
    if (auto w = trim_gain_word(shift)) parts = TrimSplit{{shift, *w}};
    else if (run->on("SORVANT_TRIMSPLIT")) parts = trim_split(shift);
    // Trims cost slots, so they are planned only if some plug-in depends on the level and cannot
    // be adjusted for it. ReaComp and ReaGate do not count, as their threshold can be moved, and
    // neither does ReaEQ. The tolerance of 1e-9 treats a level of practically 0 dB as none.
    if (!moved && std::fabs(shift) > 1e-9 && run->on("SORVANT_MASTERTRIM") && !master_pan && parts &&
        taught_library(*run).library.contains(std::string(TRIM_SIG)) &&
        std::any_of(plugins.begin(), plugins.end(), [this](const NodePtr& x) { return drives(*run, *x); })) {
        MasterTrim plan{shift, {}, {}};
        bool whole = true;
        for (const auto& part : *parts) {
            Insert rec;
            rec.sig = std::string(TRIM_SIG);
            rec.trimgain = part;
            rec.label = "the master fader";
            auto [vals, why] = taught_state(rec, 2);
            // The level has to be carried in full: if one part has no state the plan is dropped,
            // and shift keeps the fader's level for the checks below.
            if (!vals) {
                whole = false;
                break;
            }
            plan.values.push_back(std::move(*vals));
            plan.gains.push_back(part);
        }
        // From here on the fader counts as being at 0 dB, so thresholds stay as they are and
        // plug-ins may be written as themselves.
        if (whole) {
            mtrim = std::move(plan);
            shift = 0.0;
        }
    }
    // The slots of the Trims are reserved ahead of the plug-ins. With three Trims the plug-ins may
    // take seven of the ten, and the Trims still come last.
    const std::size_t limit = 10 - (mtrim ? mtrim->values.size() : 0);

    // The Trim plan is handed along so that a placeholder can leave the reserved slots free too.
    auto placeholder = [&](const Insert& rec) {
        if (si && si->placeholder) si->placeholder(*this, rec, mtrim);
        else master_placeholder(rec, mtrim);
    };
    auto place_rec = [&](const Node& x, const std::string& label) {
        Insert rec;
        // A JS effect's block names the effect alone: its kind is the block's.
        rec.label = x.tag == "JS" && !x.args.empty() && label.find(':') == std::string::npos ? "JS: " + label : label;
        // A plug-in without a known signature gets an empty one, which the placeholder has to cope
        // with.
        rec.sig = place_sig(*run, x).value_or(std::string());
        keep_block(rec, x);
        return rec;
    };

    for (const auto& xp : plugins) {
        Node& x = *xp;
        const std::string label = label_of(x);
        // A plug-in left out by the bypass setting is just reported: it takes no slot and no
        // placeholder.
        if (x.fxinfo && x.fxinfo->leftout && !x.fxinfo->leftout->empty()) {
            skip(WHERE, "plug-in " + label + " on the master: NOT written: " + *x.fxinfo->leftout +
                            " in the project, and \"Bypassed plug-ins are\" is set to Left out");
            continue;
        }
        // This check precedes the label tests, so with the replacement off a stock plug-in gets a
        // placeholder and its reader is not called.
        if (stock_off(run->options, x) && x.tag == "VST") {
            skip(WHERE, "plug-in " + label +
                            " on the master: NOT written as Avid's own: \"Replace REAPER's stock plug-ins with "
                            "Avid's\" is off");
            placeholder(place_rec(x, label));
            continue;
        }

        Insert rec;
        std::string kind;
        const bool vst = x.tag == "VST";
        const bool q3 = q3_label(label);
        if (vst && contains(label, "ReaEQ (Cockos)")) {
            rec = si && si->read_reaeq ? si->read_reaeq(*this, x, label) : read_reaeq(x, label);
            kind = "EQ3 7-Band";
        } else if (vst && (contains(label, "ReaComp (Cockos)") || contains(label, "ReaGate (Cockos)"))) {
            // The caller's test let in just the two labels, so whatever is not ReaGate is ReaComp
            // here.
            const bool gate = contains(label, "ReaGate");
            rec = si && si->read_reacomp ? si->read_reacomp(*this, x, label, gate) : read_reacomp(x, label, gate);
            kind = gate ? "Dyn3 Expander/Gate" : "Dyn3 Compressor/Limiter";
            // A reason given by the reader stands; the level is looked at only for a plug-in that
            // could be written so far.
            if (!rec.why) {
                if (moved) {
                    rec.why = cfmt("the master fader is automated or all the way down, and a Pro Tools master fader's "
                                   "inserts sit after its fader where REAPER's sit ahead of it: the %s would be driven "
                                   "at another level",
                                   gate ? "gate" : "compressor");
                } else if (std::fabs(shift) > 1e-9 && !rec.eqs.empty()) {
                    // After the fader the signal arrives changed by shift, so the threshold moves
                    // by the same amount and the reduction stays the same. A threshold of -20 dB
                    // under a fader at -6 dB becomes -26 dB. A state without the key counts as 0
                    // dB.
                    const double at = number_at(rec.eqs[0], "d_sldC").value_or(0.0) + shift;
                    // Both ends are allowed: -54 dB at a shift of -6 dB gives -60 and is written,
                    // -58 dB gives -64 and is refused. Clamping would alter the sound, so the
                    // plug-in is refused instead.
                    if (at >= -60.0 && at <= 0.0) {
                        set_number(rec.eqs[0], "d_sldC", at);
                        // Kept for the note further down, which names the distance from the
                        // project's threshold.
                        rec.shifted = shift;
                    } else {
                        rec.why = cfmt("the master fader is at %+.1f dB and a Pro Tools master fader's inserts sit "
                                       "after its fader: the threshold that would make up for it, %.1f dB, is outside "
                                       "Dyn3's -60 to 0 dB",
                                       shift, at);
                    }
                }
            }
        } else if (std::optional<std::string> sig;
                   vst && run->on("SORVANT_MASTERTAUGHT") && (q3 || (sig = admitted_sig(*run, x)))) {
            // For Pro-Q 3 the condition above stops before the signature is looked up, so sig is
            // empty there and may be read in the other branch only.
            if (q3) rec = si && si->read_fabf ? si->read_fabf(*this, x, label) : read_fabf(x, label);
            else rec = si && si->read_taught ? si->read_taught(*this, x, label, *sig) : read_taught(x, label, *sig);
            kind = q3 ? "FabFilter Pro-Q 3" : "the same plug-in in Pro Tools";
            if (!rec.why) {
                // The part before the colon names the plug-in format, as in "VST3i: Name". The
                // checks that follow are ordered, and the first that applies gives the reason: an
                // instrument on a panned master is refused as an instrument.
                const std::string maker = label.substr(0, label.find(':'));
                if (maker == "VSTi" || maker == "VST3i")
                    rec.why = "it is an instrument, and nothing reaches an instrument on the master";
                else if (moved || std::fabs(shift) > 1e-9)
                    rec.why = "the master fader is " +
                              (moved ? std::string("automated or all the way down") : cfmt("at %+.1f dB", shift)) +
                              ", and a Pro Tools master fader's inserts sit after its fader where REAPER's sit ahead "
                              "of it: the plug-in would be driven at another level";
                else if (master_pan)
                    rec.why = "the master is panned or its width changed, which REAPER applies after the master's "
                              "plug-ins; the two together on a Pro Tools master fader were not bounced";
                else if (rec.keyk.value_or(0) != 0 && !rec.anykey)
                    rec.why = "its side chain key is on, and a master fader's insert has no key written here";
            }
            // The state is built after the checks, for a plug-in that passed them. Pro-Q 3 already
            // carries its state from its reader. A failure here sets why and leads to the refusal
            // below.
            if (!q3 && !rec.why) {
                auto [vals, why] = taught_state(rec, 2);
                rec.why = why;
                rec.eqs.clear();
                if (vals) rec.eqs.push_back(std::move(*vals));
            }
        } else if (run->on("SORVANT_MASTERTAUGHT")) {
            // Named as on a track: its placeholder's note says what the session holds in its place.
            skip(WHERE, "plug-in " + label + " on the master: NOT written: this tool does not know Pro Tools' form of it");
            placeholder(place_rec(x, label));
            continue;
        } else {
            skip(WHERE, "plug-in " + label +
                            " on the master: NOT written: on the master this tool writes REAPER's ReaEQ, ReaComp and "
                            "ReaGate and plug-ins it knows Pro Tools' form of only (Pro Tools places a master fader's "
                            "inserts after its fader, REAPER ahead of it)");
            placeholder(place_rec(x, label));
            continue;
        }

        // A plug-in that was read well but has no effect is reported without a placeholder, as the
        // sound lacks nothing.
        if (!rec.why && rec.eqs.empty()) {
            skip(WHERE, "plug-in " + label + " on the master: nothing to write (no band of it that is on changes the sound)");
            for (const auto& n : rec.notes) skip(WHERE, "plug-in " + label + ", " + n, kind_text(nt_kind(n)));
            continue;
        }
        // A ReaEQ can need several EQ3 inserts. They are taken together or not at all: with eight
        // slots used of ten, one that needs three is refused, though a later plug-in needing fewer
        // may still fit.
        if (!rec.why && master_ins.size() + rec.eqs.size() > limit) rec.why = std::string(W7);
        if (rec.why) {
            skip(WHERE, "plug-in " + label + " on the master: NOT written as " + kind + ": " + *rec.why);
            keep_block(rec, x);
            // A placeholder needs a slot as well, so none is asked for when the refusal is that
            // the slots are used up.
            if (*rec.why != W7) placeholder(rec);
            continue;
        }
        // Under "Bypassed plug-ins are" set to Inactive the setting has made it inactive already.
        if (all_off && !rec.flags.count("bypass") && !toggle_on("--offline-bypassed-fx")) {
            // The flag is set before the inserts are made and the flag words are formed, so both
            // carry it. A plug-in already bypassed by itself does not come here and gets no extra
            // note.
            rec.flags.insert("bypass");
            notes.push_back("master: the project's master plug-ins are switched off as a whole (MASTER_FX 0): plug-in " +
                            label + " is written BYPASSED");
        }
        // An empty plug stands for ReaEQ's result, which the branches below tell apart by the same
        // test.
        const std::string plug = rec.plug.empty() ? std::string("EQ3") : rec.plug;
        for (const auto& e : rec.eqs) master_ins.push_back(PlannedInsert{plug, e, rec.flags});
        const std::string fw = flag_words(run->options, rec.flags);

        if (rec.plug == "TAUGHT" || rec.plug == "Q3") {
            // The taught state carries the name to show under "__shown"; the kind used in refusals
            // would read oddly here.
            const std::string shown = rec.plug == "TAUGHT" ? text_at(rec.eqs[0], "__shown") : kind;
            notes.push_back("master: plug-in " + label + " is written as " + shown + fw +
                            " on the master fader track, with its own saved settings (its fader stays at 0 dB, so the "
                            "insert, which Pro Tools places after the fader, is driven as in the project)");
        } else if (!rec.plug.empty()) {
            if (rec.shifted && *rec.shifted != 0.0)
                notes.push_back(cfmt("master: plug-in %s is written as Avid's %s%s on the master fader track. Pro Tools "
                                     "places a master fader's inserts after the fader, REAPER ahead of it: the threshold "
                                     "is written %+.1f dB from the project's (the master fader's level), at %.1f dB, so "
                                     "that it reduces as in the project",
                                     label.c_str(), kind.c_str(), fw.c_str(), *rec.shifted,
                                     number_at(rec.eqs[0], "d_sldC").value_or(0.0)));
            else
                notes.push_back("master: plug-in " + label + " is written as Avid's " + kind + fw +
                                " on the master fader track (its fader stays at 0 dB, so the insert, which Pro Tools "
                                "places after the fader, is driven as in the project)");
        } else {
            // The third field of a fit is the distance in dB. Its largest value goes into the
            // note, and bands beyond 0.5 dB are reported one by one as well: of 0.2 and 0.75 dB
            // just the second is.
            double worst = 0.0;
            for (const auto& f : rec.fits) worst = std::max(worst, std::get<2>(f));
            notes.push_back(cfmt("master: plug-in %s is written as %zu Avid EQ3 7-Band insert(s)%s, %zu band(s), on the "
                                 "master fader track (stereo). The furthest any band is from REAPER's curve, 20 Hz to "
                                 "20 kHz: %.2f dB",
                                 label.c_str(), rec.eqs.size(), fw.c_str(), rec.fits.size(), worst));
            for (const auto& f : rec.fits)
                if (std::get<2>(f) > 0.5)
                    skip(WHERE,
                         cfmt("plug-in %s, band %d: EQ3 plays it up to %.1f dB away from REAPER", label.c_str(),
                              std::get<0>(f), std::get<2>(f)),
                         DIFF);
        }
        for (const auto& n : rec.notes) skip(WHERE, "plug-in " + label + ", " + n, kind_text(nt_kind(n)));
        if (rec.fewer_note && !rec.fewer_note->empty())
            skip(WHERE, "plug-in " + label + ": " + *rec.fewer_note, kind_text(nt_kind(*rec.fewer_note)));
        if (rec.envs != 0)
            skip(WHERE, cfmt("plug-in %s: its %d parameter envelope(s) (automation of the plug-in)", label.c_str(),
                             rec.envs));
    }

    // Without any insert there is nothing for the level to follow, so the Trims are dropped and
    // the fader keeps its level.
    if (mtrim && !master_ins.empty()) {
        for (const auto& v : mtrim->values) master_ins.push_back(PlannedInsert{"TAUGHT", v, {}});
        const std::size_t n = mtrim->values.size();
        std::string what = "Avid's Trim";
        if (n > 1) {
            std::vector<std::string> gains;
            for (const auto& g : mtrim->gains) gains.push_back(cfmt("%+.1f", g.first));
            what = cfmt("%zu Avid Trims in a row (%s dB: beyond Trim's measured range, in tenths of a dB that add up)", n,
                        join(gains, ", ").c_str());
        }
        notes.push_back(cfmt("master: the master fader's level, %+.2f dB, is written as %s, the LAST insert%s of the "
                             "master fader track, with the fader at 0 dB: REAPER plays the master's plug-ins ahead of its "
                             "fader, and Pro Tools places a master fader's inserts after the fader, so they are driven as "
                             "in the project",
                             mtrim->shift, what.c_str(), n > 1 ? "s" : ""));
        // The Trims now carry the level; leaving it on the fader too would apply it twice.
        master = 0;
    }
    // The inserts need a master fader track to sit on, so a project without a master level gets
    // one at 0 dB. A level that is set stays.
    if (!master_ins.empty() && !master) master = 0;
}

}  // namespace sorvant
