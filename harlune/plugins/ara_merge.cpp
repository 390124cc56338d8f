/*
 * Joins several parsed archives into one and writes the binary form. merge() gathers the archives,
 * lets Merge join their name tables and classes, lists the elements in their new order, and
 * aliases the edits' links to source components. Merge::copy then rewrites the ids and name
 * indexes inside each element, after which the source and modification lists and the persistent
 * IDs are put in. An old element is known by its archive number and id together, since ids repeat
 * between archives. Failures travel as MergeError up to merge_ara_archives, which turns them into
 * a text and an empty result.
 */
#include "harlune/plugins/ara_merge.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace zud {

namespace {

using Pair = std::pair<std::size_t, std::uint32_t>;  // (archive number, element id)

// Thrown inside the merge and caught in merge_ara_archives, so it does not reach callers.
struct MergeError {
    std::string text;
};

// Elements of these classes can hold inline keys, which are indexes into their archive's name
// table and have to be rewritten.
bool is_gn(const std::string& cls) { return cls == "GNList" || cls == "GNData" || cls == "GNString"; }

// The order of the fields counts too: a field's offset is the sum of the sizes before it, so the
// same fields in another order would describe other bytes.
bool same_fields(const ara::Class& a, const ara::Class& b) {
    if (a.number != b.number || a.fields.size() != b.fields.size()) return false;
    for (std::size_t k = 0; k < a.fields.size(); ++k) {
        const ara::Field &x = a.fields[k], &y = b.fields[k];
        if (x.name != y.name || x.a != y.a || x.b != y.b || x.c != y.c) return false;
    }
    return true;
}

// Holds the state of one merge, and its calls have an order: schemas() first, then list() and
// alias() for each element, then copy(), then copy_of() and new_id() for the final touches, and
// finish() last. new_id() for an unlisted pair must wait for copy(), which sets the counter past
// the listed ids.
class Merge {
public:
    explicit Merge(std::vector<const ara::Archive*> archives) : archives_(std::move(archives)) {}

    // Names and classes are numbered by first appearance across the archives, the document's
    // first.
    void schemas() {
        for (const ara::Archive* a : archives_) {
            for (const std::string& name : a->string_table)
                if (name_index_.emplace(name, static_cast<std::uint32_t>(out_.string_table.size())).second)
                    out_.string_table.push_back(name);
            for (const ara::Class& c : a->classes) {
                auto present = class_index_.find(c.name);
                if (present == class_index_.end()) {
                    class_index_.emplace(c.name, static_cast<std::uint32_t>(out_.classes.size()));
                    out_.classes.push_back(c);
                    continue;
                }
                ara::Class& p = out_.classes[present->second];
                // A class may be declared without fields. Such a declaration adds nothing here,
                // and if it came first it is filled in by the first one that has fields; two
                // declarations with fields must agree.
                if (c.fields.empty()) continue;
                if (p.fields.empty()) {
                    p.number = c.number;
                    p.fields = c.fields;
                } else if (!same_fields(p, c)) {
                    throw MergeError{"schema conflict: " + c.name};
                }
            }
        }
    }

    bool listed(const Pair& p) const { return position_.count(p) != 0; }
    // The position in order_ is the new id. With three document elements at 0 to 2, the first
    // element listed from a source becomes 3. An element listed again keeps its first place.
    void list(std::size_t archive, const std::vector<std::uint32_t>& ids) {
        for (std::uint32_t id : ids) {
            const Pair p{archive, id};
            if (listed(p)) continue;
            position_.emplace(p, static_cast<std::uint32_t>(order_.size()));
            order_.push_back(p);
        }
    }
    void alias(const Pair& from, const Pair& to) { alias_[from] = to; }

    // The new id of an old element; one from the counter for a pair not met before.
    std::uint32_t new_id(const Pair& p) {
        // An alias wins over any other id. merge() aliases only from modification archives to
        // source archives, so this recursion ends after one step.
        if (auto a = alias_.find(p); a != alias_.end()) return new_id(a->second);
        if (auto k = position_.find(p); k != position_.end()) return k->second;
        // A reference to an element that was not listed still gets one stable id, after the listed
        // ones; finish() marks that id as having no element.
        auto [e, added] = extra_.emplace(p, counter_);
        if (added) ++counter_;
        return e->second;
    }

