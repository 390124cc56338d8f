// The plug-in chain reader: a track's FXCHAIN block annotated (bypass, wet/dry mix, parameter
// envelopes), the "Bypassed plug-ins are" setting applied, and each plug-in, in chain order,
// either left out, kept in its place by an inactive placeholder, or read into an insert record
// of the track's insert plan; REAPER's volume and polarity utilities as Avid Trims.
#include <cmath>
#include <set>
#include <tuple>

#include "common/env.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/project/fabf.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_groups.hpp"
#include "sorvant/project/sorvant_predicted.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/project/sorvant_teach.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"
#include "sorvant/plugins/makers/helixnat.hpp"

namespace sorvant {

using common::cfmt;
using namespace reading;

namespace {

// A flag missing from the toggles yields a null pointer and counts as off, the same as one stored
// as false.
bool opt_on(const Options& options, const char* flag) {
    const bool* on = options.toggles.find(flag);
    return on && *on;
}

// The plug-in's label: its first header token, else its tag.
std::string label_of(const Node& x) { return x.args.empty() ? x.tag : x.args[0]; }

bool contains_any(const std::string& label, const std::vector<std::string_view>& names) {
    for (auto n : names)
        if (label.find(n) != std::string::npos) return true;
    return false;
}

// Takes a signature from the built-in set or from the comma-separated SORVANT_TAUGHT_TRY, which
// can add to the set but not take from it.
bool taught_admitted(const std::string& sig) {
    if (TAUGHT_ADMITTED.count(sig)) return true;
    const std::string tried = common::env_text("SORVANT_TAUGHT_TRY");
    // Compares whole items, so "AB" does not match an item "ABC", and blanks around an item count
    // as part of it. After a trailing comma the start equals the text's length, which compare
    // still accepts.
    for (std::size_t at = 0;;) {
        const std::size_t comma = tried.find(',', at);
        if (tried.compare(at, comma == std::string::npos ? std::string::npos : comma - at, sig) == 0) return true;
        if (comma == std::string::npos) return false;
        at = comma + 1;
    }
}

// The Trim readers' record as it opens: one insert of Avid's Trim, flags from the BYPASS fields.
Insert trim_record(const Node& x, const std::string& label) {
    Insert q;
    q.label = "JS: " + label;
    q.eqs = {addinsert::Values{}};
    q.plug = "TAUGHT";
    q.sig = std::string(TRIM_SIG);
    const FxInfo& a = info_of(x);
    // Field 0 of the BYPASS line is bypass and field 1 is offline, called "inactive" here. They
    // are independent, so a record can carry both.
    if (field_set(a.bypass, 0)) q.flags.insert("bypass");
    if (field_set(a.bypass, 1)) q.flags.insert("inactive");
    q.envs = a.envs;
    return q;
}

// A slider token as a number, or none where it reads as none.
std::optional<double> slider(const std::string& tok) {
    // any_num reports unreadable text by throwing; an empty value instead lets the callers word
    // the refusal and quote the token.
    try {
        return any_num(tok, "slider");
    } catch (const Refuse&) {
        return std::nullopt;
    }
}

const char* const TRIM_WET = "its wet/dry mix in REAPER is %s, which Avid Trim has no control for";

// Helix Native goes the predicted way, even where a teacher holds it.
bool helix_pred(Run& run, const Node& x) {
    if (!run.on("SORVANT_HELIXPRED")) return false;
    const auto sig = taught_sig(run, x);
    return sig && *sig == helixnat::SIG;
}

// Whether a VST's teacher leaves it to the predicted way: none, Helix Native, or a teacher not
// admitted of a maker whose list mirror takes it.
bool untaught_way(Run& run, const Node& x, const std::optional<std::string>& sig) {
    // The first test guards the dereferences in the last one. The maker is the signature's first
    // four characters.
    return !sig || helix_pred(run, x) || (!TAUGHT_ADMITTED.count(*sig) && list_mirror(sig->substr(0, 4)));
}

// The parameter count a CLAP's state holds: the little-endian word at byte 8.
std::optional<std::uint32_t> clap_count_of(const std::string& state) {
    // A four-byte word at byte 8 needs twelve bytes. A shorter state gives no count, which
    // read_chain turns into a refusal.
    if (state.size() < 12) return std::nullopt;
    return common::le32(state, 8);
}

// The k-th further Trim of a gain split over several: the first one's record with that part's
// gain, no notes and no envelopes of its own.
Insert trim_copy(const Insert& q, std::size_t k) {
    // Copying carries over the flags and the place after an instrument, so the whole row of Trims
    // is bypassed or inactive together. k must be below the size of split_parts; part 0 is already
    // in the first record.
    Insert c = q;
    c.notes.clear();
    c.eqs = {addinsert::Values{}};
    c.fits.clear();
    c.envnodes.clear();
    c.split = 1;
    c.trimcopy = true;
    c.trimgain = q.split_parts[k];
    return c;
}

}  // namespace

// "CONTAINER Container Drums" gives Drums, an empty second token falls back to Container, and a
// bare CONTAINER gives unnamed.
std::string container_name(const Node& c) {
    if (c.args.size() >= 2 && !c.args[1].empty()) return c.args[1];
    if (!c.args.empty()) return c.args[0];
    return "unnamed";
}

// ---- annotation and the bypass setting ----------------------------------------------------------

void Plan::fx_annotate(Node& chain) {
    // Walks the chain in file order with two pieces of state: open is the plug-in that later WET
    // lines and envelopes belong to, pending holds the BYPASS fields waiting for the next plug-in.
    // The raw pointer stays good because the node owns its FxInfo.
    FxInfo* open = nullptr;
    std::optional<std::vector<std::string>> pending;
    for (const SeqItem& e : chain.parts()) {
        if (e.line) {
            const LineTokens& l = *e.line;
            if (l.empty()) continue;
            // emplace replaces fields not yet used, so of two BYPASS lines before a plug-in the
            // later one counts.
            if (l[0] == "BYPASS") pending.emplace(l.begin() + 1, l.end());
            else if (l[0] == "WET" && open && l.size() >= 2) open->wet = l[1];
            continue;
        }
        Node& k = *e.kid;
        if (fx_tag(k.tag)) {
            // The fresh record drops whatever the node held, leftout included, so this has to run
            // before bypass_option.
            k.fxinfo = std::make_shared<FxInfo>();
            k.fxinfo->bypass = pending.value_or(std::vector<std::string>{});
            open = k.fxinfo.get();
            // Left in place, the fields would also mark a following plug-in that has no BYPASS
            // line of its own.
            pending.reset();
        } else if (k.tag == "CONTAINER") {
            // The BYPASS line before a container and the WET lines and envelopes after it are not
            // those of the neighbouring plug-ins, so both pieces of state are dropped.
            open = nullptr;
            pending.reset();
        } else if (k.tag == "PARMENV" && open) {
            open->envs += 1;
            open->envnodes.push_back(e.kid);
        }
    }
}

// Marks plug-ins to be left out, or turns bypassed ones inactive. Leaving out wins when both
// toggles are on; with neither, the BYPASS fields stay as they are.
void Plan::bypass_option(const std::vector<NodePtr>& plugins, bool chain_off) {
    const bool skip_bypassed = opt_on(run->options, "--skip-bypassed-fx");
    const bool offline_bypassed = opt_on(run->options, "--offline-bypassed-fx");
    for (const NodePtr& p : plugins) {
        if (!p->fxinfo) {
            if (!chain_off) continue;  // no fields: neither bypassed nor offline
            // read_chain later writes through fxinfo unchecked when the chain is off, so a missing
            // record is created here.
            p->fxinfo = std::make_shared<FxInfo>();
        }
        FxInfo& a = *p->fxinfo;
        // A copy, because a.bypass is overwritten below while the fields past the second are still
        // read from f.
        const std::vector<std::string> f = a.bypass;
        // A plug-in of a chain switched off is bypassed as REAPER plays it.
        const bool bypassed = chain_off || field_set(f, 0), offline = field_set(f, 1);
        if (skip_bypassed && (bypassed || offline)) {
            a.leftout = bypassed && offline ? "bypassed and offline" : bypassed ? "bypassed" : "offline";
        } else if (offline_bypassed && bypassed) {
            // Bypass off and offline on, with further fields kept: 1 0 0 becomes 0 1 0, and a lone
            // 1 becomes 0 1. A plug-in both bypassed and offline is counted too; one that is
            // merely offline is not touched.
            a.bypass = {"0", "1"};
            if (f.size() > 2) a.bypass.insert(a.bypass.end(), f.begin() + 2, f.end());
            nbyp_inactive += 1;
        }
    }
}

// ---- placeholders ---------------------------------------------------------------------------------

void Plan::fx_placeholder(TrackRec& tr, const std::string& where, const Node& x, const std::string& label,
                          bool after_inst) {
    if (!run->on("SORVANT_PLACEHOLDER")) return;
    Insert q;
    q.plug = "PLACE";
    // A JS effect's block names the effect alone: its kind is the block's, as REAPER shows it.
    q.label = x.tag == "JS" && !x.args.empty() && label.find(':') == std::string::npos ? "JS: " + label : label;
    q.after_inst = after_inst;
    q.is_inst = instrument_kind(label);
    // Passes on the number of envelopes without their blocks or any flags.
    q.envs = info_of(x).envs;
    q.eqs = {addinsert::Values{}};
    q.sig = place_sig(*run, x).value_or("");
    keep_block(q, x);
    // try_emplace opens the track's plan at its first record and leaves an existing one alone, so
    // records stay in chain order. A placeholder goes into this plan and not into tr.reaeq.
    reaeq.try_emplace(tr.n, where, std::vector<Insert>{}).first->second.second.push_back(std::move(q));
}

// ---- FabFilter Pro-Q 3: its own document handed over whole ---------------------------------------

Insert Plan::read_fabf(Node& x, const std::string& label, const std::optional<std::string>& chunk) {
    // chunk is the document already taken from a CLAP's state; without it the block's own lines
    // are unpacked.
    Insert q;
    q.plug = "Q3";
    q.label = label;
    fabf::DocParts parts;
    // Unpacking and parsing throw different Refuse types. Catching both makes a bad state refuse
    // this one plug-in through why.
    try {
        parts = fabf::parse_doc(chunk ? *chunk : reaeq2eq3::read_state(state_lines(x)));
    } catch (const reaeq2eq3::Refuse& r) {
        q.why = cfmt("its settings were not read (%s)", r.what());
        return q;
    } catch (const fabf::Refuse& r) {
        q.why = cfmt("its settings were not read (%s)", r.what());
        return q;
    }
    const FxInfo& a = info_of(x);
    if (field_set(a.bypass, 0)) q.flags.insert("bypass");
    if (field_set(a.bypass, 1)) q.flags.insert("inactive");
    // The assignment is the test: wet_why gives a reason or nothing. Envelopes are taken
    // afterwards, so a record refused here has its flags but no envelopes.
    if ((q.why = wet_why(a, "its wet/dry mix in REAPER is %s, which Pro Tools has no control for"))) return q;
    q.envs = a.envs;
    q.envnodes = a.envnodes;
    if (!parts.ffex)
        q.notes.push_back("its saved settings come from an older Pro-Q 3 and lack the last section a Pro Tools "
                          "session holds; an empty one is written");
    q.eqs = {addinsert::Values{{"__doc", fabf::build_doc(parts)}}};
    q.preset = common::utf8_lenient(parts.preset);
    return q;
}

// ---- REAPER's volume and polarity utilities as Avid Trim ---------------------------------------------

Insert Plan::read_jsvol(Node& x, const std::string& label) {
    // Flags and the envelope count are set before anything is refused, so a refused record still
    // carries them.
    Insert q = trim_record(x, label);
    const FxInfo& a = info_of(x);
    q.envnodes = a.envnodes;
    if ((q.why = wet_why(a, TRIM_WET))) return q;

    const Tokens toks = x.lines.empty() ? Tokens{} : x.lines[0]->copy();
    std::optional<double> s1 = toks.empty() ? std::nullopt : slider(toks[0]);
    // A ceiling that is absent or "-" reads as 0 and so gets the ceiling note below; one that is
    // not a number refuses the plug-in.
    std::optional<double> s2 = 0.0;
    if (toks.size() >= 2 && toks[1] != "-") s2 = slider(toks[1]);
    if (!s1 || !s2) {
        const auto upto = static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, toks.size()));
        const Tokens shown(toks.begin(), toks.begin() + upto);
        q.why = "its sliders were not read (" + joined(shown, " ") + ")";
        return q;
    }
    // Six slider units double the level, and doubling is 20*log10(2) = 6.0206 dB, so slider 7.2
    // means 7.2247 dB.
    const double law = 20.0 * std::log10(2.0) / 6.0;
    double gain = *s1 * law;
    std::optional<std::string> word = trim_gain_word(gain);
    if (!word) {
        // A gain with envelopes is not split, since the further Trims of a row carry none.
        if (q.envs == 0 && run->on("SORVANT_TRIMSPLIT")) {
            // Slider 18 is 18.06 dB and becomes 4.6, 4.5, 4.5 and 4.5. For 24 no split is found,
            // and the refusal below applies.
            if (auto parts = trim_split(gain); parts && !parts->empty()) {
                std::vector<std::string> shown;
                for (const auto& [g, w] : *parts) shown.push_back(cfmt("%+.1f", g));
                q.split = static_cast<int>(parts->size());
                q.notes.push_back(cfmt("its gain, %+.2f dB, beyond Avid Trim's measured %+.0f dB, is written as %d "
                                       "Avid Trims in a row (%s dB)",
                                       gain, gain > 0 ? TRIM_GAIN.back().first : TRIM_GAIN.front().first, q.split,
                                       joined(shown, ", ").c_str()));
                // Keeps the whole gain before gain is narrowed to the first part; read_chain files
                // the other parts from split_parts.
                q.trimwhole = gain;
                q.split_parts = *parts;
                gain = parts->front().first;
                word = parts->front().second;
            }
        }
        if (!word) {
            q.why = cfmt("its gain, %+.2f dB, is outside -12 to +6 dB, the range of Avid Trim's setting that was "
                         "measured",
                         gain);
            return q;
        }
    }
    q.trimgain = std::make_pair(gain, *word);
    // trim_gain_word accepts a gain slightly past an end: slider 6 is 6.02 dB, written as 6.00,
    // and the difference is noted. The tolerance keeps rounding error from causing a note.
    for (const double end : {TRIM_GAIN.front().first, TRIM_GAIN.back().first}) {
        const bool beyond = end < 0 ? gain < end : gain > end;
        if (beyond && std::fabs(gain - end) > 1e-9)
            q.notes.push_back(cfmt("its gain, %+.2f dB, is written as %+.2f dB, the end of Avid Trim's range (%.2f dB "
                                   "from the project's)",
                                   gain, end, std::fabs(gain - end)));
    }
    if (*s2 < 150)
        q.notes.push_back(cfmt("its ceiling (it clips samples above %+.2f dBFS) is not written: Avid Trim has none",
                               *s2 * law));
    return q;
}

