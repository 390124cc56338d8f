#include "harlune/session/melodyne.hpp"

#include <cstring>
#include <iterator>
#include <set>

#include "common/text.hpp"
#include "common/inflate.hpp"

namespace ara {

std::string Archive::cname(std::uint32_t number) const {
    for (const Class& c : classes)
        if (c.number == number) return c.name;
    return {};
}

const Entry* Archive::element(std::uint32_t id) const {
    auto e = entry_of.find(id);
    return e == entry_of.end() || e->second >= entries.size() ? nullptr : &entries[e->second];
}

std::string Archive::class_of(std::uint32_t id) const {
    const Entry* e = element(id);
    return e && e->cls < classes.size() ? classes[e->cls].name : std::string();
}

Archive::FieldAt Archive::field_offset(std::uint32_t id, std::string_view field) const {
    const Entry* e = element(id);
    if (!e || e->cls >= classes.size()) return {};
    std::uint64_t at = 0;
    for (const Field& f : classes[e->cls].fields) {
        if (f.name == field) return {static_cast<std::int64_t>(at), static_cast<char>(f.b)};
        at += static_cast<std::uint64_t>(f.a) * f.c;
    }
    return {};
}

std::int64_t Archive::ref(std::uint32_t id, std::string_view field) const {
    const FieldAt f = field_offset(id, field);
    if (f.offset < 0 || f.type != '^') return -1;
    const std::string& fixed = element(id)->name;
    const auto at = static_cast<std::uint64_t>(f.offset);
    if (fixed.size() < at + 4) return -1;
    const std::uint32_t v = common::le32(fixed, at);
    return v == NO_ELEMENT ? -1 : static_cast<std::int64_t>(v);
}

std::int64_t Archive::integer(std::uint32_t id, std::string_view field) const {
    const FieldAt f = field_offset(id, field);
    if (f.offset < 0 || f.type != 'i') return -1;
    const std::string& fixed = element(id)->name;
    const auto at = static_cast<std::uint64_t>(f.offset);
    if (fixed.size() < at + 4) return -1;
    return static_cast<std::int32_t>(common::le32(fixed, at));
}

std::vector<std::uint32_t> Archive::list(std::uint32_t id) const {
    const Entry* e = element(id);
    if (!e) return {};
    const auto g = zud::gn_layout(e->data);
    if (!g || g->refs < 4) return {};
    const std::uint64_t count = common::le32(e->data, g->refs_at);
    if (g->refs_at + 4 + 4 * count > e->data.size()) return {};
    std::vector<std::uint32_t> out;
    out.reserve(count);
    for (std::uint64_t k = 0; k < count; ++k) out.push_back(common::le32(e->data, g->refs_at + 4 + 4 * k));
    return out;
}

std::vector<std::uint32_t> Archive::children(std::uint32_t id) const {
    const Entry* e = element(id);
    if (!e || e->cls >= classes.size()) return {};
    std::vector<std::uint32_t> out;
    std::uint64_t at = 0;
    for (const Field& f : classes[e->cls].fields) {
        if (f.b == '^')
            for (std::uint64_t v = 0; v < f.a; ++v) {
                const std::uint64_t p = at + v * f.c;
                if (e->name.size() < p + 4) break;
                const std::uint32_t r = common::le32(e->name, p);
                if (r != NO_ELEMENT) out.push_back(r);
            }
        at += static_cast<std::uint64_t>(f.a) * f.c;
    }
    if (classes[e->cls].name == "GNList")
        for (std::uint32_t r : list(id))
            if (r != NO_ELEMENT) out.push_back(r);
    return out;
}

std::vector<std::uint32_t> Archive::closure(std::uint32_t id) const {
    std::vector<std::uint32_t> out, stack{id};
    std::set<std::uint32_t> seen;
    while (!stack.empty()) {
        const std::uint32_t v = stack.back();
        stack.pop_back();
        if (!seen.insert(v).second) continue;
        out.push_back(v);
        const std::vector<std::uint32_t> kids = children(v);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

std::optional<std::string> Archive::string_text(std::uint32_t id) const {
    const Entry* e = element(id);
    return e ? zud::gn_string_text(e->data) : std::nullopt;
}

}  // namespace ara

namespace zud {

namespace {

constexpr std::uint16_t ARCHIVE = 0x480c;
constexpr std::uint16_t PLUGIN = 0x4807;
constexpr std::uint16_t OUTER = 0x480b;
constexpr std::uint16_t INNER = 0x480a;
constexpr std::uint16_t CLIP_ENTRY = 0x2629;
constexpr std::uint16_t CLIP = 0x2628;
constexpr std::uint64_t MAX_TEXT = 1024;
constexpr std::string_view BLOB_TAG{"GNBKVAi\0", 8};

// A header at p of content type ct and size above 1 that ends by bound; its end.
std::uint64_t record_end(BytesView d, std::uint64_t p, std::uint16_t ct, std::uint64_t bound) {
    if (!rd::fits(d, p, 9) || rd::u8(d, p) != 0x5a || rd::u8(d, p + 2) != 0 || rd::u16(d, p + 7) != ct) return 0;
    const std::uint64_t size = rd::u32(d, p + 3);
    if (size <= 1 || p + size + 7 > bound) return 0;
    return p + size + 7;
}

// The text of 1 to 1024 bytes whose length is at p, when it ends by bound.
bool text_by(BytesView d, std::uint64_t p, std::uint64_t bound, std::string& out) {
    const std::uint64_t n = rd::u32(d, p);
    if (n < 1 || n > MAX_TEXT || p + 4 + n > bound) return false;
    out.assign(d.substr(p + 4, n));
    return true;
}

AraId id_at(BytesView d, std::uint64_t p) {
    AraId id{};
    std::memcpy(id.data(), d.data() + p, id.size());
    return id;
}

// Reads the u32s of the archive in order, failing once the bytes run out.
class Reader {
public:
    explicit Reader(const Bytes& b) : b_(b) {}
    bool u32(std::uint32_t& v) {
        if (b_.size() - pos_ < 4) return false;
        v = common::le32(b_, pos_);
        pos_ += 4;
        return true;
    }
    bool u8(std::uint8_t& v) {
        if (b_.size() - pos_ < 1) return false;
        v = static_cast<std::uint8_t>(b_[pos_++]);
        return true;
    }
    bool bytes(std::uint64_t n, std::string& out) {
        if (b_.size() - pos_ < n) return false;
        out.assign(b_, pos_, n);
        pos_ += n;
        return true;
    }
    bool at_end() const { return pos_ == b_.size(); }

private:
    const Bytes& b_;
    std::size_t pos_ = 0;
};

bool confined(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

void find_ara_items(BytesView d, std::vector<AraItem>& items, std::map<std::string, std::int32_t>& clips) {
    items.clear();
    clips.clear();
    const std::uint64_t length = d.size();
    for (std::uint64_t i = 0; i + 10 <= length;) {
        const std::uint64_t e = record_end(d, i, ARCHIVE, length);
        std::string kind;
        if (!e || !(i + 13 <= e) || !text_by(d, i + 9, e, kind)) {
            ++i;
            continue;
        }
        std::string plugin;
        bool have_plugin = false;
        for (std::uint64_t k = i + 13 + kind.size(); k + 9 < e;) {
            if (!have_plugin) {
                const std::uint64_t pe = record_end(d, k, PLUGIN, e);
                if (pe && pe >= k + 25 && text_by(d, k + 21, pe, plugin)) have_plugin = true;
            }
            const std::uint64_t h = record_end(d, k, OUTER, e);
            if (!h) {
                ++k;
                continue;
            }
            AraItem item;
            item.plugin = plugin;
            item.archive_kind = kind;
            if (h >= k + 25) item.outer_id = id_at(d, k + 9);
            if (h < k + 29 || !text_by(d, k + 25, h, item.outer_name)) {
                ++k;
                continue;
            }
            for (std::uint64_t m = k + 29 + item.outer_name.size(); m + 9 < h;) {
                const std::uint64_t t = record_end(d, m, INNER, h);
                if (!t || t < m + 25) {
                    ++m;
                    continue;
                }
                AraItem inner = item;
                inner.inner_id = id_at(d, m + 9);
                if (t >= m + 29) text_by(d, m + 25, t, inner.inner_name);
                items.push_back(std::move(inner));
                m = t;
            }
            k = h;
        }

        std::string document;
        for (std::uint64_t j = i + 13 + kind.size() + 7; j < e; ++j) {
            if (d.substr(j - 3, 3) != "ds_") continue;
            const std::uint64_t n = rd::u32(d, j - 7);
            if (n >= 1 && n <= MAX_TEXT && j - 3 + n <= e) {
                document.assign(d.substr(j - 3, n));
                break;
            }
        }
        for (AraItem& it : items)
            if (it.document.empty() && it.archive_kind == kind) it.document = document;
        i = e;
    }

    if (items.empty()) return;
    for (std::uint64_t j = 0; j + 10 <= length; ++j) {
        if (rd::u8(d, j) != 0x5a || rd::u16(d, j + 7) != CLIP_ENTRY || rd::head_block(d, j)) continue;
        const std::uint64_t size = rd::u32(d, j + 3);
        if (size <= 23 || j + size + 7 > length) continue;
        if (rd::u8(d, j + 9) != 0x5a || rd::u16(d, j + 16) != CLIP) continue;
        const std::uint64_t n = rd::u32(d, j + 18);
        if (n < 1 || n > 400 || size - 2 < n + 13) continue;
        const std::string name(d.substr(j + 22, n));
        if (size - 2 < n + 29) continue;
        const BytesView rest = d.substr(j + n + 22, j + size + 7 - (j + n + 22));
        for (std::size_t k = 0; k < items.size(); ++k) {
            const BytesView id(reinterpret_cast<const char*>(items[k].inner_id.data()), items[k].inner_id.size());
            if (rest.find(id) != BytesView::npos) {
                clips[name] = static_cast<std::int32_t>(k);
                break;
            }
        }
    }
}

std::optional<GnLayout> gn_layout(std::string_view x) {
    if (x.size() < 4) return std::nullopt;
    const std::uint64_t n = common::le32(x, 0);
    if (n == 0) return std::nullopt;
    const std::uint64_t base = 13 * (n - 1);
    if (x.size() < base + 20) return std::nullopt;
    const std::uint32_t r = common::le32(x, base + 12), rp = common::le32(x, base + 16);
    if (rp < r) return std::nullopt;
    GnLayout g;
    g.keys = static_cast<std::size_t>(n - 1);
    g.r_at = static_cast<std::size_t>(base + 12);
    g.payload_at = static_cast<std::size_t>(base + 20);
    g.payload = rp - r;
    g.refs_at = g.payload_at + g.payload;
    g.refs = r;
    if (x.size() < static_cast<std::uint64_t>(g.refs_at) + r) return std::nullopt;
    return g;
}

std::string gn_set_list(const std::string& extra, const std::vector<std::uint32_t>& ids) {
    const auto g = gn_layout(extra);
    if (!g) return extra;
    const auto k = static_cast<std::uint32_t>(ids.size());
    std::string out = extra.substr(0, g->r_at);
    common::put_le32(out, 4 + 4 * k);
    common::put_le32(out, 4 + 4 * k + static_cast<std::uint32_t>(g->payload));
    out.append(extra, g->payload_at, g->payload);
    common::put_le32(out, k);
    for (std::uint32_t id : ids) common::put_le32(out, id);
    return out;
}

std::optional<std::string> gn_string_text(std::string_view x) {
    if (x.size() < 20) return std::nullopt;
    const std::uint32_t t = common::le32(x, 12);
    if (t == 0 || common::le32(x, 16) != t || x.size() != static_cast<std::uint64_t>(t) + 20) return std::nullopt;
    return std::string(x.substr(20, t - 1));
}

std::string gn_string_data(std::string_view old_extra, std::string_view text) {
    std::string out(old_extra.substr(0, std::min<std::size_t>(12, old_extra.size())));
    const auto n = static_cast<std::uint32_t>(text.size() + 1);
    common::put_le32(out, n);
    common::put_le32(out, n);
    out.append(text);
    out.push_back('\0');
    return out;
}

bool unpack_ara_blob(const Bytes& file, Bytes& out) {
    if (file.size() <= 21 || BytesView(file).substr(0, BLOB_TAG.size()) != BLOB_TAG) return false;
    const std::uint64_t n = common::le32(file, 16);
    if (file.size() < n + 20) return false;
    Bytes inflated;
    if (!common::inflate_zlib(BytesView(file).substr(20, n), inflated)) return false;
    out = std::move(inflated);
    return true;
}

namespace {

bool parse_archive(ara::Archive& archive, const Bytes& bytes) {
    Reader r(bytes);
    std::uint32_t count = 0;
    if (!r.u32(count)) return false;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t n = 0;
        std::string s;
        if (!r.u32(n) || !r.bytes(n, s)) return false;
        archive.string_table.push_back(std::move(s));
    }
    if (!r.u32(count)) return false;
    for (std::uint32_t k = 0; k < count; ++k) {
        ara::Class c;
        std::uint32_t n = 0, fields = 0;
        if (!r.u32(n) || !r.bytes(n, c.name) || !r.u32(c.number) || !r.u32(fields)) return false;
        for (std::uint32_t f = 0; f < fields; ++f) {
            std::uint32_t name = 0;
            ara::Field fd;
            if (!r.u32(name) || !r.u32(fd.a) || !r.u8(fd.b) || !r.u32(fd.c)) return false;
            if (name >= archive.string_table.size()) return false;
            fd.name = archive.string_table[name];
            c.fields.push_back(std::move(fd));
        }
        archive.classes.push_back(std::move(c));
    }
    if (!r.u32(count)) return false;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t v = 0;
        if (!r.u32(v)) return false;
        archive.class_table.push_back(v);
    }
    std::uint32_t keys = 0;
    if (!r.u32(keys)) return false;
    std::vector<std::uint32_t> key_list;
    for (std::uint32_t k = 0; k < keys; ++k) {
        std::uint32_t v = 0;
        if (!r.u32(v)) return false;
        key_list.push_back(v);
    }
    for (std::uint32_t k = 0; k < keys; ++k) {
        std::uint32_t total = 0, n = 0;
        ara::Entry e;
        if (!r.u32(total) || !r.u32(n)) return false;
        if (total < static_cast<std::uint64_t>(n) + 4) return false;
        if (!r.bytes(n, e.name) || !r.bytes(total - n - 4, e.data)) return false;
        e.key = key_list[k];
        if (e.key >= archive.class_table.size()) return false;
        e.cls = archive.class_table[e.key];
        if (e.cls >= archive.classes.size()) return false;
        archive.entry_of[e.key] = archive.entries.size();
        archive.entries.push_back(std::move(e));
    }
    return r.at_end();
}

}  // namespace

bool split_ara_archive(ara::Archive& archive, const Bytes& bytes) {
    // Parsed apart first, so that a damaged archive adds nothing.
    ara::Archive parsed;
    if (!parse_archive(parsed, bytes)) return false;
    const std::size_t before = archive.entries.size();
    auto append = [](auto& to, auto& from) { std::move(from.begin(), from.end(), std::back_inserter(to)); };
    append(archive.string_table, parsed.string_table);
    append(archive.classes, parsed.classes);
    append(archive.class_table, parsed.class_table);
    append(archive.entries, parsed.entries);
    for (auto [key, index] : parsed.entry_of) archive.entry_of[key] = before + index;
    return true;
}

std::string ara_document_path(const std::string& session_folder, const std::string& folder_name, const std::string& file_name,
                              std::string& error) {
    const std::string folder = folder_name.empty() ? std::string("Melodyne") : folder_name;
    for (const std::string* name : {&folder, &file_name}) {
        if (confined(*name)) continue;
        error = common::cfmt("The Melodyne name %s reaches outside the session's \"%s\" folder, so it was not read.",
                             common::repr_text(*name).c_str(), ARA_FOLDER);
        return {};
    }
    return session_folder + ARA_FOLDER + "/" + folder + "/" + file_name;
}

}  // namespace zud
