// The taught state of a plug-in insert: the teacher's type for the track's width, and Avid
// Trim's states (a one-sided flip on a mono track refused, the multi-mono Trim of a stereo
// track, the Trim from its teacher with its gain and polarity words set), a type predicted for a
// width the teacher does not hold, FabFilter's document and list forms, the converters by rule
// (OTT, Analog Lab, Vinyl, Tube-Tech, Lounge Lizard, BreakTweaker, Antares, Focusrite Red,
// Klevgrand, FabFilter's newer plug-ins), each tried on its teacher first, the container rule,
// and for any other plug-in the teacher's frame around REAPER's document.
#include "sorvant/project/sorvant_taught.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "common/digest.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_handmade.hpp"
#include "sorvant/project/sorvant_predicted.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/plugins/addtrim_mm_template.hpp"
#include "sorvant/plugins/makers/fabf.hpp"
#include "sorvant/plugins/makers/ffstate.hpp"
#include "sorvant/plugins/makers/alab.hpp"
#include "sorvant/plugins/makers/avox.hpp"
#include "sorvant/plugins/makers/focusrite.hpp"
#include "sorvant/plugins/makers/klevjuce.hpp"
#include "sorvant/plugins/predwidth.hpp"
#include "sorvant/plugins/revpredict.hpp"
#include "sorvant/plugins/makers/ttcc.hpp"
#include "sorvant/plugins/makers/vinyl.hpp"