Insert Plan::read_jspol(Node& x, const std::string& label) {
    Insert q = trim_record(x, label);
    if ((q.why = wet_why(info_of(x), TRIM_WET))) return q;
    const Tokens toks = x.lines.empty() ? Tokens{} : x.lines[0]->copy();
    const std::optional<double> s = toks.empty() ? std::nullopt : slider(toks[0]);
    // An infinity or not-a-number has no nearest whole number: it reads as no mode at all.
    if (!s || !std::isfinite(*s)) {
        // toks[0] may be read only when there is a token, hence the choice.
        q.why = "its slider was not read (" + (toks.empty() ? std::string() : toks[0]) + ")";
        return q;
    }
    const double mode = std::nearbyint(*s);  // halves to the even neighbour
    // -0.4 rounds to minus zero, which also equals 0 and is refused here.
    if (mode == 0) {
        q.why = "its mode is 0 (normal: it changes nothing)";
        return q;
    }
    if (mode != 1 && mode != 2 && mode != 3) {
        q.why = cfmt("its mode %.0f is not one of 0 to 3", mode);
        return q;
    }
    q.jspol = true;
    // Left, then right: mode 1 flips the left channel, 2 the right and 3 both.
    q.jspol_sides = std::make_pair(mode == 1 || mode == 3, mode == 2 || mode == 3);
    // Dereferenced unchecked, so 0 dB must stay within the gains trim_gain_word knows.
    q.trimgain = std::make_pair(0.0, *trim_gain_word(0.0));
    return q;
}

