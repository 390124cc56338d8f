#include "container/blocks.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/digest.hpp"
#include "common/text.hpp"

namespace blocks {

using common::cfmt;
using common::Fault;

Bytes p16(std::int64_t v) {
    if (v < 0 || v > 0xffff) throw Fault(std::to_string(v) + " does not fit an unsigned 16-bit field");
    Bytes out;
    common::put_le16(out, static_cast<std::uint16_t>(v));
    return out;
}
Bytes p32(std::int64_t v) {
    if (v < 0 || v > 0xffffffffLL) throw Fault(std::to_string(v) + " does not fit an unsigned 32-bit field");
    Bytes out;
    common::put_le32(out, static_cast<std::uint32_t>(v));
    return out;
}
std::pair<BytesView, std::size_t> pstr_view(BytesView b, std::size_t o) {
    need(o + 4 <= b.size(), "a string length runs past its run");
    std::size_t n = common::le32(b, o);
    need(o + 4 + n <= b.size(), "a string runs past its run");
    return {b.substr(o + 4, n), o + 4 + n};
}
std::pair<Bytes, std::size_t> pstr(BytesView b, std::size_t o) {
    const auto [s, end] = pstr_view(b, o);
    return {Bytes(s), end};
}
Bytes mkstr(BytesView s) { return p32(static_cast<std::int64_t>(s.size())) + Bytes(s); }
Bytes five(std::int64_t flag, std::int64_t num) {
    if (flag < 0 || flag > 0xff) throw Fault(std::to_string(flag) + " does not fit a flag byte");
    return Bytes(1, static_cast<char>(flag)) + p32(num);
}

std::vector<Block*> kids(const Block* b, int ctype) {
    std::vector<Block*> out;
    for (const auto& p : b->parts)
        if (p.is_block() && p.block()->ctype == ctype) out.push_back(p.block());
    return out;
}

void descend(Block* b, const std::function<bool(Block*)>& visit) {
    std::vector<Block*> stack{b};
    while (!stack.empty()) {
        Block* x = stack.back();
        stack.pop_back();
        if (!visit(x)) return;
        for (auto it = x->parts.rbegin(); it != x->parts.rend(); ++it)
            if (it->is_block()) stack.push_back(it->block());
    }
}

std::vector<Block*> descend_all(Block* b) {
    std::vector<Block*> out;
    descend(b, [&](Block* x) {
        out.push_back(x);
        return true;
    });
    return out;
}

std::vector<Block*> descend_of(Block* b, int ctype) {
    std::vector<Block*> out;
    descend(b, [&](Block* x) {
        if (x->ctype == ctype) out.push_back(x);
        return true;
    });
    return out;
}

Block* one_top(const Tree& tree, int ctype) {
    std::vector<Block*> found;
    for (const auto& p : tree.parts)
        if (p.is_block() && p.block()->ctype == ctype) found.push_back(p.block());
    if (found.size() != 1) throw Refuse(cfmt("expected one top-level 0x%04x, found %zu", ctype, found.size()));
    return found[0];
}

Raw* raw_at(const Block* b, std::size_t i, const std::string& what) {
    if (i >= b->parts.size() || !b->parts[i].is_raw()) throw Refuse(cfmt("%s: part %zu is not a raw run", what.c_str(), i));
    return b->parts[i].raw();
}

std::size_t part_index(const Block* b, const void* node) {
    for (std::size_t i = 0; i < b->parts.size(); ++i)
        if (b->parts[i].node() == node) return i;
    throw Fault("the node is not a part of the block");
}

Raw* raw_after(const Block* b, const void* child, const std::string& what) {
    return raw_at(b, part_index(b, child) + 1, what);
}

Block* insert_after(Block* parent, const void* node, Part block) {
    Block* b = block.block();
    parent->edit().insert(parent->parts.begin() + static_cast<long>(part_index(parent, node)) + 1, std::move(block));
    return b;
}

Block* insert_before(Block* parent, const void* node, Part block) {
    Block* b = block.block();
    parent->edit().insert(parent->parts.begin() + static_cast<long>(part_index(parent, node)), std::move(block));
    return b;
}

namespace {
template <bool View>
std::unique_ptr<Block> copy_of(const Block& src) {
    auto top = std::make_unique<Block>(-1, src.btype, src.stored_size, src.ctype);
    // The blocks left to fill; its room kept from call to call: clones are made by the thousand.
    thread_local std::vector<std::pair<const Block*, Block*>> stack;
    stack.clear();
    stack.emplace_back(&src, top.get());
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        ptxtree::Parts& list = to->edit();
        list.reserve(from->parts.size());
        for (const auto& p : from->parts) {
            if (p.is_raw()) {
                list.push_back(View ? ptxtree::make_raw_viewing(-1, p.raw()->data) : ptxtree::make_raw(-1, p.raw()->data));
            } else {
                const Block* c = p.block();
                list.push_back(ptxtree::make_block(-1, c->btype, c->stored_size, c->ctype));
                stack.emplace_back(c, list.back().block());
            }
        }
    }
    return top;
}
}  // namespace

