/*
 * Writes the plan's project notes into the session's bytes and later compares what the session
 * holds with the plan. The writing step changes the plan when it has to drop the notes, and the
 * check reads that same list, so dropped notes are not missed afterwards. Writing must therefore
 * come before checking, with the same plan.
 */
#include "sorvant/pipeline/sorvant_notesteps.hpp"

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/timeline/addmarkers.hpp"
#include "sorvant/writers/timeline/addnotes.hpp"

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

Bytes notes(Plan& plan, Bytes raw, Log& log) {
    if (plan.notes_wants.empty()) return raw;
    // Asked only when there are notes, so a plan without any never has the session parsed here.
    if (!holds_track(raw)) {
        plan.drop_notes();
        return raw;
    }
    return write_notes(plan, std::move(raw), log);
}

void check_notes(const Plan& plan, const Bytes& raw) { check_notes(plan, addnotes::read_notes(raw)); }

void check_notes(const Plan& plan, const std::vector<addnotes::Note>& got) {
    std::vector<std::pair<std::string, std::string>> read;
    for (const auto& n : got) read.emplace_back(common::utf8_lenient(n.name), n.comment);
    // Names, texts and order must all match; a session without notes matches an empty list.
    if (read == plan.notes_wants) return;
    std::vector<std::string> parts;
    // The message quotes two notes at most.
    for (std::size_t i = 0; i < read.size() && i < 2; ++i)
        parts.push_back("(" + repr_text(read[i].first) + ", " + repr_text(read[i].second) + ")");
    throw Refuse("the written session, read back, holds notes [" + common::join(parts, ", ") +
                 cfmt("], not the %zu part(s) asked for", plan.notes_wants.size()));
}

}  // namespace sorvant::notesteps