// ---- the chain walk ---------------------------------------------------------------------------------

void Plan::read_chain(TrackRec& tr, Node& chain, const std::vector<NodePtr>& plugins) {
    const std::string& where = tr.where;
    const int n = tr.n;

    // Containers are reported ahead of the walk, so their lines come before those of the plug-ins.
    // Only plug-ins directly inside are counted and named.
    for (const NodePtr& c : chain.kids) {
        if (c->tag != "CONTAINER") continue;
        std::vector<std::string> inner;
        for (const NodePtr& k : c->kids)
            if (fx_tag(k->tag)) inner.push_back(label_of(*k));
        skip(where, cfmt("an FX container (%s) holding %zu plug-in(s)%s: NOT written: a container, its routing and "
                         "the plug-ins in it are not read",
                         container_name(*c).c_str(), inner.size(),
                         inner.empty() ? "" : (" (" + joined(inner, ", ") + ")").c_str()));
    }

    fx_annotate(chain);

    const NodePtr* track = track_nodes.find(n);
    const auto fx = track ? values(**track, "FX") : std::nullopt;
    // A chain without plug-ins does not count as switched off, so it gets no note.
    const bool chain_off = fx && (*fx)[0] == "0" && !plugins.empty() && run->on("SORVANT_FXOFF");
    bypass_option(plugins, chain_off);
    const bool skip_bypassed = opt_on(run->options, "--skip-bypassed-fx");
    const bool offline_bypassed = !skip_bypassed && opt_on(run->options, "--offline-bypassed-fx");
    if (chain_off && !skip_bypassed) {
        if (!offline_bypassed)
            for (const NodePtr& p : plugins) {
                // bypass_option has made sure of a record here. Only the first field changes: none
                // becomes 1, 0 0 becomes 1 0, and 0 1 7 becomes 1 1 7.
                auto& f = p->fxinfo->bypass;
                if (f.empty()) f = {"1"};
                else f[0] = "1";
            }
        notes.push_back(cfmt("%s: its plug-in chain is switched OFF in the project (REAPER plays the track without "
                             "it): each of its %zu plug-in(s) is written %s",
                             where.c_str(), plugins.size(), offline_bypassed ? "INACTIVE" : "BYPASSED"));
    }

    // A record the track writes: in the track's own list and in its insert plan.
    auto file = [&](Insert q) {
        // The copy comes first because the second push moves q away.
        tr.reaeq.push_back(q);
        reaeq.try_emplace(n, where, std::vector<Insert>{}).first->second.second.push_back(std::move(q));
    };
    bool after_inst = false;
    for (const NodePtr& p : plugins) {
        Node& x = *p;
        const std::string label = label_of(x);
        const std::string& tag = x.tag;
        const FxInfo& a = info_of(x);
        const std::string kind = label.substr(0, label.find(':'));
        // after_inst is read when the call is made, so the record gets the state before its own
        // plug-in.
        auto read = [&](Insert q) {
            q.after_inst = after_inst;
            keep_block(q, x);
            file(std::move(q));
        };
        std::optional<std::string> sig;
        bool sig_asked = false;
        auto teacher = [&]() -> const std::optional<std::string>& {
            // sig_asked, not sig, tells whether the question was put, so an answer of none is
            // remembered too.
            if (!sig_asked) sig = taught_sig(*run, x), sig_asked = true;
            return sig;
        };

        // The order of the branches decides the route. A left-out plug-in is settled first and
        // gets no placeholder.
        if (a.leftout && !a.leftout->empty()) {
            skip(where, "plug-in " + label + ": NOT written: " + *a.leftout +
                            " in the project, and \"Bypassed plug-ins are\" is set to Left out");
        } else if (stock_off(run->options, x)) {
            skip(where, "plug-in " + label + ": NOT written as Avid's own: \"Replace REAPER's stock plug-ins with "
                                             "Avid's\" is off");
            fx_placeholder(tr, where, x, label, after_inst);
        } else if (tag == "VST" && label.find("ReaEQ (Cockos)") != std::string::npos) {
            read(read_reaeq(x, label));
        } else if (tag == "VST" && (label.find("ReaComp (Cockos)") != std::string::npos ||
                                    label.find("ReaGate (Cockos)") != std::string::npos)) {
            read(read_reacomp(x, label, label.find("ReaGate") != std::string::npos));
        } else if (tag == "VST" && teacher() && !contains_any(label, fabf::Q3_LABELS) && taught_admitted(*teacher())) {
            // Labels of Pro-Q 3 are kept out of this branch even with an admitted teacher, so
            // read_fabf gets them.
            Insert q = read_taught(x, label, *teacher());
            q.is_inst = kind == "VSTi" || kind == "VST3i";
            read(std::move(q));
        } else if (tag == "VST" && contains_any(label, fabf::Q3_LABELS)) {
            read(read_fabf(x, label));
        } else if (tag == "JS" && label == "IX/StereoPhaseInvert" && run->on("SORVANT_JSPOL")) {
            read(read_jspol(x, label));
        } else if (tag == "JS" && label == "utility/volume" && run->on("SORVANT_JSVOL")) {
            Insert q = read_jsvol(x, label);
            q.after_inst = after_inst;
            file(q);
            // Without a split split_parts is empty and the loop does not run; with four parts k
            // goes from 1 to 3.
            const auto parts = std::min(static_cast<std::size_t>(std::max(q.split, 1)), q.split_parts.size());
            for (std::size_t k = 1; k < parts; ++k) file(trim_copy(q, k));
        } else if (tag == "VST" && untaught_way(*run, x, teacher()) && run->on("SORVANT_PREDSTATE") &&
                   pred_ident(*run, x).maker) {
            const Identity id = pred_ident(*run, x);
            Insert q = read_taught(x, label, "PRED:" + *id.maker + id.product.value_or(""));
            q.pred = std::make_tuple(*id.maker, id.product.value_or(""), id.how, kind == "VST3" || kind == "VST3i");
            q.is_inst = kind == "VSTi" || kind == "VST3i";
            read(std::move(q));
        } else if (tag == "CLAP" && run->on("SORVANT_CLAP") && clap_taught(*run, x).sig) {
            const ClapTaught ct = clap_taught(*run, x);
            Insert q = *ct.sig == "FabFFQ3p" ? read_fabf(x, label, ct.state) : read_taught(x, label, *ct.sig, ct.state);
            q.notes.push_back(cfmt("its CLAP's settings are written as its %s's (the same values in both, measured)",
                                   ct.form == "doc" ? "VST2" : "VST3"));
            q.is_inst = false;
            const std::size_t colon = label.find(':');
            // Swaps the kind in front of the colon: "CLAP: Flow (M)" becomes "VST3: Flow (M)".
            q.param_label = "VST3:" + (colon == std::string::npos ? std::string() : label.substr(colon + 1));
            const std::string state = clap_state(x);
            q.clap_count = clap_count_of(state);
            // A reason already given by the reader is kept.
            if (!q.clap_count && !q.why)
                q.why = cfmt("its CLAP state is %zu bytes, too short to hold its parameter count", state.size());
            read(std::move(q));
        } else if (tag == "CLAP" && run->on("SORVANT_CLAP") && run->on("SORVANT_PREDSTATE") &&
                   clap_ident(*run, x).maker) {
            const Identity id = clap_ident(*run, x);
            Insert q = read_taught(x, label, "PRED:" + *id.maker + id.product.value_or(""), clap_state(x));
            q.pred = std::make_tuple(*id.maker, id.product.value_or(""), id.how, false);
            q.clap = true;
            q.is_inst = kind == "CLAPi";
            read(std::move(q));
        } else {
            // Adds why prediction found nothing. A CLAP's identity is asked for even with
            // SORVANT_CLAP off.
            std::string clause;
            if ((tag == "VST" || tag == "CLAP") && !teacher() && run->on("SORVANT_PREDSTATE"))
                clause = " (nor predicted: " + (tag == "CLAP" ? clap_ident(*run, x) : pred_ident(*run, x)).how + ")";
            skip(where, "plug-in " + label + ": NOT written: this tool does not know Pro Tools' form of it" + clause);
            fx_placeholder(tr, where, x, label, after_inst);
        }
        // Set after the plug-in is handled, so an instrument does not mark itself, and outside the
        // branches, so a left-out or unknown one still counts.
        if (instrument_kind(label)) after_inst = true;
    }
}

}  // namespace sorvant
