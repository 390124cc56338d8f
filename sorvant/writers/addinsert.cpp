/*
 * Reads a session tree's insert slots and its two counted lists, builds keys for plug-in type
 * entries, unpacks template pieces and rewrites the paths held in a settings file entry. The
 * readers test the layout they depend on through need, so an unfamiliar form ends in Refuse
 * instead of a misread. slots_of finds the inserts; t_run and f_run then give the index runs of
 * one of them. Blocks and runs come back as pointers into the tree, so a write through them edits
 * the session, and they must not outlive it.
 */
#include "sorvant/writers/addinsert.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/files/volpath.hpp"

namespace addinsert {

namespace {

using addtrack::need;

// The entry's code bytes and channel bytes after its name, read from its first run.
struct EntryView {
    Bytes name;
    std::size_t q;
    BytesView data;
};
// Byte 0 is the kind and the name string starts at 1, so q is the first byte after the name. The
// fifteen bytes asked for reach q + 14, the furthest that type_info reads. The returned data is a
// view into the entry's run and goes stale once that run is replaced.
EntryView entry_view(const Block* entry) {
    need(!entry->parts.empty() && entry->parts[0].is_raw(), "a plug-in type entry does not begin with its run");
    BytesView d = entry->parts[0].raw()->data;
    auto [name, q] = addtrack::pstr(d, 1);
    need(q + 15 <= d.size(), "a plug-in type entry ends before its channels");
    return {std::move(name), q, d};
}

std::string reversed_latin1(BytesView four) {
    std::string out;
    for (auto it = four.rbegin(); it != four.rend(); ++it) common::append_utf8(out, static_cast<std::uint8_t>(*it));
    return out;
}

// Both comparisons are needed: a list counting 1 that holds one entry of ctype and one block of
// another type passes the first and fails the second.
bool counts_members(const Block* list, int ctype) {
    if (list->parts.empty() || !list->parts[0].is_raw() || list->parts[0].raw()->data.size() < 4) return false;
    const std::uint32_t n = common::le32(list->parts[0].raw()->data, 0);
    return n == addtrack::kids(list, ctype).size() && n == list->blocks().size();
}

}  // namespace

std::vector<Slot> slots_of(const Tree& tree) {
    std::vector<Slot> out;
    Block* strips = addtrack::one_top(tree, STRIPS);
    for (Block* strip : strips->blocks()) {
        std::vector<Block*> slot_lists;
        addtrack::descend(strip, [&](Block* b) {
            if (b->ctype == SLOTS) slot_lists.push_back(b);
            return true;
        });
        for (Block* list : slot_lists)
            for (Block* member : list->blocks()) {
                // Members of other types, such as the empty ones, are passed over, while a single
                // odd USED or MULTI member refuses the whole tree.
                if (member->ctype != USED && member->ctype != MULTI) continue;
                const auto ins = addtrack::kids(member, INSERT);
                // Stays empty unless there is exactly one insert, so ins[0] is not read from an
                // empty list.
                const auto set = ins.size() == 1 ? addtrack::kids(ins[0], SETTINGS) : std::vector<Block*>{};
                need(ins.size() == 1 && set.size() == 1, "an insert that is not one 0x2615 holding one 0x2613");
                out.push_back({list, member, ins[0], set[0]});
            }
    }
    return out;
}

// Finds the index by its place straight after the first FIXED block. A caller may write through
// the pointer but must keep the run at two bytes, or the next call refuses it.
Raw* t_run(const Block* insert) {
    const auto& parts = insert->parts;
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
    Block* types = addtrack::one_top(tree, TYPES);
    Block* files = addtrack::one_top(tree, FILES);
    need(counts_members(types, TYPE_ENTRY), "the list of plug-in types does not count its members");
    need(counts_members(files, FILE_ENTRY), "the list of settings files does not count its members");
    return {types, files};
}

// The codes stand at q, q + 4 and q + 8, each with its four bytes reversed, so a stored igiD reads
// as Digi.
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

// Keeps the twelve code bytes as stored and the name undecoded, so two keys are equal only when
// those bytes and the kind are.
TypeKey type_key(const Block* entry) {
    EntryView e = entry_view(entry);
    return {std::move(e.name), Bytes(e.data.substr(e.q, 12)), static_cast<std::uint8_t>(e.data[0])};
}

TypeKey order_key(const Block* entry) {
    auto key = type_key(entry);
    // Only ASCII letters are lowered; accented capitals keep their bytes and so stay distinct from
    // their small forms.
    for (char& c : std::get<0>(key))
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return key;
}

bool key_less(const TypeKey& a, const TypeKey& b) {
    // std::string compares through char_traits<char>, which orders bytes as unsigned.
    return a < b;
}

Bytes unpack(const addtrack2::TemplateItem& item, const std::string& what) {
    std::string text;
    for (const auto& piece : item.b64) text += piece;
    const std::string damaged = "the template's " + what + " is damaged";
    Bytes plain;
    try {
        plain = addtrack2::unpack(text);
    } catch (const common::Fault&) {
        throw Refuse(damaged);
    }
    // Compared after unpacking, so text that decodes well but to other bytes is refused too.
    need(plain.size() == item.size && ptxtree::sha(plain) == item.digest, damaged);
    return plain;
}

namespace {

Raw* record_run(const Block* entry, int ctype) {
    const auto found = addtrack::kids(entry, ctype);
    need(!found.empty() && !found[0]->parts.empty() && found[0]->parts[0].is_raw(),
         common::cfmt("a settings file entry holds no 0x%04x record", ctype));
    return found[0]->parts[0].raw();
}

std::size_t past_strings(BytesView d, std::size_t q, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) q = addtrack::pstr(d, q).second;
    return q;
}

std::uint32_t count_at(BytesView d, std::size_t o) {
    need(o + 4 <= d.size(), "a string length runs past its run");
    return common::le32(d, o);
}

}  // namespace

