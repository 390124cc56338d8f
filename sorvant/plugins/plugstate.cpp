#include "sorvant/plugins/plugstate.hpp"

#include <bit>

#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace plugstate {

namespace {

using blocks::need;

Bytes name_field(BytesView d, std::size_t p) {
    Bytes n(d.substr(p, 8));
    while (!n.empty() && n.back() == '\0') n.pop_back();
    return n;
}

void put_be64(Bytes& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

Bytes title_field() {
    Bytes t = TITLE;
    t.resize(32, '\0');
    return t;
}

}  // namespace

std::string repr_bytes(BytesView b) {
    const bool dq = b.find('\'') != BytesView::npos && b.find('"') == BytesView::npos;
    const char quote = dq ? '"' : '\'';
    std::string out = "b";
    out += quote;
    for (unsigned char c : b) {
        if (c == '\\' || c == static_cast<unsigned char>(quote)) out += '\\', out += static_cast<char>(c);
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
        else out += common::cfmt("\\x%02x", c);
    }
    return out + quote;
}

State parse(BytesView d) {
    const std::size_t L = d.size();
    need(L >= 64 && common::le32(d, 0) == 1, "the state does not begin with 1");
    const std::uint32_t n = common::le32(d, 4);
    need(n == common::be32(d, 8) && n == L - 12 && d.substr(12, 4) == "\xff\xff\xff\xff",
         "the state's lengths are not the ones taught (" + common::hex(d.substr(0, 16)) + ")");
    need(d.substr(28, 4) == "elck" && d.substr(32, 32) == title_field(),
         "not an elck chunk titled " + common::repr_text(TITLE));
    need(L >= 72, "the state does not end with four zero bytes");
    const Bytes flags(d.substr(64, 4));
    need(d.substr(L - 4) == BytesView("\0\0\0\0", 4), "the state does not end with four zero bytes");
    Entries entries;
    const std::size_t end = L - 4;
    for (std::size_t p = 68; p < end;) {
        need(p + 8 <= end, "an entry's name runs out");
        const Bytes name = name_field(d, p);
        const bool whole = name.rfind("l_", 0) == 0;
        need(whole || name.rfind("d_", 0) == 0, "entry name " + repr_bytes(d.substr(p, 8)) + " at " + std::to_string(p));
        if (whole) {
            need(p + 12 <= end, "a whole number runs out");
            entries.emplace_back(name, static_cast<std::int32_t>(common::be32(d, p + 8)));
            p += 12;
        } else {
            need(p + 16 <= end, "a double runs out");
            entries.emplace_back(name, std::bit_cast<double>(common::be_n(d, p + 8, 8)));
            p += 16;
        }
    }
    return {Bytes(d.substr(16, 12)), std::move(entries), flags};
}

Bytes build(BytesView ids, const Entries& entries, BytesView flags, const std::map<std::string, Bytes>& raw_doubles) {
    Bytes body(ids);
    body.append("elck").append(title_field()).append(flags);
    for (const auto& [name, value] : entries) {
        const bool whole = name.rfind("l_", 0) == 0;
        need(name.size() <= 8 && (whole || name.rfind("d_", 0) == 0), "an entry named " + common::repr_text(name));
        Bytes field = name;
        field.resize(8, '\0');
        body += field;
        if (whole) {
            const std::int32_t v = std::holds_alternative<std::int32_t>(value)
                                       ? std::get<std::int32_t>(value)
                                       : static_cast<std::int32_t>(std::get<double>(value));
            common::put_be32(body, static_cast<std::uint32_t>(v));
        } else if (auto raw = raw_doubles.find(name); raw != raw_doubles.end()) {
            body += raw->second;
        } else {
            const double v = std::holds_alternative<double>(value) ? std::get<double>(value)
                                                                   : static_cast<double>(std::get<std::int32_t>(value));
            put_be64(body, std::bit_cast<std::uint64_t>(v));
        }
    }
    body.append(4, '\0');
    const auto n = static_cast<std::uint32_t>(body.size() + 4);
    Bytes out;
    common::put_le32(out, 1);
    common::put_le32(out, n);
    common::put_be32(out, n);
    out.append("\xff\xff\xff\xff");
    return out + body;
}

std::vector<std::pair<std::string, std::size_t>> offsets(BytesView d) {
    std::vector<std::pair<std::string, std::size_t>> out;
    if (d.size() < 4) return out;
    for (std::size_t p = 68; p + 8 <= d.size() - 4;) {
        std::string name;
        for (unsigned char c : name_field(d, p)) {
            if (c > 0x7f) name += "\xef\xbf\xbd";
            else name += static_cast<char>(c);
        }
        const bool whole = name.rfind("l_", 0) == 0;
        out.emplace_back(name, p + 8);
        p += whole ? 12 : 16;
    }
    return out;
}

std::vector<InsertState> inserts(const ptxtree::Tree& tree) {
    std::vector<InsertState> out;
    ptxtree::Block* strips = nullptr;
    for (const auto& part : tree.parts)
        if (part.is_block() && part.block()->ctype == 0x2624) {
            strips = part.block();
            break;
        }
    if (!strips) return out;
    auto first_raw = [](const ptxtree::Block* b) -> const ptxtree::Raw* {
        return !b->parts.empty() && b->parts.front().is_raw() ? b->parts.front().raw() : nullptr;
    };
    for (ptxtree::Block* strip : strips->blocks()) {
        Bytes name = "?";
        blocks::descend(strip, [&](ptxtree::Block* b) {
            if (b->ctype != 0x2619) return true;
            const ptxtree::Raw* r = first_raw(b);
            if (!r) return true;
            name = blocks::pstr(r->data, 0).first;
            return false;
        });
        ptxtree::Block* slots = nullptr;
        blocks::descend(strip, [&](ptxtree::Block* b) {
            if (b->ctype != 0x2627) return true;
            slots = b;
            return false;
        });
        if (!slots) continue;
        int slot = 0;
        for (ptxtree::Block* member : slots->blocks()) {
            blocks::descend(member, [&](ptxtree::Block* b) {
                if (b->ctype == 0x1038)
                    if (const ptxtree::Raw* r = first_raw(b)) out.push_back({name, slot, r});
                return true;
            });
            ++slot;
        }
    }
    return out;
}

namespace {

constexpr const char* HELP =
    "usage: plugstate --read FILE.zud\n"
    "       plugstate --check FILE.zud [FILE.zud ...]\n"
    "\n"
    "Reads and builds the saved state of Avid stock plug-in inserts (EQ3, Dyn3, Channel Strip).\n"
    "An insert's state lies in a track's strip, from the strip's 0x2627 block of insert slots\n"
    "through the slot's member down to its 0x1038 block, whose first run is the state: two\n"
    "little-endian words (1 and the length), the length again big-endian, ff ff ff ff, 12\n"
    "identity bytes, an \"elck\" chunk titled \"Complete Controls State\", four flag bytes, then\n"
    "the controls, each an 8-byte name and a big-endian whole number (\"l_\") or double (\"d_\"),\n"
    "and four zero bytes.\n"
    "--read lists every state's controls; --check parses the state of every such insert of a\n"
    "save and builds it again from the names and values read, byte for byte.\n";

std::string value_text(const Value& v) {
    if (const double* d = std::get_if<double>(&v)) return common::cfmt("%.6g", *d);
    return std::to_string(std::get<std::int32_t>(v));
}

}  // namespace

int main(const std::vector<std::string>& argv, std::ostream& out) {
    if (argv.size() < 3 || (argv[1] != "--read" && argv[1] != "--check")) {
        out << HELP;
        return 2;
    }
    const bool read = argv[1] == "--read";
    int bad = 0;
    for (std::size_t f = 2; f < argv.size(); ++f) {
        const ptxtree::Loaded loaded = ptxtree::load(argv[f]);
        int n = 0, same = 0;
        for (const InsertState& e : inserts(*loaded.tree)) {
            const BytesView data = e.run->data;
            ++n;
            State st;
            try {
                st = parse(data);
            } catch (const Refuse& r) {
                const BytesView ids = data.size() > 16 ? data.substr(16, 12) : BytesView();
                out << "  " << repr_bytes(e.track) << " slot " << e.slot << ": " << data.size()
                    << " bytes, not read: " << r.what() << " (" << repr_bytes(ids) << ")\n";
                continue;
            }
            std::map<std::string, Bytes> rawd;
            for (const auto& [name, at] : offsets(data))
                if (name.rfind("d_", 0) == 0) rawd[name] = Bytes(data.substr(at, 8));
            const bool again = build(st.ids, st.entries, st.flags, rawd) == data;
            const bool plain = build(st.ids, st.entries, st.flags) == data;
            if (again)
                ++same;
            else
                ++bad;
            if (!read) continue;
            out << "  " << common::repr_text(common::utf8_lenient(e.track)) << " slot " << e.slot << ": "
                << repr_bytes(st.ids) << ", " << st.entries.size() << " entries" << (again ? "" : "  NOT BUILT AGAIN")
                << "\n";
            std::vector<std::string> parts;
            for (const auto& [name, v] : st.entries) parts.push_back(name + "=" + value_text(v));
            out << "      " << common::join(parts, "  ") << "\n";
            if (!plain) out << "      (some doubles are not the nearest double of their value: kept as written)\n";
        }
        const std::string& path = argv[f];
        out << path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1) << ": " << n
            << " insert state(s), " << same << " built again byte for byte\n";
    }
    return bad > 0 ? 1 : 0;
}

}  // namespace plugstate
