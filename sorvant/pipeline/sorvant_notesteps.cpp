#include "sorvant/pipeline/sorvant_notesteps.hpp"

#include "common/text.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/addmarkers.hpp"
#include "sorvant/writers/addnotes.hpp"

namespace sorvant::notesteps {

using common::cfmt;
using common::repr_text;

namespace {

bool holds_track(const Bytes& raw) { return addmarkers::track_count(*ptxtree::tree_of(raw)) > 0; }

Bytes write_notes(const Plan& plan, Bytes raw, Log& log) {
    std::vector<addnotes::Want> wants;
    wants.reserve(plan.notes_wants.size());
    for (const auto& [name, text] : plan.notes_wants) wants.emplace_back(name, text);
    auto got = addnotes::add_notes(raw, wants);
    for (const auto& l : got.log) log.push_back("addnotes: " + l);
    return std::move(got.bytes);
}

}  // namespace

Bytes notes_now(const Plan& plan, Bytes raw, Log& log, bool& waiting) {
    waiting = false;
    if (plan.notes_wants.empty()) return raw;
    if (!holds_track(raw)) {
        waiting = true;
        return raw;
    }
    return write_notes(plan, std::move(raw), log);
}

Bytes late_notes(Plan& plan, Bytes raw, Log& log, bool waiting) {
    if (!waiting || plan.notes_wants.empty()) return raw;
    if (!holds_track(raw)) {
        plan.drop_notes();
        return raw;
    }
    return write_notes(plan, std::move(raw), log);
}

void check_notes(const Plan& plan, const Bytes& raw) {
    if (plan.notes_wants.empty()) return;
    const auto got = addnotes::read_notes(raw);
    bool same = got.size() == plan.notes_wants.size();
    for (std::size_t i = 0; same && i < got.size(); ++i)
        same = got[i].name == plan.notes_wants[i].first && got[i].comment == plan.notes_wants[i].second;
    if (!same) {
        std::vector<std::string> names;
        for (const auto& n : got) names.push_back(repr_text(n.name));
        throw Refuse(cfmt("the written session, read back, holds %zu note location(s) [", got.size()) +
                     common::join(names, ", ") + cfmt("], not the %zu asked for", plan.notes_wants.size()));
    }
}

}  // namespace sorvant::notesteps
