/*
 * Decides which settings may go into a backup, brings their values to one canonical form, and
 * writes and reads the backup's JSON text. A single key table drives both directions: writing
 * leaves out what it does not accept, while reading skips unknown keys but refuses the whole file
 * for a bad value of a known one. Preset values pass through the same cleaning after a narrower
 * key check, with one extra value allowed for session presets. Reading goes from size and syntax
 * to format, version, settings and presets, and hands over a result only when all of them pass.
 */
#include "app/state/duzeza_backup.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <optional>
#include <utility>

#include "common/json.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"

namespace duzeza {

namespace {

// The kind selects the check in backup_clean_value. Mode3 takes 0 to 2, Switch01 0 to 1, Scheme6 0
// to 5 and Scheme8 0 to 7.
enum class Kind { Bool, Mode3, Switch01, Scheme6, Scheme8, Size, Theme, Text, Colour };

struct KeyRow {
    const char* key;
    Kind kind;
    // True when the key may also stand in a preset; a row with false travels in the settings
    // alone.
    bool preset;
};

// A row here is what makes a key travel, in writing and reading alike. Keys match exactly, so
// "fx.bypassed.reaper" needs its own row beside "fx.bypassed" and takes nothing from it.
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

// This list is handed out by backup_excluded_keys, but backup_travels does not consult it. What
// keeps a key out of the backup is having no row in KEYS, so a key added here must not have one
// there.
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
    // Table rows come first. The colour keys below have no row, which is why backup_preset_key is
    // false for them and they travel only as settings.
    if (const KeyRow* r = key_row(key)) return r->kind;
    const std::string prefix = "daw.color.";
    // A key shorter than the prefix fails the comparison, so substr is never asked to start beyond
    // its end. The rest of the key must be an id that daw_by_id finds.
    if (key.compare(0, prefix.size(), prefix) == 0 && daw_by_id(key.substr(prefix.size()))) return Kind::Colour;
    return std::nullopt;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim_blanks(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    // Text made up of blanks alone leaves b equal to e and gives an empty string.
    return s.substr(b, e - b);
}

// An integer of 1 to 18 characters: an optional sign and one or more digits.
std::optional<long long> whole_number(const std::string& s) {
    // Eighteen digits stay below the largest long long, about 9.2 times 10 to the 18th, so the sum
    // below cannot overflow.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    // A sign without digits is no number. "+07" gives 7 and "-0" gives 0.
    if (i == s.size()) return std::nullopt;
    long long v = 0;
    for (std::size_t k = i; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
        v = v * 10 + (s[k] - '0');
    }
    return s[0] == '-' ? -v : v;
}

// --- JSON reading ---------------------------------------------------------------------

// The reader's limits on what Qt's parser took: a value at most 12 containers deep, at most
// 4000 elements or members in each, and no surrogate escape without its pair.
constexpr int MOST_DEPTH = 12;
constexpr qsizetype MOST_ITEMS = 4000;

bool paired_surrogates(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A proper pair is stepped over as one. Half a pair, or a low half before a high one, has
        // no UTF-8 form and fails.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
        else if (s[i].isSurrogate()) return false;
    }
    return true;
}

bool within_limits(const QJsonValue& v, int depth) {
    // The top object is depth 0 and plain values count as a level too, so a value at depth 12
    // passes and one at depth 13 does not.
    if (depth > MOST_DEPTH) return false;
    if (v.isString()) return paired_surrogates(v.toString());
    if (!v.isArray() && !v.isObject()) return true;
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        if (a.size() > MOST_ITEMS) return false;
        for (const QJsonValue& e : a)
            if (!within_limits(e, depth + 1)) return false;
        return true;
    }
    const QJsonObject o = v.toObject();
    if (o.size() > MOST_ITEMS) return false;
    // Member names are checked as well as values, since they too become UTF-8 keys later.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!paired_surrogates(it.key()) || !within_limits(it.value(), depth + 1)) return false;
    return true;
}

// The text of a value that a setting may hold: "1" or "0" for a truth value, a whole number
// in decimal, another number in a form that is not one, a string's own text.
std::optional<std::string> scalar_text(const QJsonValue& v) {
    if (v.isBool()) return std::string(v.toBool() ? "1" : "0");
    if (v.isString()) return v.toString().toStdString();
    // Null, arrays and objects have no text; for a travelling key the reader then refuses the
    // file.
    if (!v.isDouble()) return std::nullopt;
    const QVariant n = v.toVariant();
    if (n.typeId() == QMetaType::LongLong) return std::to_string(n.toLongLong());
    // A fraction such as 1.5 becomes "1.5" and a huge number such as 1e20 becomes "1e+20". The
    // point or the letter makes whole_number reject them, so they are not rounded into a setting.
    return QByteArray::number(v.toDouble(), 'g', 17).toStdString();
}