std::unique_ptr<Block> clone_block(const Block& src) { return copy_of<false>(src); }
std::unique_ptr<Block> clone_viewing(const Block& src) { return copy_of<true>(src); }

Part clone(const Part& x) {
    if (x.is_raw()) return ptxtree::make_raw(-1, x.raw()->data);
    return Part(clone_block(*x.block()));
}

Model index_model(const Tree& tree) {
    if (!tree.index || !tree.index_body) throw Fault("the offset index is not usable");
    const ptxtree::Slots& held = *tree.index;
    // A tree's index lists its slots in the body's order, so a slot is found by halving; a list
    // out of that order is looked up through a map, the later of two equal slots winning.
    const bool ordered = std::adjacent_find(held.begin(), held.end(), [](const auto& a, const auto& b) {
                             return a.first >= b.first;
                         }) == held.end();
    std::unordered_map<std::uint32_t, Block*> by_slot;
    if (!ordered)
        for (const auto& [slot, block] : held) by_slot[slot] = block;
    // The body asks for its slots in its own order: the one after the last found is tried first.
    auto next = held.begin();
    auto at = [&](std::uint32_t slot) {
        if (ordered) {
            auto it = next != held.end() && next->first == slot
                          ? next
                          : std::lower_bound(held.begin(), held.end(), slot, [](const auto& h, std::uint32_t v) { return h.first < v; });
            if (it != held.end() && it->first == slot) {
                next = it + 1;
                return it->second;
            }
        } else if (auto it = by_slot.find(slot); it != by_slot.end()) {
            return it->second;
        }
        throw Fault(cfmt("index slot +%u has no block", slot));
    };
    Model out;
    const auto parsed = ptxtree::parse_index(*tree.index_body);
    out.reserve(parsed.size());
    for (const auto& e : parsed) {
        Entry entry;
        entry.steps.reserve(e.steps.size());
        for (const auto& s : e.steps)
            entry.steps.push_back({s.ctype, s.parent == 0xffffffffu ? nullptr : at(s.slot), s.value});
        std::size_t i = 0;
        while (i < e.records.size()) {
            const auto& head = e.records[i].head;
            unsigned n = common::le16(head, 3);
            Record r{static_cast<unsigned char>(head[0]), {}, e.records[i].trailer};
            r.blocks.reserve(n);
            for (std::size_t j = i; j < i + n; ++j) r.blocks.push_back(at(e.records.at(j).slot));
            entry.records.push_back(std::move(r));
            i += n;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

namespace {
constexpr std::size_t MOST_IN_RECORD = 16383;
// The index body of a model, each slot that names a block left 0 and listed in ties. Its length
// and slots are counted first, and the body written into room made once.
Bytes index_body_of(const Model& entries, ptxtree::Slots& ties) {
    std::size_t size = 4, slots = 0;
    for (const auto& e : entries) {
        size += 4 + 11 * e.steps.size() + 4;
        for (const auto& s : e.steps) {
            if (s.parent) ++slots;
            if (s.value.size() != 5) throw Fault("an index step value is not 5 bytes");
        }
        for (const auto& r : e.records) {
            if (r.blocks.size() > MOST_IN_RECORD) throw Fault("an index record lists more than 16383 blocks");
            if (r.trailer.size() != 6) throw Fault("an index record trailer is not 6 bytes");
            size += 5 + 4 * r.blocks.size() + 6;
            slots += r.blocks.size();
        }
    }
    Bytes body(size, '\0');
    ties.reserve(ties.size() + slots);
    char* const base = body.data();
    char* q = base;
    auto le16 = [&q](std::size_t v) {
        q[0] = static_cast<char>(v & 0xff);
        q[1] = static_cast<char>((v >> 8) & 0xff);
        q += 2;
    };
    auto le32 = [&q](std::size_t v) {
        for (int i = 0; i < 4; ++i) q[i] = static_cast<char>((v >> (8 * i)) & 0xff);
        q += 4;
    };
    auto tie = [&](Block* b) {
        ties.emplace_back(static_cast<std::uint32_t>(q - base), b);
        q += 4;  // left 0
    };
    le32(entries.size());
    for (const auto& e : entries) {
        le32(e.steps.size());
        for (const auto& s : e.steps) {
            le16(s.ctype & 0xffff);
            if (!s.parent) {
                std::memset(q, 0xff, 4);
                q += 4;
            } else {
                tie(s.parent);
            }
            std::memcpy(q, s.value.data(), 5);
            q += 5;
        }
        le32(e.records.size());
        for (const auto& r : e.records) {
            *q++ = static_cast<char>(r.kind);
            le16(4 * r.blocks.size());
            le16(r.blocks.size());
            for (Block* b : r.blocks) tie(b);
            std::memcpy(q, r.trailer.data(), 6);
            q += 6;
        }
    }
    return body;
}
}  // namespace

void index_install(Tree& tree, const Model& entries) {
    ptxtree::Slots ties;
    Bytes body = index_body_of(entries, ties);
    auto tops = tree.top_blocks();
    if (tops.empty() || tops.back()->parts.empty()) throw Fault("the tree has no index block to install into");
    Block* last = tops.back();
    std::int64_t pos = last->parts.front().is_raw() ? last->parts.front().raw()->pos : last->parts.front().block()->pos;
    last->edit().clear();
    last->edit().push_back(ptxtree::make_raw(pos, body));
    tree.index_body = std::move(body);
    tree.index = std::move(ties);
    tree.index_entries = static_cast<int>(entries.size());
}

bool index_install_grown(Tree& tree, const Model& entries, const std::vector<std::pair<std::size_t, std::size_t>>& grown) {
    if (!tree.index || !tree.index_body) return false;
    const Bytes& was = *tree.index_body;
    const ptxtree::Slots& held = *tree.index;
    // Where each grown entry's count of records and its first new record lie in the body as it
    // is, and the count of slots before that record.
    struct At {
        std::size_t entry, before, count_at, end, slots;
    };
    std::vector<At> ats;
    ats.reserve(grown.size());
    std::size_t off = 4, slots = 0, g = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        off += 4 + 11 * e.steps.size();
        for (const Step& s : e.steps) slots += s.parent ? 1 : 0;
        const std::size_t count_at = off;
        off += 4;
        std::size_t n = e.records.size();
        const bool grew = g < grown.size() && grown[g].first == i;
        if (grew) {
            n = grown[g].second;
            if (n > e.records.size() || (g > 0 && grown[g - 1].first >= i)) return false;
        }
        for (std::size_t k = 0; k < n; ++k) {
            off += 11 + 4 * e.records[k].blocks.size();
            slots += e.records[k].blocks.size();
        }
        if (grew) {
            ats.push_back({i, n, count_at, off, slots});
            ++g;
        }
    }
    if (g != grown.size() || off != was.size() || slots != held.size()) return false;
    // Each count reads as the model's, and the slots before and after each place lie on its sides.
    for (const At& a : ats) {
        if (common::le32(was, a.count_at) != a.before) return false;
        if (a.slots > 0 && held[a.slots - 1].first + 4 > a.end) return false;
        if (a.slots < held.size() && held[a.slots].first < a.end) return false;
    }
    for (const At& a : ats)
        for (std::size_t k = a.before; k < entries[a.entry].records.size(); ++k) {
            const Record& r = entries[a.entry].records[k];
            if (r.blocks.size() > MOST_IN_RECORD) throw Fault("an index record lists more than 16383 blocks");
            if (r.trailer.size() != 6) throw Fault("an index record trailer is not 6 bytes");
        }
    auto tops = tree.top_blocks();
    if (tops.empty() || tops.back()->parts.empty()) throw Fault("the tree has no index block to install into");
    Block* last = tops.back();
    const std::int64_t pos = last->parts.front().is_raw() ? last->parts.front().raw()->pos : last->parts.front().block()->pos;
    // The new records written as index_body_of writes them into the tree's body and slots, the
    // last place first: the places before it stay where they are.
    Bytes& body = *tree.index_body;
    ptxtree::Slots& ties = *tree.index;
    for (auto a = ats.rbegin(); a != ats.rend(); ++a) {
        const std::vector<Record>& records = entries[a->entry].records;
        Bytes run;
        ptxtree::Slots tied;
        for (std::size_t k = a->before; k < records.size(); ++k) {
            const Record& r = records[k];
            const auto le = [&run](std::size_t v, int n) {
                for (int i = 0; i < n; ++i) run.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
            };
            run.push_back(static_cast<char>(r.kind));
            le(4 * r.blocks.size(), 2);
            le(r.blocks.size(), 2);
            for (Block* b : r.blocks) {
                tied.emplace_back(static_cast<std::uint32_t>(a->end + run.size()), b);
                le(0, 4);
            }
            run.append(r.trailer);
        }
        const auto shift = static_cast<std::uint32_t>(run.size());
        body.insert(a->end, run);
        const std::size_t count = records.size();
        for (int i = 0; i < 4; ++i) body[a->count_at + i] = static_cast<char>((count >> (8 * i)) & 0xff);
        for (auto t = ties.begin() + static_cast<std::ptrdiff_t>(a->slots); t != ties.end(); ++t) t->first += shift;
        ties.insert(ties.begin() + static_cast<std::ptrdiff_t>(a->slots), tied.begin(), tied.end());
    }
    last->edit().clear();
    last->edit().push_back(ptxtree::make_raw(pos, body));
    tree.index_entries = static_cast<int>(entries.size());
    return true;
}

std::size_t offset_count(const Model& entries) {
    std::size_t k = 0;
    for (const auto& e : entries) {
        for (const auto& r : e.records) k += r.blocks.size();
        for (const auto& s : e.steps) k += s.parent ? 1 : 0;
    }
    return k;
}

bool index_model_again(const Tree& tree, Model& carried) {
    if (!tree.index || !tree.index_body) return false;
    const ptxtree::Slots& held = *tree.index;
    ptxtree::Slots ties;
    ties.reserve(held.size());
    const Bytes body = index_body_of(carried, ties);
    const BytesView got = *tree.index_body, want = body;
    if (got.size() != want.size() || ties.size() != held.size()) return false;
    // The slots hold the blocks' offsets in the tree's body, zeros in the model's.
    std::size_t from = 0;
    for (std::size_t k = 0; k < ties.size(); ++k) {
        const std::size_t slot = ties[k].first;
        if (held[k].first != ties[k].first || got.substr(from, slot - from) != want.substr(from, slot - from)) return false;
        from = slot + 4;
    }
    if (got.substr(from) != want.substr(from)) return false;
    // The body names its blocks in the order the model's body was written in.
    std::size_t k = 0;
    for (Entry& e : carried) {
        for (Step& s : e.steps)
            if (s.parent) s.parent = held[k++].second;
        for (Record& r : e.records)
            for (Block*& b : r.blocks) b = held[k++].second;
    }
    return true;
}

bool index_round_trips(const Tree& tree) {
    if (!tree.index || !tree.index_body) return false;
    // The model of a body that parses writes the same grammar back, every record's head and
    // trailer as read: the two bodies differ only where a listed block's place is not the offset
    // listed. So where the tree's index lists the body's slots in the body's order, the places
    // are compared with the offsets, without the model.
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
    unsigned most = 0;
    ptxtree::index_offsets(*tree.index_body, listed, most);
    const ptxtree::Slots& held = *tree.index;
    if (most <= MOST_IN_RECORD && held.size() == listed.size() &&
        std::equal(held.begin(), held.end(), listed.begin(), [](const auto& h, const auto& l) { return h.first == l.first; })) {
        for (std::size_t k = 0; k < held.size(); ++k) {
            const Block* b = held[k].second;
            if (!b || b->pos < 0 || b->pos > 0xffffffffLL || b->pos != listed[k].second) return false;
        }
        return true;
    }
    ptxtree::Slots ties;
    Bytes body = index_body_of(index_model(tree), ties);
    for (const auto& [slot, b] : ties) {
        if (b->pos < 0 || b->pos > 0xffffffffLL) return false;
        common::set_le32(body, slot, static_cast<std::uint32_t>(b->pos));
    }
    return body == *tree.index_body;
}

bool path_is(const std::vector<Step>& st, const std::vector<std::pair<unsigned, Bytes>>& spec) {
    if (st.size() != spec.size()) return false;
    for (std::size_t i = 0; i < st.size(); ++i)
        if (st[i].ctype != spec[i].first || st[i].value != spec[i].second) return false;
    return true;
}

Bytes guid_candidate(const common::Sha256Stream& seeded, std::uint32_t k) {
    Bytes g = seeded.digest_with(p32(k)).substr(0, 16);
    g[7] = static_cast<char>((static_cast<unsigned char>(g[7]) & 0x0f) | 0x40);
    g[8] = static_cast<char>((static_cast<unsigned char>(g[8]) & 0x3f) | 0x80);
    return g;
}

namespace {

// The candidates taken in turn, `held` asked for a few at a time whether the session holds them.
std::vector<Bytes> fresh_guids_of(BytesView seed, const std::function<std::vector<bool>(const std::vector<Bytes>&)>& held) {
    common::Sha256Stream seeded;
    seeded.update(seed.data(), seed.size());
    std::vector<Bytes> out;
    std::vector<Bytes> ahead;
    std::vector<bool> in_plain;
    std::uint32_t from = 0;
    std::uint32_t k = 0;
    while (out.size() < static_cast<std::size_t>(SLOTS)) {
        need(k < 4096, "no ten fresh GUIDs among 4096 candidates");
        if (k - from >= ahead.size()) {
            from = k;
            ahead.clear();
            const std::uint32_t n = std::min<std::uint32_t>(4096 - k, static_cast<std::uint32_t>(SLOTS - out.size()) + 6);
            for (std::uint32_t j = k; j < k + n; ++j) ahead.push_back(guid_candidate(seeded, j));
            in_plain = held(ahead);
        }
        const std::size_t i = k - from;
        ++k;
        const Bytes& g = ahead[i];
        if (g.find('\x5a') != Bytes::npos) continue;
        if (in_plain[i]) continue;
        bool dup = false;
        for (const auto& h : out) dup = dup || h == g;
        if (dup) continue;
        out.push_back(g);
    }
    return out;
}

}  // namespace

std::vector<Bytes> fresh_guids(BytesView seed, BytesView plain) { return fresh_guids(seed, plain, {}); }

std::vector<Bytes> fresh_guids(BytesView seed, BytesView plain, const std::vector<BytesView>& more) {
    // Whether IN holds the candidates is found in one pass over IN for each few.
    return fresh_guids_of(seed, [&](const std::vector<Bytes>& ahead) {
        std::vector<bool> held;
        for (const auto& at : common::occurrences(plain, ahead)) held.push_back(!at.empty());
        if (more.empty()) return held;
        // The other bytes searched in one pass too, joined: a place counts where it lies in one of them.
        Bytes joined;
        std::vector<std::size_t> ends;
        for (const BytesView m : more) {
            joined += m;
            ends.push_back(joined.size());
        }
        const auto found = common::occurrences(joined, ahead);
        for (std::size_t i = 0; i < ahead.size(); ++i)
            for (const std::size_t at : found[i]) {
                const std::size_t end = *std::upper_bound(ends.begin(), ends.end(), at);
                if (at + ahead[i].size() <= end) {
                    held[i] = true;
                    break;
                }
            }
        return held;
    });
}

std::vector<Bytes> fresh_guids(BytesView seed, const std::function<bool(BytesView)>& holds) {
    return fresh_guids_of(seed, [&](const std::vector<Bytes>& ahead) {
        std::vector<bool> held;
        for (const auto& g : ahead) held.push_back(holds(g));
        return held;
    });
}

// ---- read-back checks ---------------------------------------------------------------------

bool check_section(std::vector<std::string>& lines, const std::vector<Check>& checks) {
    lines.push_back("CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)");
    bool ok = true;
    for (const auto& [sentence, passed] : checks) {
        lines.push_back(std::string("  ") + (passed ? "ok  " : "FAIL") + "  " + sentence);
        ok = ok && passed;
    }
    return ok;
}

std::vector<Check> container_checks(Tree& tree, const Bytes& back, const Bytes& written, int blocks_in, int blocks_added) {
    std::vector<Check> checks;
    bool covered = true;
    try {
        tree.coverage();
    } catch (const ptxtree::ZudError&) {
        covered = false;
    }
    checks.emplace_back("every byte of OUT belongs to exactly one node", covered);
    checks.emplace_back("OUT read back equals what was written", back == written);
    ptxtree::Findings f;
    const bool same = tree.to_file_bytes(&f) == back;
    checks.emplace_back("OUT round-trips byte-identically through ptxtree, no size recomputed", same && f.empty());
    checks.emplace_back(common::cfmt("the pointer at 0x1b names OUT's last top-level block (0x%x)", tree.tail_ptr.value_or(0)),
                        tree.tail_ptr.has_value());
    checks.emplace_back(common::cfmt("the offset index parses and each of its %zu offsets is the start of a block",
                                     tree.index ? tree.index->size() : 0),
                        tree.index.has_value());
    checks.emplace_back(common::cfmt("blocks: %d in IN + %d added = %d in OUT", blocks_in, blocks_added, tree.nblocks),
                        tree.nblocks == blocks_in + blocks_added);
    return checks;
}

}  // namespace blocks
