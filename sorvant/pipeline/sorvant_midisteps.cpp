// The MIDI steps of the session writer pipeline: the MIDI and instrument tracks with their strips,
// patches and lanes, the sends from instrument tracks, every MIDI clip in one call read back
// against the plan, and the instruments' MIDI outputs and routes.
#include <algorithm>
#include <map>
#include <tuple>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/files/workdirs.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/writers/midi/addmidiclip.hpp"
#include "sorvant/writers/routing/clearout.hpp"
#include "sorvant/writers/mix/setauto.hpp"
#include "sorvant/writers/midi/setmidiout.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

// Gives two lower-case digits for each byte, the high half first: 0x2f becomes "2f". Reading
// through unsigned char keeps both indexes within 0 to 15.
std::string hex(common::BytesView b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// The fields are handed over by position, so their order here must follow that of midichunk::Note.
std::vector<midichunk::Note> chunk_notes(const std::vector<MidiNote>& notes) {
    std::vector<midichunk::Note> out;
    out.reserve(notes.size());
    for (const auto& n : notes) out.push_back({n.start, n.pitch, n.length, n.vel, n.rel});
    return out;
}

std::vector<midichunk::Stream> chunk_streams(const std::vector<MidiStream>& streams) {
    std::vector<midichunk::Stream> out;
    for (const auto& s : streams) {
        midichunk::Stream c{s.kind, s.number, {}};
        for (const auto& [at, v] : s.points) c.events.push_back({at, v});
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<midichunk::Sysex> chunk_sysex(const std::vector<MidiSysex>& sysex) {
    std::vector<midichunk::Sysex> out;
    for (const auto& [at, data] : sysex) out.push_back({at, Bytes(data)});
    return out;
}

// One clip as the read-back compares it: track, name, start, length and what it shows.
using MidiRow = std::tuple<Bytes, Bytes, std::int64_t, std::int64_t, addmidiclip::Shown>;

}  // namespace

// Adds the tracks one at a time in plan order. Each writer takes the session's bytes and returns
// new ones, so raw must be replaced after every call or the next writer would lose the work of the
// one before.
void Pipeline::midi_tracks() {
    for (const MidiTrackRec& m : plan->midi_tracks) {
        workdirs::check_stop();
        const Bytes name(m.name);
        addmidi::Mix mix;
        // Only an instrument track takes volume and pans from the plan's mix here, and its mute
        // comes from another field than a MIDI track's. The patch is set for both kinds.
        if (m.inst) {
            if (m.mix) {
                mix.vol = m.mix->vol;
                mix.panl = m.mix->panl;
                mix.panr = m.mix->panr;
            }
            mix.mute = m.mute;
        } else {
            mix.mute = m.midimute;
        }
        mix.patch = m.patch;
        // A MIDI track with neither mute nor patch passes no mix at all instead of an empty one,
        // while an instrument track passes its mix either way.
        auto [fresh, info] = m.inst ? addmidi::add_inst(raw, name, 2, mix)
                                    : addmidi::add_midi(raw, name, 0, mix.empty() ? std::nullopt : std::optional(mix));
        raw = std::move(fresh);
        file_midi_level(*plan, m, info.level);
        // Tests whether a patch is present, not its value, so program 0 counts and is logged as
        // "patch 1 (program change 0". The shown number is one higher than the one stored.
        if (m.patch)
            mlog.push_back("addmidi: track " + repr_text(m.name) +
                           cfmt(": patch %d (program change %d, sent when play starts)", *m.patch + 1, *m.patch));
        mlog.push_back(cfmt("addmidi: %s track %d ", m.inst ? "instrument" : "MIDI", info.n + 1) + repr_text(m.name) +
                       " added (track id " + hex(info.tid) + ")");
        auto take = [&](setauto::Result got) {
            raw = std::move(got.first);
            for (const auto& l : got.second) mlog.push_back("setauto: " + l);
        };
        // A pan lane without content counts as none, so it causes no call of its own.
        const bool pans = m.pauto2 && !m.pauto2->empty();
        if (m.mauto) take(setauto::set_mute(raw, {setauto::LaneWant{name, m.mauto->first, m.mauto->second}}));
        // Volume and pan lanes of one track go into a single set_volume call. set_pan is used only
        // when there is no volume lane, so the pans are not written twice.
        if (m.vauto) {
            std::optional<std::map<Bytes, setauto::PanSpec>> with;
            if (pans) with = std::map<Bytes, setauto::PanSpec>{{name, *m.pauto2}};
            take(setauto::set_volume(raw, {setauto::LaneWant{name, m.vauto->first, m.vauto->second}}, with));
        } else if (pans) {
            take(setauto::set_pan(raw, {setauto::PanWant{name, *m.pauto2}}));
        }
    }
}

void Pipeline::inst_sends() {
    for (auto& a : plan->auxes)
        for (const SendEntry& s : a.sends) {
            if (!s.inst) continue;
            // The slot that write_send returns is how the calls below find this send again on its
            // track, so the send must be written before its lanes.
            const int slot = write_send(a, s, false);
            // The instrument track is tick-based: so are its send's lanes.
            if (!plan->run->on("SORVANT_INSTSENDTICKS")) continue;
            auto take = [&](setauto::Result got) {
                raw = std::move(got.first);
                for (const auto& l : got.second) mlog.push_back("setauto: " + l);
            };
            // The send is put into ticks before any breakpoints go in. A send with neither a
            // volume nor a mute lane gets this call alone.
            take(setauto::send_in_ticks(raw, Bytes(s.track), slot));
            if (s.vauto || s.mauto) take(setauto::set_send(raw, Bytes(s.track), slot, s.vauto, s.mauto, s.ticks));
        }
    // Names are gathered over all the MIDI and instrument tracks and cleared in one call after the
    // loop over the sends. With none marked, raw stays as it is.
    std::vector<Bytes> clear;
    for (const auto& m : plan->midi_tracks)
        if (m.clear) clear.emplace_back(m.name);
    if (clear.empty()) return;
    auto [fresh, log] = clearout::clear_outputs(raw, clear);
    raw = std::move(fresh);
    for (const auto& l : log) mlog.push_back("clearout: " + l);
}

void Pipeline::midi_clips() {
    Plan& p = *plan;
    for (const MidiTrackRec& m : p.midi_tracks) {
        // The entries point at the clips' own fields in the plan, so the clips must not move or go
        // before tell_colors returns.
        std::vector<OwnColor> cols;
        for (const auto& c : m.clips)
            if (c.color) cols.push_back({&c.where, &*c.color});
        if (!cols.empty()) tell_colors(p, m.where, cols, "MIDI item(s)");
    }
    // Both lists are filled in the same pass, tracks in plan order and clips within each. The
    // check at the end compares position by position, so the read-back must list the clips in this
    // order too.
    std::vector<addmidiclip::Want> wants;
    std::vector<MidiRow> asked;
    for (const MidiTrackRec& m : p.midi_tracks)
        for (const MidiClip& c : m.clips) {
            addmidiclip::Want w;
            w.track = Bytes(m.name);
            w.name = Bytes(c.name);
            w.start = c.start;
            w.length = c.length;
            w.notes = chunk_notes(c.notes);
            w.streams = chunk_streams(c.streams);
            w.sysex = chunk_sysex(c.sysex);
            w.off = c.offset;
            w.muted = c.mute;
            w.mnotes = chunk_notes(c.mnotes);
            // -2 is passed for a clip that has no color in the plan.
            w.color = c.color ? c.color->index : -2;
            // The expected row holds what the clip shows through its offset and length, not all
            // its source events, since the read-back is compared with that. It must be built
            // before the move below empties w.
            asked.emplace_back(w.track, w.name, w.start, w.length,
                               addmidiclip::visible(w.notes, w.streams, w.sysex, w.off, w.length));
            wants.push_back(std::move(w));
        }
    workdirs::check_stop();
    auto [fresh, log] = addmidiclip::add_clips(raw, wants);
    raw = std::move(fresh);
    for (const auto& l : log) mlog.push_back("addmidiclip: " + l);
    // Read back from the bytes just written, not from the writer's own account. An absent list of
    // notes, streams or sysex becomes an empty one, so that it equals a planned clip that shows
    // none.
    std::vector<MidiRow> got;
    for (const auto& c : addmidiclip::read(raw))
        got.emplace_back(c.track, c.name, c.start, c.length,
                         addmidiclip::Shown{c.notes.value_or(std::vector<midichunk::Note>{}),
                                            c.streams.value_or(std::vector<midichunk::Stream>{}),
                                            c.sysex.value_or(std::vector<midichunk::Sysex>{})});
    // Equal means the same number of clips, in the same order, with all five fields of each row
    // alike. A plan without clips passes only if the session holds none.
    if (got != asked)
        throw Refuse(cfmt("the written session, read back, holds other MIDI clips than the %zu asked for", asked.size()));
}

void Pipeline::midi_outputs() {
    if (!plan->run->on("SORVANT_MIDIOUT")) return;
    std::vector<std::pair<Bytes, std::string>> outs;
    // Only an instrument track with both texts present and not empty gets an output; a plain MIDI
    // track has no instrument and is passed over.
    for (const auto& m : plan->midi_tracks)
        if (m.inst && !m.inst->empty() && m.inst_shown && !m.inst_shown->empty()) outs.emplace_back(Bytes(m.name), *m.inst_shown);
    if (!outs.empty()) {
        auto [fresh, log] = setmidiout::set_outputs(raw, outs);
        raw = std::move(fresh);
        for (const auto& l : log) mlog.push_back("setmidiout: " + l);
    }
    // The routes are set on the bytes that already carry the outputs, and also when there were no
    // outputs to set.
    if (plan->midi_routes && !plan->midi_routes->empty()) {
        std::vector<std::pair<Bytes, Bytes>> routes;
        for (const auto& [from, to] : *plan->midi_routes) routes.emplace_back(Bytes(from), Bytes(to));
        auto [fresh, log] = setmidiout::set_routes(raw, routes);
        raw = std::move(fresh);
        for (const auto& l : log) mlog.push_back("setmidiout: " + l);
    }
}

}  // namespace sorvant