    void copy() {
        counter_ = static_cast<std::uint32_t>(order_.size());
        for (const Pair& p : order_) {
            const ara::Archive& a = *archives_[p.first];
            const ara::Entry* e = a.element(p.second);
            // A listed id without an entry keeps its number, so the ids after it do not shift.
            if (!e) continue;
            const std::string cls = a.class_of(p.second);
            ara::Entry c;
            c.key = new_id(p);
            // Class indexes differ between archives, so the class is looked up by name.
            c.cls = class_index_.at(cls);
            c.name = e->name;
            c.data = e->data;
            // Running offset into the fixed part, which Entry::name holds. A field takes f.a
            // values of f.c bytes each, and '^' marks element ids: two 4-byte ids at offset 8
            // stand at 8 and 12.
            std::uint64_t at = 0;
            for (const ara::Field& f : a.classes[e->cls].fields) {
                if (f.b == '^')
                    for (std::uint64_t v = 0; v < f.a; ++v) {
                        const std::uint64_t q = at + v * f.c;
                        // The fixed part may end before its declared fields do; later values lie
                        // further on, so the loop can stop.
                        if (c.name.size() < q + 4) break;
                        const std::uint32_t old = common::le32(c.name, q);
                        // NO_ELEMENT is the null reference and must stay as it is, otherwise
                        // new_id would give it a number.
                        if (old != ara::NO_ELEMENT) common::set_le32(c.name, q, new_id({p.first, old}));
                    }
                at += static_cast<std::uint64_t>(f.a) * f.c;
            }
            if (is_gn(cls))
                if (const auto g = gn_layout(c.data)) {
                    // Inline keys follow a 4-byte word in steps of 13 bytes, each starting with a
                    // name index: 4, 17, 30 and so on. The index is translated through the name
                    // itself, because the joined table may hold it elsewhere.
                    for (std::size_t k = 0; k < g->keys; ++k) {
                        const std::size_t o = 4 + 13 * k;
                        const std::uint32_t key = common::le32(c.data, o);
                        if (key >= a.string_table.size()) throw MergeError{"a bad inline key"};
                        common::set_le32(c.data, o, name_index_.at(a.string_table[key]));
                    }
                    // The reference part is a count followed by that many 4-byte ids. It needs at
                    // least 4 bytes to hold the count.
                    if (cls == "GNList" && g->refs >= 4) {
                        const std::uint64_t count = common::le32(c.data, g->refs_at);
                        // The count comes from the data, so the ids are touched only if they fit;
                        // a count of 2 needs 12 bytes from refs_at. The 64-bit count keeps the
                        // product from wrapping.
                        if (g->refs_at + 4 + 4 * count <= c.data.size())
                            for (std::uint64_t k = 0; k < count; ++k) {
                                const std::size_t o = g->refs_at + 4 + 4 * k;
                                const std::uint32_t old = common::le32(c.data, o);
                                if (old != ara::NO_ELEMENT) common::set_le32(c.data, o, new_id({p.first, old}));
                            }
                    }
                }
            // An index is kept instead of a pointer, as the vector moves its entries when it
            // grows.
            copied_[c.key] = out_.entries.size();
            out_.entries.push_back(std::move(c));
        }
    }

    // The pointer is good until finish() sorts the entries; nullptr means the id has no entry.
    ara::Entry* copy_of(std::uint32_t id) {
        auto k = copied_.find(id);
        return k == copied_.end() ? nullptr : &out_.entries[k->second];
    }

    Bytes finish() {
        // One slot per id handed out, including those without an element, so new_id() must not
        // draw further ids after this.
        out_.class_table.assign(counter_, ara::NO_ELEMENT);
        for (const ara::Entry& e : out_.entries) out_.class_table[e.key] = e.cls;
        std::sort(out_.entries.begin(), out_.entries.end(), [](const ara::Entry& x, const ara::Entry& y) { return x.key < y.key; });
        return write_ara_archive(out_);
    }