std::optional<std::string> string_text(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return v.toString().toStdString();
}

// --- JSON writing ---------------------------------------------------------------------

// The backup's strings: TAB, LF and CR in their short forms.
std::string json_quoted(std::string_view s) { return common::json_bytes(s, true); }

bool preset_value_ok(bool session, const std::string& key, const std::string& value, std::string& out) {
    // The general text check refuses "<" and ">", so this value can pass only here, and only in a
    // session preset. In a strip preset or in the settings it is refused.
    if (session && key == "output.suffix" && value == "<none>") {
        out = value;
        return true;
    }
    return backup_clean_value(key, value, out);
}

}  // namespace

// Gives 1 for -5 and 0, 50 for 50, and 999 for 5000.
long long copy_ask_gb_clamp(long long n) { return n <= 0 ? 1 : (n < 999 ? n : 999); }

const char* const* backup_excluded_keys() { return EXCLUDED; }

bool backup_travels(const std::string& key) { return kind_of(key).has_value(); }

bool backup_preset_key(const std::string& key) {
    const KeyRow* r = key_row(key);
    return r && r->preset;
}

// Blanks at the ends and ASCII case do not count: " DEFAULT " is the default name too.
bool backup_is_default_name(const std::string& name) { return ascii_lower(trim_blanks(name)) == "default"; }

// Writes out only on success, so after a refusal the caller's string is as it was.
bool backup_clean_value(const std::string& key, const std::string& value, std::string& out) {
    std::optional<Kind> kind = kind_of(key);
    if (!kind) return false;
    if (*kind == Kind::Text) {
        // The limit counts UTF-8 bytes, not characters. Text is not trimmed, and an empty text is
        // accepted.
        if (value.size() > 60) return false;
        for (char c : value) {
            // Where char is signed, bytes of non-ASCII characters would be negative and fall under
            // the control character test; the cast prevents that.
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) return false;
            if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return false;
        }
        out = value;
        return true;
    }
    std::string v = trim_blanks(value);
    // Turning the number back into text gives one spelling per value: "+02" is stored as "2". For
    // Mode3, "3" is refused, not lowered.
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
        // Unlike the other numbers, a size out of range is pulled in instead of refused: "0"
        // becomes "1" and "5000" becomes "999".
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
        // Stores the palette's own spelling of the colour rather than the one passed in.
        out = palette_at(i);
        return true;
    }
    // Text has already returned above; the label is here so that the switch names all the kinds.
    case Kind::Text: break;
    }
    return false;
}