// The name is the second string of the 0x1000 run, so the first has to be walked to find where it
// starts.
Bytes file_name(const Block* entry) {
    BytesView d = record_run(entry, 0x1000)->data;
    return addtrack::pstr(d, addtrack::pstr(d, 0).second).first;
}

std::vector<Bytes> comps(const std::string& path) { return volpath::folder_list(path); }

void set_paths(Block* entry, const std::string& session_dir, const std::string& temp_dir) {
    Raw* temp_run = record_run(entry, 0x1000);
    Raw* session_run = record_run(entry, 0x102a);
    BytesView d = temp_run->data;
    const std::size_t after_volume = addtrack::pstr(d, 0).second;
    auto [name, q] = addtrack::pstr(d, after_volume);
    // After the name come ten bytes kept as they are, a count, that many path strings and four
    // closing bytes.
    const std::uint32_t n = count_at(d, q + 10);
    // A copy, because d views the run that is replaced below.
    const Bytes ten(d.substr(q, 10));
    const std::size_t end = past_strings(d, q + 14, n);
    need(d.size() - end == 4, "a settings file's 0x1000 run does not end as taught");
    const Bytes closing(d.substr(end));

    std::vector<Bytes> t, s;
    try {
        t = temp_dir.empty() ? GENERIC_TEMP : comps(temp_dir);
        s = comps(session_dir);
    } catch (const Refuse&) {
        // One refused path sends both lists to the generic folder, even when t was already filled.
        t = s = GENERIC_TEMP;
    }
    t.insert(t.end(), {"AAX", "Plug-In Settings", name});
    Bytes temp_bytes = addtrack::mkstr(volpath::settings_volume(t[0])) + addtrack::mkstr(name) + ten;
    // The count includes the three parts just added: a temp folder of two parts gives 5.
    temp_bytes += addtrack::p32(static_cast<std::int64_t>(t.size()));
    for (const auto& c : t) temp_bytes += addtrack::mkstr(c);
    temp_run->data = temp_bytes + closing;

    BytesView e = session_run->data;
    const std::size_t session_end = past_strings(e, 10, count_at(e, 6));
    need(e.substr(session_end) == BytesView("\0\0\0\0", 4), "a settings file's 0x102a run does not end as taught");
    // This list ends at the folder, without the file name that closes the temp list.
    s.push_back("Plug-In Settings");
    Bytes session_bytes(e.substr(0, 6));
    session_bytes += addtrack::p32(static_cast<std::int64_t>(s.size()));
    for (const auto& c : s) session_bytes += addtrack::mkstr(c);
    session_run->data = session_bytes + Bytes(4, '\0');
}

}  // namespace addinsert