    ara::Archive& out() { return out_; }

private:
    std::vector<const ara::Archive*> archives_;
    ara::Archive out_;
    std::map<std::string, std::uint32_t> name_index_, class_index_;
    std::vector<Pair> order_;
    std::map<Pair, std::uint32_t> position_, extra_;
    std::map<Pair, Pair> alias_;
    std::map<std::uint32_t, std::size_t> copied_;
    std::uint32_t counter_ = 0;
};

// The one entry of the list that element 0's field names; fails with the sentence.
std::uint32_t only_entry(const ara::Archive& a, const char* field, const char* error) {
    const std::int64_t l = a.ref(0, field);
    // A missing list counts as an empty one and gives the same error.
    const std::vector<std::uint32_t> entries = l < 0 ? std::vector<std::uint32_t>{} : a.list(static_cast<std::uint32_t>(l));
    if (entries.size() != 1) throw MergeError{error};
    return entries.front();
}

std::vector<std::uint32_t> list_at(const ara::Archive& a, std::int64_t id) {
    return id < 0 ? std::vector<std::uint32_t>{} : a.list(static_cast<std::uint32_t>(id));
}

// A negative id passes straight through, so lookups can be chained and a missing link anywhere
// ends in -1, which list_at turns into an empty list.
std::int64_t ref_at(const ara::Archive& a, std::int64_t id, const char* field) {
    return id < 0 ? -1 : a.ref(static_cast<std::uint32_t>(id), field);
}

Bytes merge(const ara::Archive& document, const std::vector<AraSource>& sources) {
    // The push order here must match the numbers taken from number below: 0 is the document, 1 the
    // first source, 2 its first modification.
    std::vector<const ara::Archive*> archives{&document};
    for (const AraSource& s : sources) {
        archives.push_back(s.archive);
        for (const AraModification& m : s.modifications) archives.push_back(m.archive);
    }
    // Merge gets a copy of the vector, since collect still indexes archives later on.
    Merge m(archives);
    m.schemas();

    // Element order: the document, then per source its element and its modifications.
    m.list(0, document.closure(0));
    // Where a source or modification came from and the ID it is to get, kept until the new ids are
    // settled.
    struct Made {
        std::size_t archive;
        std::uint32_t element;
        std::string persistent_id;
    };
    std::vector<Made> made_sources, made_mods;
    std::size_t number = 1;
    for (const AraSource& s : sources) {
        const ara::Archive& src = *s.archive;
        const std::size_t src_no = number++;
        const std::uint32_t element = only_entry(src, "audioSources", "a source archive without exactly one source");
        m.list(src_no, src.closure(element));
        made_sources.push_back({src_no, element, s.persistent_id});
        const std::int64_t custom = ref_at(src, element, "customAudioSource");
        const std::int64_t description = ref_at(src, custom, "effectiveAudioSourceDescription");
        // A source without this chain gives an empty list, which matters only if an edit refers to
        // it by position.
        const std::vector<std::uint32_t> elements = list_at(src, ref_at(src, description, "audioSourceElements"));
        for (const AraModification& mod : s.modifications) {
            const ara::Archive& ma = *mod.archive;
            const std::size_t mod_no = number++;
            const std::uint32_t me =
                only_entry(ma, "audioModifications", "a modification archive without exactly one modification");
            const std::vector<std::uint32_t> closure = ma.closure(me);
            m.list(mod_no, closure);
            made_mods.push_back({mod_no, me, mod.persistent_id});
            for (std::uint32_t id : closure) {
                if (ma.class_of(id) != "MUAudioComponent") continue;
                const std::int64_t c = ma.ref(id, "audioSourceComponent");
                // A link to an element the modification archive holds itself needs no alias, as
                // copy() renumbers it. Only an id without an element there has to be found in the
                // source.
                if (c < 0 || ma.element(static_cast<std::uint32_t>(c))) continue;
                // The edit names its target by position: the element's place in the source's list,
                // then the component's place in that element. With components {9, none, 10},
                // position 2 means element 10.
                const std::int64_t x = ma.integer(id, "splitArchiveSourceElementIndex");
                const std::int64_t y = ma.integer(id, "splitArchiveSourceComponentIndex");
                if (x < 0 || static_cast<std::uint64_t>(x) >= elements.size())
                    throw MergeError{"an edit links to a missing source element"};
                const std::vector<std::uint32_t> components =
                    list_at(src, src.ref(elements[static_cast<std::size_t>(x)], "audioSourceComponents"));
                if (y < 0 || static_cast<std::uint64_t>(y) >= components.size())
                    throw MergeError{"an edit links to a missing source component"};
                const Pair target{src_no, components[static_cast<std::size_t>(y)]};
                // An empty slot in the component list also ends up here, since NO_ELEMENT was not
                // listed.
                if (!m.listed(target)) throw MergeError{"an edit links outside its source"};
                // The alias must exist before copy() meets the edit's reference.
                m.alias({mod_no, static_cast<std::uint32_t>(c)}, target);
            }
        }
    }

    m.copy();

    // The source and modification lists, and the persistent IDs they take.
    std::vector<std::uint32_t> source_ids, mod_ids;
    std::map<std::string, std::string> new_ids;
    auto collect = [&](const std::vector<Made>& made, std::vector<std::uint32_t>& ids) {
        for (const Made& x : made) {
            // The id goes into the list even when the element has no persistent ID to replace.
            ids.push_back(m.new_id({x.archive, x.element}));
            const ara::Archive& a = *archives[x.archive];
            const std::int64_t pid = a.ref(x.element, "persistentID");
            if (pid < 0) continue;
            // Maps the old text to the new ID, so that other strings repeating the old ID change
            // with it below.
            if (auto text = a.string_text(static_cast<std::uint32_t>(pid))) new_ids[*text] = x.persistent_id;
        }
    };
    collect(made_sources, source_ids);
    collect(made_mods, mod_ids);
    const std::int64_t sources_list = document.ref(0, "audioSources"), mods_list = document.ref(0, "audioModifications");
    if (sources_list < 0 || mods_list < 0) throw MergeError{"the document archive has no source/modification lists"};
    // The document's list is replaced as a whole; its old members are not kept in it.
    if (ara::Entry* e = m.copy_of(m.new_id({0, static_cast<std::uint32_t>(sources_list)}))) e->data = gn_set_list(e->data, source_ids);
    if (ara::Entry* e = m.copy_of(m.new_id({0, static_cast<std::uint32_t>(mods_list)}))) e->data = gn_set_list(e->data, mod_ids);

    ara::Archive& out = m.out();
    for (ara::Entry& e : out.entries) {
        if (e.cls >= out.classes.size() || out.classes[e.cls].name != "GNString") continue;
        const auto text = gn_string_text(e.data);
        if (!text) continue;
        // Each string is looked up once by its old text, so a new ID that equals another old one
        // is not mapped again.
        if (auto n = new_ids.find(*text); n != new_ids.end()) e.data = gn_string_data(e.data, n->second);
    }
    return m.finish();
}

}  // namespace

