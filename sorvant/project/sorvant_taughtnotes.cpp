// The report lines of a taught or predicted plug-in just written: what it became and from how
// many bytes, where a predicted identity and form came from, and the differences of the host
// that runs it (its delay beyond what Pro Tools makes up, the channels REAPER feeds it).
#include <algorithm>
#include <map>
#include <string_view>
#include <variant>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_predicted.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {

using common::cfmt;
using namespace reading;

namespace {

constexpr std::string_view ALAB_SIG = "ArtuAla2";
// The largest plug-in delay, in samples, that Pro Tools makes up.
constexpr long DELAY_MADE_UP = PT_DELAY_MAX;

std::string with_commas(long v) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return v < 0 ? "-" + digits : digits;
}

std::string source_words(const std::string& where) {
    return where == "live" ? "Pro Tools' own plug-in list on this computer"
                           : "the table of Pro Tools plug-in types quorvel carries";
}

std::size_t bytes_of(const addinsert::Values& vals, const std::string& key) {
    for (const auto& [k, v] : vals)
        if (k == key)
            if (const auto* b = std::get_if<common::Bytes>(&v)) return b->size();
    return 0;
}

std::string text_of(const addinsert::Values& vals, const std::string& key) {
    for (const auto& [k, v] : vals)
        if (k == key)
            if (const auto* b = std::get_if<common::Bytes>(&v)) return *b;
    return {};
}

std::string replaced(std::string s, std::string_view from, std::string_view to) {
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

}  // namespace

void Plan::note_taught(const Insert& q, const addinsert::Values& vals, const InsertPass& p, int width) {
    const char* where = p.where.c_str();
    const char* label = q.label.c_str();
    notes.push_back(cfmt("%s: plug-in %s is written as %s in Pro Tools%s, its settings REAPER's own saved state of it "
                         "(%zu bytes) in the form Pro Tools saves that plug-in in (%zu bytes)",
                         where, label, text_of(vals, "__shown").c_str(), flag_words(run->options, q.flags).c_str(), q.chunk.size(),
                         bytes_of(vals, "__state")));
    if (q.fewer_note && !q.fewer_note->empty()) {
        const auto kind = nt_kind(*q.fewer_note);
        skip(p.where, "plug-in " + q.label + ": " + *q.fewer_note, kind ? std::string_view(*kind) : "");
    }
    if (q.sig == ALAB_SIG)
        notes.push_back(cfmt("%s: plug-in %s: its performance controls (Master, Part 1 and Part 2 parameters, Macros 1 "
                             "to 4) are set as the preset in the project holds them; a Pro Tools copy of this sound can "
                             "hold other values for them, which REAPER's data does not carry",
                             where, label));
    if (q.pred_how && q.pred) {
        const auto& [type_name, read_from, formed] = *q.pred_how;
        const auto& [maker, product, how, vst3] = *q.pred;
        if (read_from == "guess") {
            notes.push_back(cfmt("%s: plug-in %s is PREDICTED and its Pro Tools identity GUESSED: no Pro Tools save of "
                                 "it was read and no list of Pro Tools plug-ins holds it. Written as %s%s (%s); its "
                                 "settings REAPER's own (%s). If the Pro Tools that opens the session has no plug-in of "
                                 "these codes, Pro Tools says so as it opens the session and keeps the insert inactive "
                                 "(the audio passes through it unchanged). Not yet opened in Pro Tools",
                                 where, label, maker.c_str(), product.c_str(), how.c_str(), formed.c_str()));
        } else if (q.pred_helix) {
            notes.push_back(cfmt("%s: plug-in %s is PREDICTED: no Pro Tools save of this rig was read. Its Pro Tools "
                                 "type (%s, named %s) read from %s; its settings REAPER's own (Helix's saved rig, "
                                 "version %s) in the form Pro Tools holds Helix Native in. One value Pro Tools keeps for "
                                 "Helix and REAPER does not (the control Helix names \"(unused)\") is set to 0.35, the "
                                 "value most Pro Tools saves of Helix hold. This form was opened in Pro Tools and "
                                 "measured against REAPER's render (run 611: each rig within 0.07 dB)",
                                 where, label, type_name.c_str(), how.c_str(), source_words(read_from).c_str(),
                                 formed.c_str()));
        } else {
            std::string closing;
            if (formed.find("in Line 6's frame") != std::string::npos)
                closing = "This form was opened in Pro Tools and measured against REAPER's render (run 613: Line 6's "
                          "plug-ins within 0.01 dB)";
            else closing = pred_opened(q).value_or("Not yet opened in Pro Tools");
            const std::string shown = q.clap ? replaced(formed, "VST2 chunk", "CLAP state") : formed;
            notes.push_back(cfmt("%s: plug-in %s is PREDICTED: no Pro Tools save of it was read. Its Pro Tools type "
                                 "(%s, named %s) read from %s; its settings REAPER's own (%s) in the form Pro Tools "
                                 "holds this maker's other plug-ins in. %s",
                                 where, label, type_name.c_str(), how.c_str(), source_words(read_from).c_str(),
                                 shown.c_str(), closing.c_str()));
        }
    }
    if (q.predicted) {
        const auto& [id, held, read_from] = *q.predicted;
        notes.push_back(cfmt("%s: plug-in %s is PREDICTED on this %s track: no Pro Tools save read holds it so (it "
                             "holds: %s); its Pro Tools type (%s) read from %s, its settings in the form Pro Tools holds "
                             "for the width that is known. Not yet opened in Pro Tools in this form",
                             where, label, width == 2 ? "stereo" : "mono", held.c_str(), id.c_str(),
                             read_from == "live" ? "Pro Tools' own plug-in list on this computer"
                                                 : "the table of Pro Tools plug-in types quorvel carries (this "
                                                   "computer's Pro Tools list does not hold it)"));
    }
}

