#include "app/state/duzeza_backup.hpp"

#include <cstdio>
#include <optional>
#include <utility>

#include "common/json.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"

namespace duzeza {

namespace {

enum class Kind { Bool, Mode3, Switch01, Scheme6, Scheme8, Size, Theme, Text, Colour };

struct KeyRow {
    const char* key;
    Kind kind;
    bool preset;
};

const KeyRow KEYS[] = {
    {"content.no_click", Kind::Bool, true},
    {"content.drop_alt_takes", Kind::Bool, true},
    {"content.skip_hidden", Kind::Bool, true},
    {"content.skip_inactive", Kind::Bool, true},
    {"content.no_stretch", Kind::Bool, true},
    {"tracks.keep_frozen", Kind::Bool, true},
    {"fades.plain", Kind::Bool, true},
    {"master.plain", Kind::Bool, true},
    {"midi.keep_inaudible", Kind::Bool, true},
    {"midi.truncate_to_clip", Kind::Bool, true},
    {"fx.no_placeholders", Kind::Bool, true},
    {"fx.prefer_clap", Kind::Bool, true},
    {"fx.no_stand_ins", Kind::Bool, true},
    {"fx.bypassed", Kind::Mode3, true},
    {"comments.mode", Kind::Mode3, true},
    {"timeline.tempo_ramps", Kind::Bool, true},
    {"color.no_track", Kind::Bool, true},
    {"color.no_clip", Kind::Bool, true},
    {"content.drop_alt_takes.reaper", Kind::Bool, true},
    {"content.no_stretch.reaper", Kind::Bool, true},
    {"content.no_video_audio.reaper", Kind::Bool, true},
    {"content.skip_hidden.reaper", Kind::Bool, true},
    {"fx.bypassed.reaper", Kind::Mode3, true},
    {"fx.no_stand_ins.reaper.protools", Kind::Bool, true},
    {"tracks.keep_frozen.reaper.protools", Kind::Bool, true},
    {"fades.plain.reaper.protools", Kind::Bool, true},
    {"master.plain.reaper.protools", Kind::Bool, true},
    {"color.track_scheme.reaper.protools", Kind::Scheme6, true},
    {"color.clip_scheme.reaper.protools", Kind::Scheme8, true},
    {"fx.no_placeholders.protools", Kind::Bool, true},
    {"media.share_audio", Kind::Bool, true},
    {"output.reveal_folder", Kind::Bool, true},
    {"notify.on_finish", Kind::Bool, true},
    {"output.suffix", Kind::Text, true},
    {"clips.pt_theme", Kind::Mode3, false},
    {"dest.mode", Kind::Mode3, false},
    {"media.copy.reaper", Kind::Bool, false},
    {"media.copy.beside", Kind::Bool, false},
    {"media.copy.folder", Kind::Bool, false},
    {"record.keep", Kind::Bool, false},
    {"ui.theme", Kind::Theme, false},
    {"ask.large_copy", Kind::Bool, false},
    {"ask.large_copy_gb", Kind::Size, false},
    {"crash.offer", Kind::Bool, false},
    {"updates.on_launch", Kind::Bool, false},
    {"library.group_by_folder", Kind::Bool, false},
    {"library.show_backups", Kind::Bool, false},
    {"library.show_own", Kind::Bool, false},
    {"library.only", Kind::Switch01, false},
    {"library.sort", Kind::Mode3, false},
};

const char* const EXCLUDED[] = {
    "terms.accepted", "terms.accepted_on", "usage.install",    "usage.asked",   "usage.share",
    "converter.path", "dest.path",         "library.root",     "library.hidden", "record.folder",
    "updates.skipped", "whatsnew.seen",    "help.tour_seen",   "ui.text_scale", "ui.view",
    "media.copy",     "media.copy.rev",    "media.copy_set",   nullptr,
};

const KeyRow* key_row(const std::string& key) {
    for (const KeyRow& r : KEYS)
        if (key == r.key) return &r;
    return nullptr;
}

std::optional<Kind> kind_of(const std::string& key) {
    if (const KeyRow* r = key_row(key)) return r->kind;
    const std::string prefix = "daw.color.";
    if (key.compare(0, prefix.size(), prefix) == 0 && daw_by_id(key.substr(prefix.size()))) return Kind::Colour;
    return std::nullopt;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim_blanks(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// An integer of 1 to 18 characters: an optional sign and one or more digits.
std::optional<long long> whole_number(const std::string& s) {
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    long long v = 0;
    for (std::size_t k = i; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
        v = v * 10 + (s[k] - '0');
    }
    return s[0] == '-' ? -v : v;
}

// --- JSON reading ---------------------------------------------------------------------

struct Json {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    std::string text;  // a string's decoded text, a number's own text, "1" or "0" for a bool
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    const Json* member(const char* name) const {
        for (const auto& [k, v] : members)
            if (k == name) return &v;
        return nullptr;
    }
    bool scalar() const { return type == Bool || type == Number || type == String; }
};

class Reader {
public:
    explicit Reader(const std::string& t, std::size_t start) : s_(t), i_(start) {}

    bool value(Json& out, int depth) {
        if (depth > 12) return false;
        blanks();
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.type = Json::String;
            return string(out.text);
        }
        if (word("true")) {
            out.type = Json::Bool;
            out.text = "1";
            return true;
        }
        if (word("false")) {
            out.type = Json::Bool;
            out.text = "0";
            return true;
        }
        if (word("null")) {
            out.type = Json::Null;
            return true;
        }
        return number(out);
    }

    void blanks() {
        while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
    }
    bool at_end() const { return i_ >= s_.size(); }

private:
    const std::string& s_;
    std::size_t i_;

    bool word(const char* w) {
        std::string_view v(w);
        if (s_.compare(i_, v.size(), v) != 0) return false;
        i_ += v.size();
        return true;
    }

    static bool number_char(char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

    bool number(Json& out) {
        std::size_t start = i_;
        if (s_[i_] == '-') ++i_;
        std::size_t run = i_;
        while (i_ < s_.size() && number_char(s_[i_])) ++i_;
        if (i_ == run) return false;
        out.type = Json::Number;
        out.text = s_.substr(start, i_ - start);
        return true;
    }

    bool hex4(unsigned& v) {
        if (i_ + 4 > s_.size()) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    static void put_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool string(std::string& out) {
        ++i_;  // the opening quote
        out.clear();
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned lo = 0;
                    if (i_ + 2 > s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') return false;
                    i_ += 2;
                    if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                put_utf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    bool array(Json& out, int depth) {
        ++i_;
        out.type = Json::Array;
        blanks();
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            return true;
        }
        for (;;) {
            if (out.items.size() >= 4000) return false;
            Json v;
            if (!value(v, depth + 1)) return false;
            out.items.push_back(std::move(v));
            blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (s_[i_] == ']') {
                ++i_;
                return true;
            }
            return false;
        }
    }

    bool object(Json& out, int depth) {
        ++i_;
        out.type = Json::Object;
        blanks();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return true;
        }
        for (;;) {
            if (out.members.size() >= 4000) return false;
            blanks();
            if (i_ >= s_.size() || s_[i_] != '"') return false;
            std::string name;
            if (!string(name)) return false;
            blanks();
            if (i_ >= s_.size() || s_[i_] != ':') return false;
            ++i_;
            Json v;
            if (!value(v, depth + 1)) return false;
            out.members.emplace_back(std::move(name), std::move(v));
            blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (s_[i_] == '}') {
                ++i_;
                return true;
            }
            return false;
        }
    }
};

// --- JSON writing ---------------------------------------------------------------------

// The backup's strings: TAB, LF and CR in their short forms.
std::string json_quoted(std::string_view s) { return common::json_bytes(s, true); }

bool preset_value_ok(bool session, const std::string& key, const std::string& value, std::string& out) {
    if (session && key == "output.suffix" && value == "<none>") {
        out = value;
        return true;
    }
    return backup_clean_value(key, value, out);
}

}  // namespace

long long copy_ask_gb_clamp(long long n) { return n <= 0 ? 1 : (n < 999 ? n : 999); }

const char* const* backup_excluded_keys() { return EXCLUDED; }

bool backup_travels(const std::string& key) { return kind_of(key).has_value(); }

bool backup_preset_key(const std::string& key) {
    const KeyRow* r = key_row(key);
    return r && r->preset;
}

bool backup_is_default_name(const std::string& name) { return ascii_lower(trim_blanks(name)) == "default"; }

bool backup_clean_value(const std::string& key, const std::string& value, std::string& out) {
    std::optional<Kind> kind = kind_of(key);
    if (!kind) return false;
    if (*kind == Kind::Text) {
        if (value.size() > 60) return false;
        for (char c : value) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) return false;
            if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return false;
        }
        out = value;
        return true;
    }
    std::string v = trim_blanks(value);
    auto in_range = [&](long long hi) {
        std::optional<long long> n = whole_number(v);
        if (!n || *n < 0 || *n > hi) return false;
        out = std::to_string(*n);
        return true;
    };
    switch (*kind) {
    case Kind::Bool: {
        std::string l = ascii_lower(v);
        if (l == "1" || l == "true" || l == "yes" || l == "on") out = "1";
        else if (l == "0" || l == "false" || l == "no" || l == "off") out = "0";
        else return false;
        return true;
    }
    case Kind::Mode3: return in_range(2);
    case Kind::Switch01: return in_range(1);
    case Kind::Scheme6: return in_range(5);
    case Kind::Scheme8: return in_range(7);
    case Kind::Size: {
        std::optional<long long> n = whole_number(v);
        if (!n) return false;
        out = std::to_string(copy_ask_gb_clamp(*n));
        return true;
    }
    case Kind::Theme: {
        std::string l = ascii_lower(v);
        if (l != "dark" && l != "light" && l != "system") return false;
        out = l;
        return true;
    }
    case Kind::Colour: {
        int i = palette_index(v);
        if (i < 0) return false;
        out = palette_at(i);
        return true;
    }
    case Kind::Text: break;
    }
    return false;
}

std::string backup_write(const std::map<std::string, std::string>& settings, const std::vector<BackupPreset>& presets,
                         const std::string& app, const std::string& written) {
    std::string out = "{\n";
    out += "  \"format\": \"quorvel-settings\",\n";
    out += "  \"version\": 1,\n";
    out += "  \"app\": " + json_quoted(app) + ",\n";
    out += "  \"written\": " + json_quoted(written) + ",\n";

    std::vector<std::string> lines;
    for (const auto& [key, value] : settings) {
        std::string clean;
        if (backup_clean_value(key, value, clean)) lines.push_back("    " + json_quoted(key) + ": " + json_quoted(clean));
    }
    if (lines.empty()) {
        out += "  \"settings\": {},\n";
    } else {
        out += "  \"settings\": {\n";
        for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
        out += "  },\n";
    }

    lines.clear();
    for (const BackupPreset& p : presets) {
        if (p.name.empty()) continue;
        std::string pairs;
        for (const auto& [key, value] : p.values) {
            std::string clean;
            if (!backup_preset_key(key) || !preset_value_ok(p.session, key, value, clean)) continue;
            if (!pairs.empty()) pairs += ", ";
            pairs += json_quoted(key) + ": " + json_quoted(clean);
        }
        lines.push_back("    {\"kind\": " + json_quoted(p.session ? "session" : "strip") + ", \"name\": " + json_quoted(p.name) +
                        ", \"values\": {" + pairs + "}}");
    }
    if (lines.empty()) {
        out += "  \"presets\": []\n";
    } else {
        out += "  \"presets\": [\n";
        for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
        out += "  ]\n";
    }
    out += "}\n";
    return out;
}

BackupStatus backup_read(const std::string& text, BackupFile& out, std::string& why) {
    out = BackupFile();
    why.clear();
    if (trim_blanks(text).empty()) return 1;
    if (text.size() > BACKUP_MAX_BYTES) {
        why = "larger than 2 MiB";
        return 2;
    }
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    Reader reader(text, start);
    Json top;
    if (!reader.value(top, 0)) {
        why = "not JSON";
        return 2;
    }
    reader.blanks();
    if (!reader.at_end() || top.type != Json::Object) {
        why = "not a JSON object";
        return 2;
    }
    const Json* format = top.member("format");
    if (!format || format->type != Json::String || format->text != BACKUP_FORMAT) {
        why = "format";
        return 2;
    }
    const Json* version = top.member("version");
    std::optional<long long> v;
    if (version && version->type == Json::Number) v = whole_number(version->text);
    if (!v || *v <= 0) {
        why = "version";
        return 2;
    }
    if (*v >= 2) {
        why = "version above 1";
        return 3;
    }
    const Json* settings = top.member("settings");
    if (!settings || settings->type != Json::Object) {
        why = "settings";
        return 2;
    }

    BackupFile file;
    file.version = static_cast<int>(*v);
    if (const Json* a = top.member("app"); a && a->type == Json::String) file.app = a->text;
    if (const Json* w = top.member("written"); w && w->type == Json::String) file.written = w->text;

    for (const auto& [key, value] : settings->members) {
        if (!backup_travels(key)) continue;
        std::string clean;
        if (!value.scalar() || !backup_clean_value(key, value.text, clean)) {
            why = key;
            return 4;
        }
        file.settings[key] = clean;
    }

    if (const Json* presets = top.member("presets")) {
        if (presets->type != Json::Array) {
            why = "presets";
            return 2;
        }
        for (const Json& el : presets->items) {
            if (el.type != Json::Object) continue;
            const Json* kind = el.member("kind");
            const Json* name = el.member("name");
            if (!kind || kind->type != Json::String || (kind->text != "strip" && kind->text != "session")) continue;
            if (!name || name->type != Json::String) continue;
            BackupPreset p;
            p.session = kind->text == "session";
            p.name = trim_blanks(name->text);
            if (p.name.empty() || p.name.size() > 240) continue;
            if (const Json* values = el.member("values"); values && values->type == Json::Object) {
                for (const auto& [key, value] : values->members) {
                    if (!backup_preset_key(key)) continue;
                    std::string clean;
                    if (!value.scalar() || !preset_value_ok(p.session, key, value.text, clean)) {
                        why = "preset " + p.name + ": " + key;
                        return 4;
                    }
                    p.values[key] = clean;
                }
            }
            auto taken = [&](const std::string& n) {
                for (const BackupPreset& q : file.presets)
                    if (q.session == p.session && q.name == n) return true;
                return false;
            };
            if (backup_is_default_name(p.name)) {
                std::string candidate = "Default (imported)";
                for (int n = 2; taken(candidate); ++n) candidate = "Default (imported " + std::to_string(n) + ")";
                p.name = candidate;
            }
            if (taken(p.name)) continue;
            file.presets.push_back(std::move(p));
        }
    }
    out = std::move(file);
    return 0;
}

std::string backup_refusal(BackupStatus status) {
    switch (status) {
    case 0: return "";
    case 1: return "That file is empty.";
    case 2: return "That file is not a quorvel settings file.";
    case 3: return "That file was written by a newer quorvel. Update quorvel to import it.";
    case 4: return "That file holds a setting value quorvel does not accept.";
    default: return "That file could not be imported.";
    }
}

}  // namespace duzeza