Bytes merge_ara_archives(const ara::Archive& document, const std::vector<AraSource>& sources, std::string& error) {
    try {
        return merge(document, sources);
    } catch (const MergeError& e) {
        // The error text is written on failure alone; a successful merge leaves it as the caller
        // passed it.
        error = e.text;
        return {};
    }
}

Bytes rename_whole_archive(const ara::Archive& whole, const std::map<std::string, std::string>& ids) {
    // Works on a copy, so the caller's archive stays as it was.
    ara::Archive out = whole;
    for (ara::Entry& e : out.entries) {
        if (e.cls >= out.classes.size() || out.classes[e.cls].name != "GNString") continue;
        const auto text = gn_string_text(e.data);
        if (!text) continue;
        if (auto n = ids.find(*text); n != ids.end()) e.data = gn_string_data(e.data, n->second);
    }
    return write_ara_archive(out);
}

// Writes the name table, the classes, the class index per id, the entry keys, and then one record
// per entry in the same order as the keys. Counts and lengths are 32-bit little-endian words.
Bytes write_ara_archive(const ara::Archive& a) {
    std::vector<std::string> names = a.string_table;
    std::map<std::string, std::uint32_t> index;
    for (std::size_t k = 0; k < names.size(); ++k) index.emplace(names[k], static_cast<std::uint32_t>(k));
    // A field name that the table lacks is appended, which is why names is a copy.
    auto name_index = [&](const std::string& n) {
        auto [e, added] = index.emplace(n, static_cast<std::uint32_t>(names.size()));
        if (added) names.push_back(n);
        return e->second;
    };
    // The classes are built first in their own buffer because doing so can add names, and the name
    // table stands ahead of them in the output.
    Bytes classes;
    common::put_le32(classes, static_cast<std::uint32_t>(a.classes.size()));
    for (const ara::Class& c : a.classes) {
        common::put_le32(classes, static_cast<std::uint32_t>(c.name.size()));
        classes += c.name;
        common::put_le32(classes, c.number);
        common::put_le32(classes, static_cast<std::uint32_t>(c.fields.size()));
        for (const ara::Field& f : c.fields) {
            common::put_le32(classes, name_index(f.name));
            common::put_le32(classes, f.a);
            classes.push_back(static_cast<char>(f.b));
            common::put_le32(classes, f.c);
        }
    }
    Bytes out;
    common::put_le32(out, static_cast<std::uint32_t>(names.size()));
    for (const std::string& n : names) {
        common::put_le32(out, static_cast<std::uint32_t>(n.size()));
        out += n;
    }
    out += classes;
    common::put_le32(out, static_cast<std::uint32_t>(a.class_table.size()));
    for (std::uint32_t c : a.class_table) common::put_le32(out, c);
    common::put_le32(out, static_cast<std::uint32_t>(a.entries.size()));
    for (const ara::Entry& e : a.entries) common::put_le32(out, e.key);
    for (const ara::Entry& e : a.entries) {
        // The record length counts the inner length word as well: a fixed part of 20 bytes and 30
        // bytes of data give 54, then 20, which tells a reader where the data begins.
        common::put_le32(out, static_cast<std::uint32_t>(e.name.size() + e.data.size() + 4));
        common::put_le32(out, static_cast<std::uint32_t>(e.name.size()));
        out += e.name;
        out += e.data;
    }
    return out;
}

}  // namespace zud
