// The passes of the planners that the project and track readers call in their order, in
// the least form they have until their planners are built: each changes nothing, and the
// item reader leaves every item out with a line that says so.
#include "common/text.hpp"
#include "sorvant/sorvant.hpp"

namespace sorvant {

void Plan::plan_master_fx(const std::vector<NodePtr>&, bool) {}

std::optional<std::tuple<int, std::vector<std::pair<std::int64_t, int>>, int>> Plan::sample_env(double, const Points&,
                                                                                                  bool) {
    return std::nullopt;
}

void Plan::read_chain(TrackRec&, Node&, const std::vector<NodePtr>&) {}

void Plan::read_item(TrackRec& tr, Node& it) {
    auto pos = it.first("POSITION");
    auto nm = it.first("NAME");
    std::string name = nm && !nm->empty() ? (*nm)[0] : std::string();
    throw Omit(tr.where + ", item " + common::repr_text(name) + " at " + (pos && !pos->empty() ? (*pos)[0] : "0") +
               " s: NOT written: this build of the converter does not read items yet");
}

void Plan::take_lanes(TrackRec&, TakePending&, bool, bool, bool) {}
void Plan::read_mix(TrackRec&) {}
void Plan::cut_overlaps(TrackRec&) {}
void Plan::plan_fades(TrackRec&) {}
void Plan::name_items(TrackRec&) {}
void Plan::plan_alts(TrackRec&, std::set<std::string>&) {}
bool Plan::plan_midi(TrackRec&) { return false; }
void Plan::split_receives(TrackRec&, const std::vector<Recv>&, const std::vector<LineRef>&, const std::string&) {}
void Plan::plan_key_auxes() {}
void Plan::plan_sends() {}
void Plan::plan_balance() {}
void Plan::plan_inserts() {}
void Plan::note_prepolarity() {}
void Plan::note_prefx() {}
void Plan::plan_plugout_check() {}
void Plan::plan_keys() {}
void Plan::name_bare_receives() {}
void Plan::note_midiout() {}
void Plan::plan_midi_routes() {}
void Plan::plan_groups() {}
void Plan::plan_strip_limits() {}

}  // namespace sorvant
