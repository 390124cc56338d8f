#include "harlune/front/convert.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "common/text.hpp"
#include "harlune/front/closing.hpp"
#include "harlune/stages/files.hpp"
#include "harlune/stages/media.hpp"
#include "harlune/stages/medialist.hpp"
#include "harlune/session/ptformat.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/plugins/pluginrows.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/rpp/rpp_project.hpp"
#include "harlune/session/scans.hpp"
#include "harlune/stages/stage_clipedits.hpp"
#include "harlune/stages/stage_clips.hpp"
#include "harlune/stages/stage_mixer.hpp"
#include "harlune/stages/stage_rows.hpp"
#include "harlune/session/trackcolors.hpp"
#include "harlune/session/tracktable.hpp"
#include "harlune/session/views.hpp"
#include "harlune/session/warp.hpp"
#include "harlune/stages/outputs.hpp"
#include "harlune/front/support.hpp"

namespace zud {

namespace {

using ptformat::PTFFormat;

constexpr std::int64_t LOAD_RATE = 48000;

bool ends_with_older_extension(const std::string& path) {
    if (path.size() < 5) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".ptf" || tail == ".pts";
}

// Byte 0 is 3 and byte 18 (the xor type) is 1: the scrambling of Pro Tools 5 to 9.
bool has_older_header(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[19];
    bool older = std::fread(head, 1, sizeof head, f) == sizeof head && head[0] == 3 && head[18] == 1;
    std::fclose(f);
    return older;
}

bool is_empty_file(const std::string& path) {
    struct stat st {};
    return file_exists(path) && ::stat(path.c_str(), &st) == 0 && st.st_size == 0;
}

const char* load_reason(int code) {
    switch (code) {
        case ptformat::NOT_A_SESSION: return "not a Pro Tools session (contents could not be decoded as one)";
        case ptformat::NO_VERSION: return "no readable version marker";
        case ptformat::UNKNOWN_VERSION: return "saved by a Pro Tools version quorvel cannot read yet";
        default: return "decoded, but contents could not be read";
    }
}

// The "Could not read" texts of a session the library did not load.
void refuse_unloaded(Conversion& s, const std::string& path, int code) {
    const bool app = s.progress != nullptr;
    const long long rate = s.ptf->sessionrate;
    if (rate > 0 && (rate < ptformat::LOWEST_RATE || rate > ptformat::HIGHEST_RATE)) {
        console_printf(s.console, "\n  Could not read: %s\n  Reason: session rate %lld Hz is outside the supported range\n"
                       "          (44100 to 192000 Hz).\n\n  The file is sound; only its rate is not handled. Re-save the\n"
                       "  session from Pro Tools at a supported rate, or send this text\n  to request %lld Hz.\n",
                       path.c_str(), rate, rate);
        if (app)
            console_printf(s.console, "\n  Not converted: session rate %lld Hz is outside the supported range (44100 to 192000 Hz).\n",
                           rate);
        return;
    }
    if (is_empty_file(path)) {
        console_printf(s.console, "\n  Could not read: %s\n  Reason: EMPTY file (0 bytes), with no session in it to convert.\n"
                       "          If the session folder has a \"Session File Backups\"\n"
                       "          folder, the newest .zud in it may convert.\n",
                       path.c_str());
        if (app) console_printf(s.console, "\n  Not converted: empty session file (0 bytes), with no session to convert.\n");
        return;
    }
    const char* reason = load_reason(code);
    console_printf(s.console, "\n  Could not read: %s\n  Reason: %s.\n", path.c_str(), reason);
    if (code == ptformat::NOT_A_SESSION) {
        if (app)
            console_printf(s.console, "\n  Not converted: %s.\n", reason);
        else
            console_printf(s.console, "\n  If Pro Tools opens this file, please send this text and the file to %s.\n", SUPPORT_ADDRESS);
        return;
    }
    PTFFormat probe;
    if (probe.unxor(path) && probe.length() > 0) {
        console_printf(s.console, "  Decryption: OK (%llu bytes)\n", static_cast<unsigned long long>(probe.length()));
        console_printf(s.console, "  Version byte: %d\n", probe.version);
        const std::string& b = probe.unxored;
        if (b.size() >= 9) {
            std::size_t last = std::min<std::size_t>(b.size(), 4096) - 9;
            for (std::size_t p = 0; p <= last; ++p) {
                if (b.compare(p, 8, "ProTools") != 0) continue;
                console_printf(s.console, "  Header text: ");
                for (std::size_t i = p; i < b.size() && i < p + 40; ++i) {
                    unsigned char c = static_cast<unsigned char>(b[i]);
                    if (c < 32 || c > 126) break;
                    char one[2] = {static_cast<char>(c), '\0'};
                    console_printf(s.console, "%s", one);
                }
                console_printf(s.console, "\n");
                break;
            }
        }
    } else {
        console_printf(s.console, "  Decryption: FAILED\n");
    }
    if (app)
        console_printf(s.console, "\n  Not converted: %s. quorvel will offer to send this as a problem report.\n", reason);
    else
        console_printf(s.console, "\n  Please send this text and the .zud file to %s.\n", SUPPORT_ADDRESS);
    char detail[200];
    std::snprintf(detail, sizeof detail, "%s (code %d)", reason, code);
    keep_first_problem(s, "unreadable", detail);
}

void check_damage(Conversion& s) {
    const std::uint64_t n = s.ptf->unxored.size();
    Damage d = find_damage(s.ptf->unxored);
    if (s.options.check) console_printf(s.console, "damage %s\n", damage_word(d, n));
    if (d.furthest_end != 0 && d.furthest_end < n) {
        s.damage_banner = common::cfmt("  *** THIS SESSION FILE LOOKS INCOMPLETE ***\n      %llu byte(s) after the last complete block. The file was very\n"
                                       "      likely truncated in a copy or a sync. Tracks, clips and\n"
                                       "      automation may be MISSING from this conversion.\n"
                                       "      Re-copy the .zud from the original and convert it again.\n",
                                       static_cast<unsigned long long>(n - d.furthest_end));
    } else if (d.walked && d.stop < n) {
        s.damage_banner = common::cfmt("  *** THIS SESSION FILE IS DAMAGED ***\n      Its structure breaks at byte %llu, %.0f%% of the way in, as a bad\n"
                                       "      disk or a failed copy leaves it. Tracks, clips, mixer settings\n"
                                       "      and automation after that point may be MISSING or wrong in\n"
                                       "      this conversion. Convert a backup instead if you have one --\n"
                                       "      the newest .zud in the session's \"Session File Backups\"\n"
                                       "      folder, or a copy from another drive.\n",
                                       static_cast<unsigned long long>(d.stop), 100.0 * static_cast<double>(d.stop) / static_cast<double>(n));
    }
    if (!s.damage_banner.empty()) console_printf(s.console, "%s", s.damage_banner.c_str());
}

}  // namespace

Damage find_damage(common::BytesView b) {
    Damage d;
    const std::uint64_t n = b.size();
    auto at = [&](std::uint64_t p) { return static_cast<unsigned char>(b[p]); };
    auto head = [&](std::uint64_t p) { return at(p) == 0x5a && at(p + 2) == 0; };
    auto size = [&](std::uint64_t p) { return common::le32(b, p + 3); };
    for (std::uint64_t p = 0; p + 10 <= n; ++p) {
        // The marker byte is sought a stretch at a time: a file padded far past its blocks is
        // looked at once, quickly.
        const void* hit = std::memchr(b.data() + p, 0x5a, n - 9 - p);
        if (!hit) break;
        p = static_cast<std::uint64_t>(static_cast<const char*>(hit) - b.data());
        if (!head(p)) continue;
        std::uint32_t sz = size(p);
        if (sz != 0 && p + 7 + sz <= n) d.furthest_end = std::max(d.furthest_end, p + 7 + sz);
    }
    if (d.furthest_end != n || n < 9) return d;
    d.walked = true;
    std::uint64_t p = n - 9;
    for (std::uint64_t q = 0; q < n - 9; ++q)
        if (head(q)) {
            p = q;
            break;
        }
    while (p + 7 <= n && head(p) && size(p) != 0 && p + 7 + size(p) <= n) p += 7 + size(p);
    d.stop = p;
    return d;
}

const char* damage_word(const Damage& d, std::uint64_t n) {
    if (d.furthest_end != 0 && d.furthest_end < n) return "incomplete";
    if (d.walked && d.stop < n) return "damaged";
    return "none";
}

int convert_session(const Options* options, ConversionResult* result, duzeza::Progress* progress) {
    Conversion s;
    return convert_session(s, options, result, progress);
}

int convert_session(Conversion& s, const Options* options, ConversionResult* result, duzeza::Progress* progress) {
    s.progress = progress;
    s.options = *options;
    std::string capture;
    if (result) {
        *result = ConversionResult{};
        s.console.capture = &capture;
    }
    // On every way out, also by an exception: the console text, and no object of the run left.
    struct Close {
        Conversion& st;
        ConversionResult* result;
        std::string& capture;
        ~Close() {
            if (result) result->console_text = capture;
            st.console.capture = nullptr;
            st.progress = nullptr;
            st.tempo = TempoContext{};
            st.session_bytes = {};
            st.ptf.reset();
        }
    } close{s, result, capture};
    PlacingScope placing;

    const Options& o = s.options;
    s.output_path = o.output;
    std::string audio_dir = o.audio_dir;
    if (!o.audio_dir_given && !o.session.empty()) audio_dir = audio_folder_beside(o.session);

    if (o.session.empty()) {
        console_printf(s.console, "harlune: drag a .zud file onto this program.\n");
        return REFUSED;
    }
    const std::string& path = o.session;
    while (audio_dir.size() > 1 && (audio_dir.back() == '/' || audio_dir.back() == '\\')) audio_dir.pop_back();
    s.audio_folder = audio_dir;
    std::size_t cut = audio_dir.find_last_of("/\\");
    s.session_folder = cut == std::string::npos ? std::string(".") : audio_dir.substr(0, cut);
    // No file the run writes may be the session, nor -o a folder: refused before reading.
    if (auto why = outputs_refusal(o)) {
        console_printf(s.console, "\n  Not converted: %s.\n", why->c_str());
        return REFUSED;
    }
    if (progress) progress->report(0, 6, "reading");
    // Only a regular file that opens is a session, looked at before a byte is read: a folder,
    // a device or a pipe is none, and reading one of the last two would not end.
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        console_printf(s.console, "\n  Not converted: %s is a folder, not a session file: give the .zud file in it.\n", path.c_str());
        return REFUSED;
    } else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        console_printf(s.console, "\n  Not converted: no session file found at %s: it is not a regular file.\n", path.c_str());
        return REFUSED;
    }
    if (!file_exists(path)) {
        if (progress)
            console_printf(s.console, "\n  No such file:\n    %s\n\n  Not converted: session file not found (moved, renamed or deleted, "
                           "or on a drive that is not connected).\n",
                           path.c_str());
        else
            console_printf(s.console, "\n  No such file:\n    %s\n\n  If the name has spaces, put it in quotes:\n    harlune \"My Song.zud\"\n",
                           path.c_str());
        return REFUSED;
    }

    s.ptf = std::make_unique<PTFFormat>();
    int code = s.ptf->load(path, LOAD_RATE);
    if (code == ptformat::UNKNOWN_VERSION) {
        s.ptf->allow_unknown_version = true;
        s.unknown_version_loaded = true;
        code = s.ptf->read_again(LOAD_RATE);
    }
    if (code == ptformat::LOADED && s.ptf->sessionrate > 0 && s.ptf->sessionrate != LOAD_RATE)
        code = s.ptf->read_again(s.ptf->sessionrate);

    if (ends_with_older_extension(path) || has_older_header(path)) {
        console_printf(s.console, "\n  Could not convert: %s\n  Reason: OLDER Pro Tools session format (Pro Tools 5 to 9, .pts or\n"
                       "          .ptf). Only .zud sessions (Pro Tools 10 and later) convert.\n"
                       "          An older session is refused rather than converted partly,\n"
                       "          because a partial mix would look finished.\n\n"
                       "  To convert it: open the session in Pro Tools 10 or later, use\n"
                       "  File > Save As to save it as a .zud, and convert that file.\n",
                       path.c_str());
        if (progress)
            console_printf(s.console, "\n  Not converted: older Pro Tools session format (.pts or .ptf). Save as a .zud from Pro Tools "
                           "10 or later, then convert that file.\n");
        return REFUSED;
    }
    if (code != ptformat::LOADED) {
        refuse_unloaded(s, path, code);
        return REFUSED;
    }

    s.session_rate_hz = s.ptf->sessionrate > 0 ? s.ptf->sessionrate : 48000;
    s.session_rate = static_cast<double>(s.session_rate_hz);
    s.project_rate = s.session_rate_hz;
    // The readers look only at the session's blocks: what a copy padded the file with after
    // them is read once, by the damage check, however large it is.
    s.session_bytes = s.ptf->blocks();
    const std::string unread = read_session_model(*s.ptf, s.model);
    find_path_strings(s.session_bytes, s.media_folders);
    find_recorded_paths(s.session_bytes, s.media_paths);
    take_file_paths(s, s.ptf->audiofiles);
    SavedBy saved;
    find_saved_by(s.session_bytes, saved);
    s.pt_version_text = saved.version;

    if (o.media_list) {
        print_media_list(s, s.ptf->audiofiles);
        return CONVERTED;
    }
    // Tracks whose clips neither reader found would convert to an empty project.
    if (!unread.empty()) {
        console_printf(s.console, "\n  Could not read: %s\n  Reason: %s.\n", path.c_str(), unread.c_str());
        if (progress) console_printf(s.console, "\n  Not converted: %s.\n", unread.c_str());
        keep_first_problem(s, "unreadable", unread);
        return REFUSED;
    }

    check_damage(s);

    if (tempo_and_track_table_stage(s, o)) return CONVERTED;
    mixer_scans_stage(s);
    plugin_knowledge_stage(s, o);
    inserts_stage(s);
    strip_tables_stage(s);

    track_rows_stage(s);
    playlists_stage(s, o);
    placements_stage(s, o);
    clip_choice_stage(s);
    warped_length_stage(s);
    fades_stage(s);
    clip_gain_stage(s);
    melodyne_documents_stage(s, o);
    stretch_markers_stage(s);
    clip_pitch_stage(s);
    placement_copy_stage(s);
    common_rate_stage(s, o);
    loop_passes_stage(s);
    overlaps_stage(s);
    loop_length_stage(s);
    track_rows_out_stage(s, o);

    lane_rows_stage(s);
    midi_items_stage(s, o);
    midi_names_stage(s);
    mixer_facts_stage(s);
    track_order_stage(s, o);
    hidden_tracks_stage(s, o);

    if (write_project(s, o) != 0) return REFUSED;
    return close_conversion(s, o, result) == 0 ? CONVERTED : REFUSED;
}

}  // namespace zud
