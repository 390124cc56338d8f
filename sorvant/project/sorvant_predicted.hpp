#pragma once
// States of plug-ins no teacher holds: each maker's document-form recipe and list-and-document
// frame read off the teacher library, the makers whose plug-ins play Pro Tools' control list,
// and the sentence for predicted forms that were opened in Pro Tools.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/plugins/predstate.hpp"

namespace sorvant {

// The containers (and, for JUCE, the signatures) met among one maker's teachers.
struct ContainerSets {
    std::set<std::string> list, doc, ok, bad;        // container names
    std::set<std::string> jother, jok, jbad, jnotidx;  // JUCE teachers' signatures
    std::set<std::string> jhows;                     // under JUCE_KEY: containers JUCE's frame rebuilt
};
inline const std::string JUCE_KEY = "*JUCE*";

// The document-form table: strict and loose recipes by maker code, the reasons of makers with
// none, and the container sets by maker code (a maker no teacher has reads as empty sets).
struct PredRecipes {
    std::map<std::string, predstate::Recipe> strict;
    std::map<std::string, std::string> reasons;
    std::map<std::string, predstate::Recipe> loose;
    std::map<std::string, ContainerSets> sets;
    ContainerSets& of(const std::string& maker) { return sets[maker]; }
};
// Read off the run's teacher library on first use and kept in the run.
PredRecipes& pred_recipes(Run& run);

// The list-and-document recipes of makers whose teachers all follow one, the makers of every
// teacher, and the makers with a teacher of another form.
struct ListdocTable {
    std::map<std::string, predstate::ListdocRecipe> recipes;
    std::set<std::string> seen, held;
};
const ListdocTable& listdoc_recipes(Run& run);

// A maker whose plug-ins play the control list: the rule it mirrors the document by, and a note.
struct MirrorRule {
    std::string rule, note;
};
// The maker's rule while SORVANT_LISTMIRROR is "1"; else none.
std::optional<MirrorRule> list_mirror(const std::string& maker);

// The sentence for a predicted form opened in Pro Tools and measured, or none.
std::optional<std::string> pred_opened(const Insert& q);

// A maker's mono build of a stereo plug-in that Pro Tools lists as another product: its product
// code, its name and the stereo plug-in's own name.
struct MonoSibling {
    std::string product, name, own_name;
};
// The lookup the mono-build route asks in place of Pro Tools' plug-in list (Run::mono_sibling_lookup).
using MonoSiblingLookup = std::function<std::optional<MonoSibling>(const std::string&, const std::string&)>;

}  // namespace sorvant
