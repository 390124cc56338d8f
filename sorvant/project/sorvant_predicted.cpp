// Predicted states of plug-ins no teacher holds, from Pro Tools' plug-in list and the frame the
// teacher library shows for the maker's other plug-ins; the container rule of a taught plug-in;
// and a stereo plug-in on a mono track written as its maker's mono build.
#include "sorvant/project/sorvant_predicted.hpp"

#include <algorithm>
#include <regex>

#include "common/env.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/project/sorvant_teach.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/plugins/makers/helixnat.hpp"
#include "sorvant/plugins/identity/predident.hpp"
#include "sorvant/plugins/predwidth.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"

namespace sorvant {

using common::Bytes;
using common::cfmt;
using predwidth::bytes_field;

namespace {

// Pro Tools' plug-in list's mono build of the plug-in.
std::optional<MonoSibling> listed_sibling(ptcache::PluginList& list, const std::string& m, const std::string& p) {
    // The answer has the shape that Run::mono_sibling_lookup gives, so monosib_state can take
    // either one. A build listed without a first name leaves own_name empty.
    auto sib = predident::mono_sibling(m, p, list);
    if (!sib) return std::nullopt;
    return MonoSibling{sib->product, sib->name, sib->first_name.value_or("")};
}

// The four zero bytes that close a stored state. Recipes are read from and built as states without
// them, so they are cut off before comparing and put back when a state is handed on.
const Bytes ZERO4(4, '\0');

// The size test comes first because size() - 4 would wrap around for a shorter text.
bool ends_zero4(const Bytes& b) { return b.size() >= 4 && b.compare(b.size() - 4, 4, ZERO4) == 0; }

// A field of bytes, empty where absent.
Bytes bytes_or_empty(const predwidth::Fields& t, const std::string& key) {
    const Bytes* b = bytes_field(t, key);
    return b ? *b : Bytes();
}

// 55 is where the second comparison ends (32 + 23), so both marks lie wholly inside the state. It
// works with or without the four closing zeros.
bool list_form(const Bytes& st) {
    return st.size() >= 55 && st.compare(28, 4, "elck") == 0 && st.compare(32, 23, predstate::LIST_NAME) == 0;
}

// The set's order gives the same sentence on every run, whatever order the teachers were met in.
std::string sorted_join(const std::set<std::string>& s) {
    return common::join(std::vector<std::string>(s.begin(), s.end()), ", ");
}

// Matched whole against the container name predstate::lift reports, so a change of wording there
// would close the dplug route in pred_state.
const std::vector<std::string> DPLUG_CONTAINERS = {"VST2 chunk", "VST3 component of dplug's form"};

bool among(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Plug-ins whose predicted state is written no more although it could be built.
const std::map<std::string, std::string> PRED_HELD_BACK = {
    {"TOGUncut",
     "Pro Tools plays TAL-NoiseMaker louder than REAPER from the same state: its taught conversion +16 dB (run "
     "287), its CLAP's, whose state equals its VST3's to the byte, +3.8 dB with bands up to 15 dB apart (run 323)"},
};

// Keyed by maker code. The rule goes to predstate::juce_list_values, and the note is quoted in the
// refusal when that call gives no values.
const std::map<std::string, MirrorRule> LIST_MIRROR = {
    {"TOGU",
     {"program",
      "TAL-NoiseMaker: its list is its current program's values in 3 of 3 Pro Tools states; given its defaults or an "
      "empty list it played its defaults (runs 248, 287)"}},
};

// Goes over the library three times: first for the recipes, then to try each teacher's own recipe
// on its own document, then for the JUCE frame. The container sets it fills decide in pred_state
// which forms of settings a recipe may be used on.
PredRecipes read_pred_recipes(Run& run) {
    const Library& lib = taught_library(run).library;
    predstate::TeacherStates states;
    for (const auto& [sig, d] : lib) {
        predstate::StatePairs pairs;
        for (const auto& [key, t] : d.types) {
            // A state that does not end in the four zeros gives no pair, but its signature is
            // still listed below, with whatever pairs its other types gave.
            const Bytes* st = bytes_field(t, "state");
            if (!st || st->empty() || !ends_zero4(*st)) continue;
            const Bytes* te = bytes_field(t, "type");
            pairs.emplace_back(st->substr(0, st->size() - 4), te ? std::optional<Bytes>(*te) : std::nullopt);
        }
        states.emplace_back(sig, std::move(pairs));
    }
    PredRecipes r;
    // The strict table follows the SORVANT_PREDMIXED switch, while the loose one below passes true
    // whatever the switch says. Only the strict call's reasons are kept, and pred_state quotes
    // them when no route is left.
    auto strict = predstate::recipes(states, common::env_one("SORVANT_PREDMIXED"));
    r.strict = std::move(strict.out);
    r.reasons = std::move(strict.why);
    r.loose = predstate::recipes(states, true).out;

    // The containers met, by the form each teacher is saved in and whether its recipe rebuilt it.
    for (const auto& [sig, d] : lib) {
        // A brace in the teacher's identity marks it as VST3, which tells lift how to open the
        // chunk.
        const bool vst3 = d.ident.find('{') != std::string::npos;
        ContainerSets& sets = r.of(sig.substr(0, 4));
        for (const auto& [key, t] : d.types) {
            const Bytes st = bytes_or_empty(t, "state");
            const auto lifted = predstate::lift(bytes_or_empty(t, "chunk"), vst3);
            // A teacher whose document cannot be lifted counts neither for nor against a
            // container.
            if (!lifted.doc) continue;
            // List-form states are noted apart and never reach ok or bad, since no document recipe
            // is tried on them.
            if (list_form(st)) {
                sets.list.insert(lifted.how);
                continue;
            }
            sets.doc.insert(lifted.how);
            bool rebuilt = false;
            // A state that is too short, lacks the closing zeros or yields no recipe stays not
            // rebuilt, so its container goes into bad.
            if (ends_zero4(st) && st.size() >= 28) {
                const Bytes bare = st.substr(0, st.size() - 4);
                if (auto rec = predstate::recipe_of(bare))
                    rebuilt = predstate::build(*lifted.doc, bare.substr(16, 12), *rec) == bare;
            }
            (rebuilt ? sets.ok : sets.bad).insert(lifted.how);
        }
    }

    // JUCE builds: whether their teachers are saved in JUCE's usual frame and rebuilt by it.
    for (const auto& [sig, d] : lib) {
        const bool vst3 = d.ident.find('{') != std::string::npos;
        for (const auto& [key, t] : d.types) {
            const Bytes* whole = bytes_field(t, "state");
            // The length is tested first because comparing from position 8 throws on a shorter
            // key. pred_state looks for the same "jc" at the start of a type's id.
            if (key.size() < 10 || key.compare(8, 2, "jc") != 0 || !whole || whole->empty() || !ends_zero4(*whole))
                continue;
            const Bytes st = whole->substr(0, whole->size() - 4);
            ContainerSets& sets = r.of(sig.substr(0, 4));
            const auto cs = predstate::chunks(st).first;
            // The usual frame is exactly two chunks, the control list first and the "juce" chunk
            // second. Any other layout puts the signature in jother, which is enough to close the
            // JUCE route for the whole maker.
            if (cs.size() != 2 || cs[0].cid != "elck" || cs[0].name.compare(0, 23, predstate::LIST_NAME) != 0 ||
                cs[1].cid != "juce") {
                sets.jother.insert(sig);
                continue;
            }
            const auto lifted = predstate::lift(bytes_or_empty(t, "chunk"), vst3);
            if (!lifted.doc) continue;
            // The teacher's own state with its control list emptied.
            Bytes body;
            common::put_be32(body, 60);
            // The four bytes of the number, the 52 copied and the four 01 bytes come to 60, the
            // number itself. The copied span is bytes 12 to 63 and so carries the twelve code
            // bytes at 16. With a "juce" chunk of 100 bytes the body is 160 bytes, and expected,
            // with its two leading numbers, is 168.
            body += st.substr(12, 52) + "\x01\x01\x01\x01" + st.substr(cs[1].offset, cs[1].size);
            Bytes expected;
            common::put_le32(expected, 1);
            common::put_le32(expected, static_cast<std::uint32_t>(body.size()));
            expected += body;
            if (predstate::build_juce(*lifted.doc, st.substr(16, 12)) == expected) {
                sets.jok.insert(sig);
                // Kept under one key for all makers, so a container rebuilt for one maker's
                // plug-in also serves another's. Adding this entry leaves the reference sets
                // valid, as insertion into a std::map moves no element.
                r.of(JUCE_KEY).jhows.insert(lifted.how);
            } else {
                sets.jbad.insert(sig);
            }
        }
    }
    return r;
}

// Collects the different recipes found among each maker's teachers and keeps a maker only where
// they all agree on one.
ListdocTable read_listdoc(Run& run) {
    std::map<std::string, std::vector<std::optional<predstate::ListdocRecipe>>> per;
    ListdocTable table;
    for (const auto& [sig, d] : taught_library(run).library) {
        const std::string maker = sig.substr(0, 4);
        table.seen.insert(maker);
        for (const auto& [key, t] : d.types) {
            Bytes st = bytes_or_empty(t, "state");
            const Bytes chunk = bytes_or_empty(t, "chunk");
            if (st.empty() || chunk.empty()) continue;
            // Here the closing zeros are optional: a state without them is read as it stands,
            // where read_pred_recipes passes it over.
            if (ends_zero4(st)) st.resize(st.size() - 4);
            const auto lifted = predstate::lift(chunk, predstate::vst3_pair(chunk).has_value());
            // The second four of the twelve code bytes at 16; empty when the state ends before
            // byte 24.
            const Bytes product = st.size() >= 24 ? st.substr(20, 4) : Bytes();
            auto rec = predstate::listdoc_recipe_of(st, chunk, lifted.doc ? &*lifted.doc : nullptr, product);
            // A failed reading is also stored in per as a recipe of its own. Teachers giving R, R
            // and none leave the two entries R and none, so the maker gets no recipe although two
            // teachers agree.
            if (!rec) table.held.insert(maker);
            auto& seen = per[maker];
            if (std::find(seen.begin(), seen.end(), rec) == seen.end()) seen.push_back(std::move(rec));
        }
    }
    // A "juce" frame is left out of this table; JUCE types have their own route in pred_state.
    for (const auto& [maker, recs] : per)
        if (recs.size() == 1 && recs[0] && recs[0]->cid != "juce") table.recipes[maker] = *recs[0];
    return table;
}

using Result = std::pair<std::optional<addinsert::Values>, std::optional<std::string>>;
// A result holds either values or a reason. monosib_state also returns neither, meaning that it
// does not apply.
Result refused(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

// The library is read once per run, so teachers must be in place before the first call. The table
// is returned writable because of() adds an empty set for a maker it has not met.
PredRecipes& pred_recipes(Run& run) {
    if (!run.pred_table) run.pred_table = std::make_shared<PredRecipes>(read_pred_recipes(run));
    return *run.pred_table;
}

const ListdocTable& listdoc_recipes(Run& run) {
    if (!run.listdoc_table) run.listdoc_table = std::make_shared<const ListdocTable>(read_listdoc(run));
    return *run.listdoc_table;
}

// Having a rule does two things in pred_state: it lifts the hold on a plug-in in PRED_HELD_BACK,
// and it has the control list filled from the document instead of left empty.
std::optional<MirrorRule> list_mirror(const std::string& maker) {
    if (!common::env_one("SORVANT_LISTMIRROR")) return std::nullopt;
    auto it = LIST_MIRROR.find(maker);
    if (it == LIST_MIRROR.end()) return std::nullopt;
    return it->second;
}

Result Plan::pred_state(Insert& q, int width, std::optional<int> out) {
    const auto& [maker, product, ident_how, vst3] = *q.pred;
    if (auto it = PRED_HELD_BACK.find(maker + product);
        it != PRED_HELD_BACK.end() && !list_mirror(maker) && run->on("SORVANT_HELDBACK"))
        return refused("it is held back: " + it->second);

    // No output count, or 0, means as many outputs as inputs: width 1 with none given looks for a
    // 1 in 1 out type, width 1 with 2 given for a 1 in 2 out type.
    const int outputs = out && *out != 0 ? *out : width;
    const ptcache::TypeRec* rec = run->plugin_list.find(maker, product, width, outputs);
    if (!rec)
        return refused(cfmt("Pro Tools' list holds no %d in %d out type of %s%s%s", width, outputs, maker.c_str(),
                            product.c_str(),
                            ident_how.starts_with("GUESSED") ? cfmt(" (its identity %s)", ident_how.c_str()).c_str()
                                                             : ""));
    // Maker, product and type id, in that order; every frame below is stamped with these codes,
    // except where a recipe's rule asks for others.
    const Bytes codes = predstate::code_bytes(maker + product + rec->id);
    std::optional<Bytes> entry;
    std::string why;
    try {
        std::tie(entry, why) = predstate::type_entry(predstate::type_record(*rec), codes);
    } catch (const common::Fault& e) {
        return refused(std::string("its type entry cannot be written (") + e.what() + ")");
    }
    if (!entry) return refused(why);
    const std::string type_name = rec->name.value_or("");
    const std::string source = rec->source.empty() ? "live" : rec->source;

    // The frames build a state without its closing zeros; they are added here, so no route may add
    // them itself.
    auto values = [&](const Bytes& state) {
        return addinsert::Values{{"__state", state + ZERO4},
                                 {"__type", *entry},
                                 {"__file", addinsert::Value()},
                                 {"__shown", Bytes(type_name)}};
    };
    // The one way to success. It records how the state was made, which pred_opened later reads and
    // monosib_state copies to the insert.
    auto done = [&](const Bytes& state, std::string how) {
        q.pred_how = std::tuple{type_name, source, std::move(how)};
        return Result{values(state), std::nullopt};
    };

    // Helix Native's rig and Line 6's other plug-ins in the frames Pro Tools holds them in.
    if (maker + product == helixnat::SIG && run->on("SORVANT_HELIXPRED")) {
        // Once entered, this branch always returns, so a Helix Native that is not VST3 is refused
        // here and not passed on to the general frames.
        if (!vst3)
            return refused(cfmt("only Helix Native's VST3 form has been read (this one is %s)",
                                q.label.substr(0, q.label.find(':')).c_str()));
        const helixnat::Built b = helixnat::state(q.chunk, codes);
        if (!b.state) return refused(b.text);
        q.pred_helix = true;
        return done(*b.state, b.text);
    }
    if (maker == helixnat::LINE6_MAKER && vst3 && run->on("SORVANT_LINE6PRED")) {
        const helixnat::Built b = helixnat::line6_state(q.chunk, codes);
        if (!b.state) return refused(b.text);
        return done(*b.state, cfmt("VST3 component in Line 6's frame (chunk %s), Pro Tools' control list left for it "
                                   "to fill",
                                   b.text.c_str()));
    }

    PredRecipes& table = pred_recipes(*run);
    const Bytes chunk(q.chunk);
    const auto lifted = predstate::lift(chunk, vst3);
    // Without a document, how carries the reason for the failure; with one, it names the
    // container.
    if (!lifted.doc) return refused(lifted.how);
    const Bytes& doc = *lifted.doc;
    const std::string& how = lifted.how;
    ContainerSets& sets = table.of(maker);

    const predstate::Recipe* recipe = nullptr;
    if (auto it = table.strict.find(maker); it != table.strict.end()) recipe = &it->second;

    // Only reached when the maker has no strict recipe.
    if (!recipe && rec->id.starts_with("jc") && run->on("SORVANT_PREDJUCE")) {
        // One teacher in another frame, or one not rebuilt, is enough to refuse the maker; the
        // sentence names all of them.
        std::set<std::string> bad = sets.jbad;
        bad.insert(sets.jother.begin(), sets.jother.end());
        if (!bad.empty())
            return refused("its maker's JUCE plug-ins read are not saved in JUCE's usual frame (" + sorted_join(bad) + ")");
        // Any maker's rebuilt teacher will do here, since jhows is shared across makers.
        if (!table.of(JUCE_KEY).jhows.contains(how))
            return refused("its settings are held in a form (" + how + ") by which no JUCE plug-in read was rebuilt");
        // Left empty unless the maker mirrors its document, and build_juce is then given no list
        // values.
        std::vector<double> vals;
        if (auto rule = list_mirror(maker)) {
            auto [got, vwhy] = predstate::juce_list_values(&doc, rule->rule);
            if (!got)
                return refused("its maker's plug-ins play the control list Pro Tools holds (" + rule->note + "), and " +
                               vwhy);
            vals = std::move(*got);
        }
        const std::string form =
            vals.empty() ? how + "; JUCE's frame, Pro Tools' control list left for it to fill"
                         : how + cfmt("; JUCE's frame, Pro Tools' control list filled from its document (%zu values), "
                                      "as Pro Tools holds this maker's plug-ins (they play the list)",
                                      vals.size());
        q.pred_juce = doc;
        q.pred_jidx.assign(sets.jnotidx.begin(), sets.jnotidx.end());
        return done(predstate::build_juce(doc, codes, vals), form);
    }

    if (!recipe && run->on("SORVANT_PREDLISTDOC")) {
        const ListdocTable& ld = listdoc_recipes(*run);
        std::optional<predstate::ListdocRecipe> lr;
        bool guessed = false;
        if (auto it = ld.recipes.find(maker); it != ld.recipes.end()) {
            // A maker with a teacher that no list-and-document recipe fits is not guessed at: lr
            // stays empty and the loose recipe is tried next.
            lr = it->second;
        } else if (!ld.seen.contains(maker) || !ld.held.contains(maker)) {
            // The base is the document, unless a VST3 chunk splits into two equal parts, in which
            // case the guess is "pair".
            std::string base = "doc";
            if (vst3)
                if (auto pair = predstate::vst3_pair(chunk); pair && pair->first == pair->second) base = "pair";
            // The guessed frame uses the product's own code as chunk name, 32 zero bytes as the
            // name field and no trailer.
            lr = predstate::ListdocRecipe{predstate::PRODUCT, Bytes(32, '\0'), base, Bytes()};
            guessed = true;
        }
        if (lr) {
            // If the recipe's data cannot be made from this chunk, nothing is refused yet and the
            // later routes still get their turn.
            if (auto data = predstate::listdoc_data(lr->base, lr->trailer, chunk, &doc)) {
                // PRODUCT stands in a recipe for whichever plug-in is being written, so its code
                // is filled in here; any other chunk name is used as it was read.
                const bool own = lr->cid == predstate::PRODUCT;
                const Bytes cid = own ? predstate::code_bytes(product) : lr->cid;
                const std::string form =
                    guessed ? how + "; no plug-in of its maker read: GUESSED as Pro Tools' control list left for it "
                                    "to fill and its settings in a chunk named by its product code"
                            : how + "; its maker's frame (" + (own ? std::string("its product code") : common::latin1(cid)) +
                                  "), Pro Tools' control list left for it to fill";
                return done(predstate::build_listdoc(*data, codes, cid, lr->name), form);
            }
        }
    }

    // The loose recipe needs evidence that the container tells the maker's two forms apart: some
    // teacher in list form, this container seen with document states, never with list ones, and
    // not one of the plain containers.
    if (!recipe) {
        auto it = table.loose.find(maker);
        if (it != table.loose.end() && !sets.list.empty() && !among(PLAIN_CONTAINERS, how) && sets.doc.contains(how) &&
            !sets.list.contains(how))
            recipe = &it->second;
    }

    if (!recipe) {
        // Needs the document's own magic, one of the two dplug containers and the switch at "1".
        // It returns before the test of ok and bad below, which a maker without teachers could not
        // pass.
        if (doc.compare(0, 4, predstate::DPLUG_MAGIC) == 0 && among(DPLUG_CONTAINERS, how) &&
            common::env_one("SORVANT_DPLUGANY"))
            return done(predstate::build(doc, codes, predstate::DPLUG_RECIPE),
                        how + "; no plug-in of its maker read: dplug's frame, as Pro Tools holds Auburn Sounds' dplug "
                              "plug-ins");
        // A maker that was read but gave no recipe has its own reason; the general sentence is for
        // makers with none recorded.
        if (auto it = table.reasons.find(maker); it != table.reasons.end()) return refused(it->second);
        return refused("no plug-in of its maker (" + maker + ") is in the plug-in library this converter was given");
    }

    // The container must have rebuilt a teacher of this maker and failed on none. One success and
    // one failure in the same container therefore refuse, with the first of the two sentences.
    if (!sets.ok.contains(how) || sets.bad.contains(how))
        return refused(sets.ok.contains(how)
                           ? "its settings are held in a form (" + how + ") by which a plug-in of its maker read was NOT rebuilt"
                           : "its settings are held in a form (" + how + ") by which no plug-in of its maker read was rebuilt");
    // Under any rule but "type", the product code is repeated where the type id would stand.
    const Bytes state_codes =
        recipe->rule == "type" ? codes : predstate::code_bytes(maker + product + product);
    Bytes state;
    try {
        // A document that cannot fill the recipe raises a Fault, turned into a refusal so that
        // only this plug-in is given up.
        state = predstate::build(doc, state_codes, *recipe);
    } catch (const common::Fault& e) {
        return refused(std::string("its state cannot be written in its maker's frame (") + e.what() + ")");
    }
    return done(state, how);
}

// Reads a recipe off the taught type's state, proves it by rebuilding that state from the
// teacher's own chunk, then applies it to the insert's chunk. None means that the rule does not
// apply, whatever the cause.
std::optional<Bytes> Plan::container_state(const Insert& q, const std::map<std::string, addinsert::Value>& t) {
    if (!run->on("SORVANT_CONTAINER")) return std::nullopt;
    const Bytes* whole = bytes_field(t, "state");
    // 32 bytes less the four zeros leave 28, just enough for the twelve code bytes at 16 taken
    // below.
    if (!whole || !ends_zero4(*whole) || whole->size() < 32) return std::nullopt;
    const Bytes st = whole->substr(0, whole->size() - 4);
    const auto recipe = predstate::recipe_of(st);
    const Teacher* d = taught_library(*run).library.find(q.sig);
    const bool vst3 = d && d->ident.find('{') != std::string::npos;
    if (!recipe) return std::nullopt;
    const std::string kind = q.label.substr(0, q.label.find(':'));
    // The part of the label before the colon must name the same form as the teacher, because the
    // same vst3 flag opens both chunks.
    if ((kind == "VST3" || kind == "VST3i") != vst3) return std::nullopt;
    const auto own = predstate::lift(bytes_or_empty(t, "chunk"), vst3);
    if (!own.doc) return std::nullopt;
    const Bytes codes = st.substr(16, 12);
    try {
        // The proof: unless the teacher's state comes back byte for byte, the recipe is not used
        // on other settings.
        if (predstate::build(*own.doc, codes, *recipe) != st) return std::nullopt;
        const auto block = predstate::lift(q.chunk, vst3);
        if (!block.doc) return std::nullopt;
        // The codes stay the teacher's, as the state is for the same type; only the document
        // changes.
        return predstate::build(*block.doc, codes, *recipe) + ZERO4;
    } catch (const common::Fault&) {
        // A zero run the block's document cannot fill: the rule does not apply.
        return std::nullopt;
    }
}

// Three outcomes: neither value nor reason when there is no mono build to try, a reason when one
// exists but cannot be written, and values once it is written, with a note added.
Result Plan::monosib_state(Insert& q, const std::string& where) {
    std::string maker, product;
    bool vst3 = false;
    // A predicted identity comes first. Otherwise a signature of eight characters known to the
    // library is split into maker and product, four each.
    if (q.pred && !std::get<0>(*q.pred).empty()) {
        maker = std::get<0>(*q.pred);
        product = std::get<1>(*q.pred);
        vst3 = std::get<3>(*q.pred);
    } else if (const Teacher* d = q.sig.size() == 8 ? taught_library(*run).library.find(q.sig) : nullptr) {
        maker = q.sig.substr(0, 4);
        product = q.sig.substr(4, 4);
        vst3 = d->ident.find('{') != std::string::npos;
    } else {
        return {std::nullopt, std::nullopt};
    }
    const auto sib = run->mono_sibling_lookup ? run->mono_sibling_lookup(maker, product) : listed_sibling(run->plugin_list, maker, product);
    if (!sib) return {std::nullopt, std::nullopt};
    // The attempt runs on a copy because pred_state writes into the insert it is given; a refusal
    // then leaves q as it was.
    Insert copy = q;
    copy.pred = std::tuple{maker, sib->product,
                           cfmt("the mono build of %s in Pro Tools' list (%s)", sib->own_name.c_str(), sib->name.c_str()),
                           vst3};
    // Width 1 with no output count asks for the mono build's 1 in 1 out type.
    auto [vals, why] = pred_state(copy, 1);
    if (!vals) return refused(cfmt("its maker's mono build %s not written either: %s", sib->name.c_str(),
                                   why.value_or("").c_str()));
    // Taken over only after success. From here q.pred names the mono build's product, not the
    // stereo plug-in's.
    q.pred = copy.pred;
    q.pred_how = copy.pred_how;
    if (copy.pred_juce) q.pred_juce = copy.pred_juce;
    if (!copy.pred_jidx.empty()) q.pred_jidx = copy.pred_jidx;
    notes.push_back(cfmt("%s: plug-in %s is a STEREO plug-in on a track that is mono here, and Pro Tools holds it in "
                         "stereo only: written as its maker's MONO build, %s, with the stereo plug-in's settings "
                         "(REAPER feeds the stereo plug-in this track's one signal on both sides; where the plug-in "
                         "makes its two sides differ, a stereo chorus, the session plays one)",
                         where.c_str(), q.label.c_str(), sib->name.c_str()));
    return {std::move(vals), std::nullopt};
}

std::optional<std::string> pred_opened(const Insert& q) {
    if (!q.pred) return std::nullopt;
    const auto& [maker, product, how, vst3] = *q.pred;
    const std::string form = q.pred_how ? std::get<2>(*q.pred_how) : std::string();
    // Matched on the opening words of the form recorded by done, which begin with the container's
    // name; rewording that name would silently lose this sentence.
    if (maker == "Aubn" && product == "@s13" && form.starts_with("VST3 component of dplug's form"))
        return "This form was opened in Pro Tools and measured against REAPER's render (run 616: no box, Pro Tools' "
               "resave holds the state written, the bounce bit-identical to the VST2 form's and 0.05 dB from REAPER's "
               "render)";
    // These opening words are the ones monosib_state writes into the identity, so the two texts
    // must be changed together.
    if (maker == "bcat" && product == "0127" && how.starts_with("the mono build of"))
        return "This form was opened in Pro Tools and measured against REAPER's render (run 617: from the VST3 and the "
               "VST2, no box, active, the bounces null against REAPER's render at -121.9 dB)";
    return std::nullopt;
}

}  // namespace sorvant
