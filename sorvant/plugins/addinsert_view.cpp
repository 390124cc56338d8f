/*
 * Finds a session's insert members and plug-in type entries and checks their byte layout before
 * handing anything out. Callers get pointers into the tree's own blocks and runs, so an edit
 * through them changes the session and the tree must outlive them. A shape other than the expected
 * one is refused through need. Type entries are read through one bounds-checked view, from which
 * both the readable fields and the sort keys are cut.
 */
#include "sorvant/plugins/addinsert_view.hpp"

#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace addinsert {

namespace {

using blocks::need;

// The entry's code bytes and channel bytes after its name, read from its first run.
struct EntryView {
    Bytes name;
    std::size_t q;
    BytesView data;
};
// The name is copied, but data stays a view into the entry's run. From q on come three four-byte
// codes, then the channel bytes at q + 12 and q + 14, hence the 15 bytes demanded here.
EntryView entry_view(const Block* entry) {
    need(!entry->parts.empty() && entry->parts[0].is_raw(), "a plug-in type entry does not begin with its run");
    BytesView d = entry->parts[0].raw()->data;
    auto [name, q] = blocks::pstr(d, 1);
    need(q + 15 <= d.size(), "a plug-in type entry ends before its channels");
    return {std::move(name), q, d};
}

std::string reversed_latin1(BytesView four) { return common::latin1(Bytes(four.rbegin(), four.rend())); }

// The count must match both the children of the wanted type and all child blocks, so one block of
// another type makes the list fail. Indexes into the list rely on this.
bool counts_members(const Block* list, int ctype) {
    if (list->parts.empty() || !list->parts[0].is_raw() || list->parts[0].raw()->data.size() < 4) return false;
    const std::uint32_t n = common::le32(list->parts[0].raw()->data, 0);
    return n == blocks::kids(list, ctype).size() && n == list->blocks().size();
}

}  // namespace

std::vector<Slot> slots_of(const Tree& tree) {
    std::vector<Slot> out;
    Block* strips = blocks::one_top(tree, STRIPS);
    for (Block* strip : strips->blocks()) {
        std::vector<Block*> slot_lists;
        blocks::descend(strip, [&](Block* b) {
            if (b->ctype == SLOTS) slot_lists.push_back(b);
            return true;
        });
        for (Block* list : slot_lists)
            for (Block* member : list->blocks()) {
                if (member->ctype != USED && member->ctype != MULTI) continue;
                const auto ins = blocks::kids(member, INSERT);
                const auto set = ins.size() == 1 ? blocks::kids(ins[0], SETTINGS) : std::vector<Block*>{};
                need(ins.size() == 1 && set.size() == 1, "an insert that is not one 0x2615 holding one 0x2613");
                out.push_back({list, member, ins[0], set[0]});
            }
    }
    return out;
}

Raw* t_run(const Block* insert) {
    const auto& parts = insert->parts;
    // The index is the two-byte run directly after the first 0x2626; any other length or neighbour
    // is refused, so a caller can read a u16 from the result unchecked.
    auto fixed = std::find_if(parts.begin(), parts.end(),
                              [](const ptxtree::Part& p) { return p.is_block() && p.block()->ctype == FIXED; });
    const bool ok = fixed != parts.end() && fixed + 1 != parts.end() && (fixed + 1)->is_raw() &&
                    (fixed + 1)->raw()->data.size() == 2;
    need(ok, "an insert's type index is not where it was taught");
    return (fixed + 1)->raw();
}

Raw* f_run(const Block* settings) {
    const bool ok = !settings->parts.empty() && settings->parts[0].is_raw() && settings->parts[0].raw()->data.size() == 2;
    need(ok, "an insert's settings file index is not where it was taught");
    return settings->parts[0].raw();
}

std::pair<Block*, Block*> lists(const Tree& tree) {
    Block* types = blocks::one_top(tree, TYPES);
    Block* files = blocks::one_top(tree, FILES);
    need(counts_members(types, TYPE_ENTRY), "the list of plug-in types does not count its members");
    need(counts_members(files, FILE_ENTRY), "the list of settings files does not count its members");
    return {types, files};
}

TypeInfo type_info(const Block* entry) {
    const EntryView e = entry_view(entry);
    return {static_cast<std::uint8_t>(e.data[0]),
            common::utf8_lenient(e.name),
            reversed_latin1(e.data.substr(e.q, 4)),
            reversed_latin1(e.data.substr(e.q + 4, 4)),
            reversed_latin1(e.data.substr(e.q + 8, 4)),
            static_cast<std::uint8_t>(e.data[e.q + 12]),
            static_cast<std::uint8_t>(e.data[e.q + 14])};
}

TypeKey type_key(const Block* entry) {
    EntryView e = entry_view(entry);
    return {std::move(e.name), Bytes(e.data.substr(e.q, 12)), static_cast<std::uint8_t>(e.data[0])};
}

// "EQ" and "eq" get the same name element (0x45 becomes 0x65), so the stored codes and then the
// kind decide between them. Bytes outside A to Z, including those of multi-byte characters, stay
// as they are.
TypeKey order_key(const Block* entry) {
    auto key = type_key(entry);
    for (char& c : std::get<0>(key))
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return key;
}

bool key_less(const TypeKey& a, const TypeKey& b) {
    // std::string compares through char_traits<char>, which orders bytes as unsigned.
    return a < b;
}

}  // namespace addinsert
