// The master fader step: REAPER's master level and volume envelope on a stereo master fader
// track, the session's last.
#include <cmath>

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/tracks/addmaster.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace sorvant {

// Clears the name first, so that after this step it is set only when a master level is planned and
// a track is made for it. check_master takes its expectation from the same two fields.
void Pipeline::master_fader() {
    plan->master_name.reset();
    if (!plan->master) return;
    const std::string name = master_track_name(*plan);
    plan->master_name = name;
    // The fader is a whole number, with halves rounded away from zero: -60.5 gives -61.
    // check_master rounds the same way, and the two must stay alike or a right session is refused.
    const int vol = static_cast<int>(std::lround(*plan->master));
    auto [out, info] = addmaster::add_master(raw, Bytes(name), 2, vol);
    raw = std::move(out);
    mlog.push_back("addmaster: master fader track " + common::repr_text(name) + ", fader " + stripvalues::fmt_vol(vol) +
                   ", the session's last track");
    for (const auto& l : info.changed) mlog.push_back("addmaster: " + l);
    // The lane goes into the bytes that already hold the new track, so this has to follow
    // add_master.
    if (plan->master_auto && !plan->master_auto->second.empty()) {
        auto [bytes, lines] = setauto::set_master_volume(raw, plan->master_auto->first, plan->master_auto->second);
        raw = std::move(bytes);
        for (const auto& l : lines) mlog.push_back("setauto: " + l);
    }
}

void Pipeline::check_master() const {
    // A kept exception comes out here before premidi_master is compared.
    if (premidi_fault) std::rethrow_exception(premidi_fault);
    const std::optional<addmaster::Master>& got = premidi_master;
    std::optional<addmaster::Master> asked;
    if (plan->master && plan->master_name)
        asked = addmaster::Master{Bytes(*plan->master_name), static_cast<int>(std::lround(*plan->master))};
    // Two empty optionals are equal, so a plan without a master passes only if none was read back.
    if (got == asked) return;
    const std::string read = got ? common::repr_text(common::utf8_lenient(got->name)) + " at " + stripvalues::fmt_vol(got->fader) : "none";
    const std::string want = asked ? common::repr_text(*plan->master_name) + " at " + stripvalues::fmt_vol(asked->fader) : "none";
    throw Refuse("the written session, read back, holds the master fader " + read + ", not " + want);
}

}  // namespace sorvant