// The time arrives as an argument and both settings and preset values come in key order, so equal
// arguments give equal text.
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
        // Callers may pass their whole settings map: keys that do not travel and values that are
        // not accepted are dropped here without a report.
        if (backup_clean_value(key, value, clean)) lines.push_back("    " + json_quoted(key) + ": " + json_quoted(clean));
    }
    if (lines.empty()) {
        out += "  \"settings\": {},\n";
    } else {
        out += "  \"settings\": {\n";
        // The comma follows each line but the last, as JSON allows none before the closing brace.
        for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
        out += "  },\n";
    }

    lines.clear();
    for (const BackupPreset& p : presets) {
        // The reader skips a preset without a name, so none is written.
        if (p.name.empty()) continue;
        std::string pairs;
        for (const auto& [key, value] : p.values) {
            std::string clean;
            if (!backup_preset_key(key) || !preset_value_ok(p.session, key, value, clean)) continue;
            if (!pairs.empty()) pairs += ", ";
            pairs += json_quoted(key) + ": " + json_quoted(clean);
        }
        // A preset whose values were all dropped is still written, with empty values, and the
        // reader keeps such a preset.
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
    // The result is cleared first and filled on the last step, so any refusal leaves it empty,
    // with version 0 and the detail in why.
    out = BackupFile();
    why.clear();
    // Blank text is tested before size, so a file of nothing but spaces counts as empty however
    // long it is.
    if (trim_blanks(text).empty()) return 1;
    // A text of exactly 2097152 bytes is still read.
    if (text.size() > BACKUP_MAX_BYTES) {
        why = "larger than 2 MiB";
        return 2;
    }
    // Steps over a UTF-8 byte order mark. A file holding nothing else is not blank by the test
    // above and ends as "not JSON".
    const std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(text.data() + start, static_cast<qsizetype>(text.size() - start)), &error);
    // Separates text that begins with a whole value but is no single object, such as "{} x" or
    // "[1]", from text that is broken, such as "{". Both give status 2 and differ only in why.
    if (error.error == QJsonParseError::GarbageAtEnd || (error.error == QJsonParseError::NoError && !doc.isObject())) {
        why = "not a JSON object";
        return 2;
    }
    const QJsonObject top = doc.object();
    if (error.error != QJsonParseError::NoError || !within_limits(top, 0)) {
        why = "not JSON";
        return 2;
    }
    // A missing or non-string format yields no value, which compares unequal and is refused too.
    if (string_text(top.value("format")) != BACKUP_FORMAT) {
        why = "format";
        return 2;
    }
    const QJsonValue version = top.value("version");
    std::optional<long long> v;
    // The version must be a JSON number: the string "1" is refused, and so is 1.5. scalar_text has
    // a result for any number, so it can be dereferenced here.
    if (version.isDouble()) v = whole_number(*scalar_text(version));
    if (!v || *v <= 0) {
        why = "version";
        return 2;
    }
    // Tested before the settings are looked at, so a newer file is reported as newer even if its
    // settings are laid out differently.
    if (*v >= 2) {
        why = "version above 1";
        return 3;
    }
    if (!top.value("settings").isObject()) {
        why = "settings";
        return 2;
    }
    const QJsonObject settings = top.value("settings").toObject();

    BackupFile file;
    file.version = static_cast<int>(*v);
    // The app and the date are informative: missing or of another type, they become empty and do
    // not refuse the file.
    file.app = string_text(top.value("app")).value_or("");
    file.written = string_text(top.value("written")).value_or("");

    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const std::string key = it.key().toStdString();
        // Unknown and excluded keys are passed over, whatever their values.
        if (!backup_travels(key)) continue;
        const std::optional<std::string> value = scalar_text(it.value());
        std::string clean;
        if (!value || !backup_clean_value(key, *value, clean)) {
            why = key;
            return 4;
        }
        file.settings[key] = clean;
    }

    // Presets may be absent, but if the member is there it must be an array; null is refused.
    if (top.contains("presets")) {
        if (!top.value("presets").isArray()) {
            why = "presets";
            return 2;
        }
        for (const QJsonValue& element : top.value("presets").toArray()) {
            // An element that is no object turns into an empty one, has no kind, and is skipped
            // below.
            const QJsonObject el = element.toObject();
            const std::optional<std::string> kind = string_text(el.value("kind"));
            const std::optional<std::string> name = string_text(el.value("name"));
            if (!kind || (*kind != "strip" && *kind != "session") || !name) continue;
            BackupPreset p;
            p.session = *kind == "session";
            p.name = trim_blanks(*name);
            // The name is measured in bytes after trimming. Such a preset is skipped without
            // refusing the file.
            if (p.name.empty() || p.name.size() > 240) continue;
            // Missing or malformed values leave the preset empty but still imported.
            if (const QJsonValue values = el.value("values"); values.isObject()) {
                const QJsonObject members = values.toObject();
                for (auto it = members.begin(); it != members.end(); ++it) {
                    const std::string key = it.key().toStdString();
                    if (!backup_preset_key(key)) continue;
                    const std::optional<std::string> value = scalar_text(it.value());
                    std::string clean;
                    // A bad value of a known preset key refuses the whole file, including the
                    // settings already read.
                    if (!value || !preset_value_ok(p.session, key, *value, clean)) {
                        why = "preset " + p.name + ": " + key;
                        return 4;
                    }
                    p.values[key] = clean;
                }
            }
            auto taken = [&](const std::string& n) {
                // Names need to be unique only within a kind, so a strip and a session preset may
                // share one.
                for (const BackupPreset& q : file.presets)
                    if (q.session == p.session && q.name == n) return true;
                return false;
            };
            if (backup_is_default_name(p.name)) {
                std::string candidate = "Default (imported)";
                // The imported default gets a free name instead of being dropped. If the first
                // candidate is taken, "Default (imported 2)" is tried, then 3 and so on; the
                // presets are finite, so the search ends.
                for (int n = 2; taken(candidate); ++n) candidate = "Default (imported " + std::to_string(n) + ")";
                p.name = candidate;
            }
            // Of presets with the same kind and exact name, the first in the file wins.
            if (taken(p.name)) continue;
            file.presets.push_back(std::move(p));
        }
    }
    out = std::move(file);
    return 0;
}

// The general sentence for a status; the reader's why holds the particular key or member and is
// not used here.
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