void Plan::note_host(const Insert& q, const InsertPass& p, int width) {
    const char* label = q.label.c_str();
    const bool bypassed = q.flags.count("bypass") > 0;
    const std::string sig = q.sig.rfind("PRED:", 0) == 0 ? q.sig.substr(5) : q.sig;

    if (const auto it = run->tables.plugin_delay.find(q.sig);
        it != run->tables.plugin_delay.end() && !it->second.empty() && !bypassed) {
        std::vector<long> d(it->second.begin(), it->second.end());
        std::sort(d.begin(), d.end());
        const long lo = d.front(), hi = d.back();
        if (hi > DELAY_MADE_UP) {
            if (d.size() == 1) {
                const long late = hi - DELAY_MADE_UP;
                skip(p.where,
                     cfmt("plug-in %s: it delays the sound %ld samples (measured at 48 kHz); Pro Tools makes up %ld of a "
                          "plug-in's delay and REAPER all of it, so in Pro Tools this track plays %ld samples (%.2f s) "
                          "LATE against the others",
                          label, hi, DELAY_MADE_UP, late, static_cast<double>(late) / 48000.0),
                     DIFF);
            } else {
                std::vector<std::string> shown;
                for (const long v : d) shown.push_back(with_commas(v));
                skip(p.where,
                     cfmt("plug-in %s: it delays the sound by an amount that depends on its settings (%s samples "
                          "measured at 48 kHz); Pro Tools makes up %ld of a plug-in's delay and REAPER all of it, so in "
                          "Pro Tools this track plays LATE against the others (%ld to %ld samples, %.2f to %.2f s, at the "
                          "settings measured)",
                          label, common::join(shown, " and ").c_str(), DELAY_MADE_UP, lo - DELAY_MADE_UP,
                          hi - DELAY_MADE_UP, static_cast<double>(lo - DELAY_MADE_UP) / 48000.0,
                          static_cast<double>(hi - DELAY_MADE_UP) / 48000.0),
                     DIFF);
            }
        }
    }

    if (const auto it = run->tables.helix_input.find(sig);
        it != run->tables.helix_input.end() && !p.audio.empty() && width == 1 && !q.widens && !bypassed) {
        const HelixRow& h = it->second;
        if (h.combine == "avg" && q.pin2cut)
            skip(p.where,
                 cfmt("plug-in %s: REAPER feeds it track channel 1 only (its input pin 2 is connected to nothing) and %s "
                      "averages its two inputs, so in the project it plays 6.02 dB below the Pro Tools mono insert "
                      "written here (measured), and what follows it in the chain is driven that much harder here. Not "
                      "compensated",
                      label, h.product.c_str()),
                 DIFF);
        else if (h.combine == "sum" && !q.pin2cut)
            skip(p.where,
                 cfmt("plug-in %s: REAPER feeds it both track channels and %s sums its two inputs, so in the project it "
                      "is driven 6.02 dB harder than the Pro Tools mono insert written here (heard in REAPER, not "
                      "measured in dB). Not compensated",
                      label, h.product.c_str()),
                 DIFF);
    }

}

}  // namespace sorvant