namespace sorvant {

using common::Bytes;
using common::cfmt;
using common::join;

namespace {

using TeacherType = std::map<std::string, addinsert::Value>;

std::optional<std::int64_t> whole_field(const TeacherType& t, const std::string& key) {
    auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    if (const auto* v = std::get_if<std::int64_t>(&it->second)) return *v;
    return std::nullopt;
}

// A field of bytes, or none where it is absent or not bytes.
const Bytes* bytes_field(const TeacherType& t, const std::string& key) {
    auto it = t.find(key);
    return it == t.end() ? nullptr : std::get_if<Bytes>(&it->second);
}

addinsert::Value bytes_or_none(const Bytes* b) { return b ? addinsert::Value(*b) : addinsert::Value(); }

// The values the insert writer takes for a state built from the teacher type t.
addinsert::Values values_of(const Bytes& state, const TeacherType& t) {
    const Bytes* name = bytes_field(t, "name");
    return {{"__state", state},
            {"__type", bytes_or_none(bytes_field(t, "type"))},
            {"__file", bytes_or_none(bytes_field(t, "file"))},
            {"__shown", common::utf8_lenient(name ? *name : Bytes())}};
}

// The polarity word of one channel: flipped where the track's phase is inverted or that
// channel's flip of Channel Polarity Control is on.
const std::string& pol_word(bool flipped) { return flipped ? TRIM_POL_ON : TRIM_POL_OFF; }

using Result = std::pair<std::optional<addinsert::Values>, std::optional<std::string>>;

Result refused(std::string why) { return {std::nullopt, std::move(why)}; }

// The multi-mono Trim from the template: each channel's polarity word, and the gain word where
// the Trim carries a gain.
Result mm_trim(const Insert& q, const MmTrimTemplate& tmpl) {
    static const std::string START("\x02\x00\x00\x00\x48\x00\x00\x00", 8);
    static constexpr std::size_t BLOCK = 160;
    const Bytes& member = tmpl.slot;
    const std::size_t at = member.find(START);
    if (at == Bytes::npos || at + BLOCK > member.size() || common::count_of(member, "DigiTrimTR11") != 2)
        return refused("the multi-mono Trim template is not two Trim channels");
    Bytes block = member.substr(at, BLOCK);
    const std::pair<std::size_t, std::size_t> words[2] = {{64, 68}, {140, 144}};
    for (int ch = 0; ch < 2; ++ch) {
        const auto [gain_at, pol_at] = words[ch];
        if (block.compare(gain_at, 4, TRIM_0DB) != 0) return refused("the multi-mono Trim template's gain is not 0 dB");
        const bool side = ch == 0 ? q.jspol_sides.first : q.jspol_sides.second;
        block.replace(pol_at, 4, pol_word(q.polarity || (q.jspol && side)));
        if (q.trimgain) block.replace(gain_at, 4, q.trimgain->second);
    }
    Bytes slot = member.substr(0, at) + block + member.substr(at + BLOCK);
    return {addinsert::Values{{"__state", block},
                              {"__type", tmpl.type},
                              {"__file", addinsert::Value()},
                              {"__shown", Bytes("Trim")},
                              {"__slot", std::move(slot)}},
            std::nullopt};
}

// The Trim from its teacher's 84-byte state, with its gain and polarity words set.
Result teacher_trim(const Insert& q, const TeacherType& t) {
    const Bytes* st = bytes_field(t, "state");
    if (!st || st->size() != TRIM_STATE_LEN || st->compare(16, 8, TRIM_SIG) != 0)
        return refused("the Trim teacher is not the 84-byte state read from Pro Tools");
    Bytes state = *st;
    state.replace(TRIM_GAIN_AT, 4, q.trimgain ? q.trimgain->second : TRIM_0DB);
    const bool both = q.jspol && q.jspol_sides.first && q.jspol_sides.second;
    state.replace(TRIM_POL_AT, 4, pol_word(q.polarity || both));
    return {values_of(state, t), std::nullopt};
}

// The converters by rule, by teacher signature, each with its switch: the teacher's own REAPER
// state must give its Pro Tools state back before the project's is converted.
std::optional<Result> rule_route(const Options& options, const Insert& q, const TeacherType& t) {
    using Convert = std::function<Bytes(common::BytesView, common::BytesView)>;
    using Check = bool (*)(common::BytesView, common::BytesView);
    struct Row {
        bool takes;
        const char* sw;
        Convert convert;
        Check check;  // none: the converter gives the teacher's state back
    };
    const std::string& sig = q.sig;
    auto among = [&](const auto& sigs) { return std::find(sigs.begin(), sigs.end(), sig) != sigs.end(); };
    const Row rows[] = {
        {sig == OTT_SIG, "SORVANT_OTT", ott_state, nullptr},
        {sig == alab::SIG, "SORVANT_ALAB", alab::ala_full, alab::teacher_ok},
        {sig == vinyl::SIG, "SORVANT_VINYL", vinyl::vin_state, nullptr},
        {sig == ttcc::SIG, "SORVANT_TTCC", ttcc::tt_state, ttcc::teacher_ok},
        {sig == LL_SIG, "SORVANT_LL", ll_state, nullptr},
        {sig == BT_SIG, "SORVANT_BT", bt_state, nullptr},
        {avox::SIGS.contains(sig), "SORVANT_AVOX",
         [&sig](common::BytesView c, common::BytesView st) { return avox::avox_state(c, st, sig); }, nullptr},
        {ffstate::SIGS.contains(sig), "SORVANT_FFNEW",
         [&sig](common::BytesView c, common::BytesView st) { return ffstate::ff_state(c, st, sig); }, nullptr},
        {among(focusrite::SIGS), "SORVANT_FOCUSRITE", focusrite::fr_state, nullptr},
        {among(klevjuce::SIGS), "SORVANT_KLEVJUCE", klevjuce::kj_state, nullptr},
    };
    // A state of this plug-in that is not its head before its compressed document is not guessed at.
    if (q.sig == "iZtpIZVD" && (q.chunk.size() < 20 || q.chunk.compare(4, 4, "\x1c\xf8\x80\x00", 4) != 0))
        return refused("its saved state is not the form read (a head before its compressed document): not written");
    for (const Row& r : rows) {
        if (!r.takes || !options.switch_on(r.sw)) continue;
        const Bytes* state = bytes_field(t, "state");
        const Bytes* own = bytes_field(t, "chunk");
        try {
            const bool ok = state && own && (r.check ? r.check(*own, *state) : r.convert(*own, *state) == *state);
            if (!ok)
                return refused("its teacher does not rebuild itself: not written (a malformed state can hang Pro Tools)");
            return Result{values_of(r.convert(q.chunk, *state), t), std::nullopt};
        } catch (const std::invalid_argument& e) {
            return refused(cfmt("its saved state was not read (%s)", e.what()));
        }
    }
    return std::nullopt;
}

// FabFilter's document form: the teacher's frame around REAPER's document, read and written
// again; the teacher must give itself back first. None where the form does not apply.
std::optional<Result> fabf_doc_route(const Insert& q, const TeacherType& t) {
    const Bytes* state = bytes_field(t, "state");
    if (!q.sig.starts_with("FabF") || q.sig.size() < 8 || !q.chunk.starts_with("FFBS") || !state ||
        state->size() < 32 || state->compare(28, 4, "FFPs") != 0)
        return std::nullopt;
    const Bytes code = q.sig.substr(4, 4);
    const Bytes type_code = state->substr(24, 4);
    try {
        const auto rebuilt = [&](common::BytesView doc) {
            return fabf::pt_state(fabf::build_doc(fabf::parse_doc(doc, code), code), type_code, code);
        };
        // A teacher too short for its frame holds no document and cannot give itself back.
        if (state->size() < 68 || rebuilt(common::BytesView(*state).substr(64, state->size() - 68)) != *state)
            return refused("its teacher's document does not give the teacher back: not written");
        return Result{values_of(rebuilt(q.chunk), t), std::nullopt};
    } catch (const fabf::Refuse& e) {
        return refused(cfmt("its saved document was not read (%s)", e.what()));
    }
}

// FabFilter's list form: the teacher's control list filled with the values of REAPER's "FabF"
// container. None where the form does not apply.
std::optional<Result> fabf_list_route(const Options& options, Insert& q, const TeacherType& t, const Bytes& ids) {
    const Bytes* state = bytes_field(t, "state");
    const Bytes* own = bytes_field(t, "chunk");
    if (!state || !own || state->size() < 55 || state->compare(28, fabf::LIST_HEAD.size(), fabf::LIST_HEAD) != 0 ||
        state->find("juce") != Bytes::npos || own->find("FabF") == Bytes::npos || q.chunk.find("FabF") == Bytes::npos ||
        !q.sig.starts_with("FabF"))
        return std::nullopt;
    std::vector<double> values;
    std::size_t entries = 0;
    bool fewer = false;
    Bytes built;
    bool teacher_ok = false;
    try {
        values = fabf::fabf_floats(q.chunk);
        entries = fabf::list_count(*state);
        fewer = values.size() != entries && options.switch_on("SORVANT_FFFEWER");
        built = fabf::list_state(*state, values, fabf::fabf_preset(q.chunk), fewer);
        const Bytes again = fabf::list_state(*state, fabf::fabf_floats(*own));
        teacher_ok = again == *state;
        if (!teacher_ok) {
            std::size_t differ = 0;
            for (std::size_t i = 0; i < std::min(again.size(), state->size()); ++i) differ += again[i] != (*state)[i];
            teacher_ok = differ <= 1;
        }
    } catch (const fabf::Refuse& e) {
        return refused(cfmt("its values were not put into Pro Tools' list (%s)", e.what()));
    }
    if (fewer) {
        const std::size_t n = values.size();
        if (n < entries) {
            q.fewer_note = cfmt("its state holds %zu values, from an older build of the plug-in than Pro Tools' list of "
                                "%zu controls: the %zu newer control(s) at their defaults",
                                n, entries, entries - n);
        } else {
            std::vector<std::string> beyond;
            for (std::size_t i = entries; i < n; ++i) beyond.push_back(cfmt("%g", values[i]));
            q.fewer_note = cfmt("its state holds %zu values, from a newer build of the plug-in than the one whose Pro "
                                "Tools list of %zu controls this converter holds: the last %zu value(s) (%s) not written",
                                n, entries, n - entries, join(beyond, ", ").c_str());
        }
    }
    if (!teacher_ok) return refused("its teacher does not give itself back from its own values: not written");
    const bool fits = built.size() == state->size() && built.size() >= 28 && built.compare(16, 12, ids) == 0 &&
                      built.compare(built.size() - 4, 4, Bytes(4, '\0')) == 0;
    if (!fits) return refused("the list built for it is not the size and kind of the teacher's");
    return Result{values_of(built, t), std::nullopt};
}

// The general route: the teacher's frame around REAPER's document, checked at its head and its
// tail, and on the teacher rebuilding itself from its own REAPER state.
Result general_route(const Insert& q, const TeacherType& t, const Bytes& ids) {
    const Bytes* state = bytes_field(t, "state");
    const Bytes* own = bytes_field(t, "chunk");
    const std::string tail_why = "the state built for it does not end as every Pro Tools state read does, or its "
                                 "teacher does not rebuild itself: not written (a malformed state can hang Pro Tools)";
    // A teacher with no state of a Pro Tools head to measure is no teacher to build from.
    if (!state || !own || state->size() < 8) return refused(tail_why);
    const auto built = revpredict::build(q.chunk, *state, *own);
    if (!built)
        return refused("the saved state Pro Tools holds for it shares no document with REAPER's (it is stored another "
                       "way)");
    const std::int64_t gap = static_cast<std::int64_t>(state->size()) - common::le32(*state, 4);
    const Bytes& b = *built;
    if (b.size() < 28 || common::le32(b, 0) != 1 ||
        static_cast<std::int64_t>(common::le32(b, 4)) != static_cast<std::int64_t>(b.size()) - gap ||
        b.compare(16, 12, ids) != 0)
        return refused("the state built for it does not begin as a Pro Tools state of that plug-in does");
    const auto ends_zero = [](const Bytes& x) { return x.size() >= 4 && x.compare(x.size() - 4, 4, Bytes(4, '\0')) == 0; };
    if (!ends_zero(b) || !ends_zero(*state) || revpredict::build(*own, *state, *own) != *state) return refused(tail_why);
    return {values_of(b, t), std::nullopt};
}

}  // namespace

std::optional<MmTrimTemplate> mm_trim_template(const Run& run) {
    if (run.mm_given) return *run.mm_given;
    if (run.mm_none) return std::nullopt;
    // Unpacked and checked once a process: the build's own constant.
    static const MmTrimTemplate own = [] {
        MmTrimTemplate t{templatelib::unpack(addtrim_mm_template::SLOT), templatelib::unpack(addtrim_mm_template::TYPE)};
        if (common::sha256_hex(t.slot) != addtrim_mm_template::SLOT_SHA256 ||
            common::sha256_hex(t.type) != addtrim_mm_template::TYPE_SHA256)
            throw common::Fault("the multi-mono Trim template is damaged");
        return t;
    }();
    return own;
}

Result Plan::taught_state(Insert& q, int width, std::optional<int> out) {
    if (q.pred) return pred_state(q, width, out);
    const bool trim = q.sig == TRIM_SIG;
    const bool one_side = q.jspol && !(q.jspol_sides.first && q.jspol_sides.second);
    const char* side = q.jspol_sides.first ? "left" : "right";
    // A flip of one side has no channel of its own on a mono track.
    if (one_side && width == 1)
        return refused(cfmt("it flips only the %s channel, and the track is mono in Pro Tools (one channel)", side));
    // A stereo Trim with a polarity or gain of its own is the multi-mono Trim; so is one that
    // flips one side only, which the stereo Trim cannot carry.
    if (trim && width == 2 && (!out || *out == 2) && (q.polarity || q.trimgain || one_side) &&
        run->on("SORVANT_TRIMMM")) {
        if (auto tmpl = mm_trim_template(*run)) return mm_trim(q, *tmpl);
        // Without the template the stereo Trim from the teacher carries the gain and a flip of
        // both sides.
        if (one_side)
            return refused(cfmt("it flips only the %s channel, and the multi-mono Trim that flips one channel of a "
                                "stereo track is not in this build of the converter",
                                side));
    }
    const Library& lib = taught_library(*run).library;
    const Teacher* d = lib.find(q.sig);
    if (trim && !d) return refused("no Avid Trim is in the plug-in library this converter was given");
    if (!d) return refused("no teacher of " + q.sig + " is in the plug-in library this converter was given");

    // The teacher's type of this width: the smallest key among those of these channel counts.
    const std::int64_t n_out = out ? *out : width;
    const TeacherType* t = nullptr;
    const Bytes* key_of_t = nullptr;
    std::optional<TeacherType> predicted_type;  // the type predicted for this width, where none is held
    std::vector<std::string> held;
    bool held_at_width = false;
    for (const auto& [key, type] : d->types) {
        const auto in = whole_field(type, "in"), o = whole_field(type, "out");
        held.push_back(cfmt("%lld in %lld out", static_cast<long long>(in.value_or(0)),
                            static_cast<long long>(o.value_or(0))));
        if (in == width) held_at_width = true;
        if (!t && in == width && o == n_out) t = &type, key_of_t = &key;
    }
    if (!t) {
        std::string why = cfmt("no Pro Tools save read holds %s on a %s track (it holds: %s)", d->product.c_str(),
                               width == 2 ? "stereo" : "mono", join(held, ", ").c_str());
        if (!run->on("SORVANT_PREDWIDTH") || (!out && held_at_width)) return refused(why);
        predwidth::Types known(d->types.begin(), d->types.end());
        auto [pt, pwhy] = predwidth::predict(known, width, static_cast<int>(n_out), run->plugin_list);
        if (!pt) return refused(why + "; not predicted either: " + pwhy);
        predicted_type = std::move(pt->type);
        t = &*predicted_type;
        const std::string& src = pt->predicted->source;
        q.predicted = std::tuple{pt->predicted->id, join(held, ", "), src.empty() ? std::string("live") : src};
    }
    // A predicted type's codes stand in its state.
    const Bytes* st = bytes_field(*t, "state");
    const Bytes ids = key_of_t ? key_of_t->substr(0, 12) : st && st->size() >= 28 ? st->substr(16, 12) : Bytes();
    if (auto r = fabf_doc_route(q, *t)) return std::move(*r);
    if (auto r = fabf_list_route(run->options, q, *t, ids)) return std::move(*r);
    if (trim) return teacher_trim(q, *t);
    if (auto r = rule_route(run->options, q, *t)) return std::move(*r);
    if (auto state = container_state(q, *t)) return {values_of(*state, *t), std::nullopt};
    return general_route(q, *t, ids);
}

}  // namespace sorvant
