/*
 * Writes a folder that documents one conversion run: a summary, a CSV manifest and a subfolder for
 * each conversion added. The functions in the first part build names and texts without writing,
 * and RunRecord puts them on disk through FileOps. begin must come first, since add and finish
 * return false until it has created the folder and the first summary. add appends one manifest
 * line and rewrites the summary as still running; finish rewrites it with the final state. The
 * first write problem is remembered and mentioned in later summaries, while the remaining writes
 * are still tried.
 */
#include "app/state/duzeza_run_record.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "common/files.hpp"
#include "app/state/library_entry.hpp"
#include "app/state/sha256.hpp"

namespace duzeza {

using common::join_path;

namespace {

const char* const CRLF = "\r\n";

// Gives exactly two digits and drops the sign and anything above the tens: 7 becomes "07" and 123
// becomes "23".
std::string two(int v) {
    const int a = std::abs(v);
    return {static_cast<char>('0' + (a / 10) % 10), static_cast<char>('0' + a % 10)};
}

std::string year_text(int y) {
    // Years below 1 become "0000"; shorter years are padded to four digits, so that names and
    // stamps sort as text.
    std::string s = std::to_string(y < 1 ? 0 : y);
    while (s.size() < 4) s = "0" + s;
    return s;
}

// The sign is taken from the whole offset, not from the hours, so -30 gives "-00:30". An offset of
// 330 gives "+05:30".
std::string offset_text(int minutes) {
    const int m = std::abs(minutes);
    std::string s = minutes >= 0 ? "+" : "-";
    s += static_cast<char>('0' + (m / 600) % 10);
    s += static_cast<char>('0' + (m / 60) % 10);
    s += ':';
    s += static_cast<char>('0' + (m % 60) / 10);
    // m % 10 is the units digit of the minutes without taking m % 60 first, because 60 is a
    // multiple of 10.
    s += static_cast<char>('0' + m % 10);
    return s;
}

std::string date_part(const Stamp& s) { return year_text(s.year) + "-" + two(s.month) + "-" + two(s.day); }

std::string capital(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

std::string small(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

// The name must match the table exactly. An unknown or empty name falls through to the general
// word "Project", so callers need not check for a destination.
std::string record_noun(const std::string& daw, bool plural) {
    for (int i = 0; i < daw_count(); ++i)
        if (daw == daw_at(i).name) return capital(plural ? daw_at(i).nouns : daw_at(i).noun);
    return plural ? "Projects" : "Project";
}

// Uses the destination's own word when the entries share one destination; mixed destinations get
// the general word.
std::string entries_noun(const std::vector<RecordEntry>& entries, bool plural) {
    if (entries.empty()) return record_noun("", plural);
    for (const RecordEntry& e : entries)
        if (e.dest_daw != entries.front().dest_daw) return plural ? "Projects" : "Project";
    return record_noun(entries.front().dest_daw, plural);
}

// Keeps text from outside on one line of the summary or report. CR is dropped and LF becomes a
// space, so a CRLF leaves one space and not two.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') continue;
        out += (c == '\t' || c == '\n') ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string as_sentence(const std::string& text) {
    // Empty text stays empty instead of becoming ".", so a caller can still test for a missing
    // reason after this call.
    if (text.empty()) return text;
    const char last = text.back();
    return (last == '.' || last == '!' || last == '?') ? text : text + ".";
}

std::string line(const std::string& text) { return text + CRLF; }

}  // namespace

// --- Names and formats ----------------------------------------------------------------------

std::string stamp_iso(const Stamp& s) {
    // An invalid stamp gives empty text, which becomes an empty cell in the manifest and the audio
    // listing.
    if (!s.valid) return "";
    return date_part(s) + "T" + two(s.hour) + ":" + two(s.minute) + ":" + two(s.second) + offset_text(s.utc_offset_minutes);
}

std::string stamp_text(const Stamp& s) {
    if (!s.valid) return "";
    return date_part(s) + " " + two(s.hour) + ":" + two(s.minute) + ":" + two(s.second) + " (UTC" +
           offset_text(s.utc_offset_minutes) + ")";
}

std::string run_folder_name(const Stamp& s) {
    if (!s.valid) return "run";
    // The time is written with hyphens because Windows does not allow a colon in a file name. The
    // parts run from year to second, so folder names sort by start time.
    return date_part(s) + " " + two(s.hour) + "-" + two(s.minute) + "-" + two(s.second);
}

// The limit is 80 bytes, not characters. The loop steps back while the byte at the cut is a UTF-8
// continuation byte (10xxxxxx): if byte 80 is the third byte of a character that starts at 78, n
// ends at 78 and the character is left out whole. The shortened name is cleaned again because the
// cut gives it a new ending.
std::string record_folder_name(const std::string& name) {
    std::string safe = sanitize_filename(name);
    if (safe.size() <= 80) return safe;
    std::size_t n = 80;
    while (n > 0 && (static_cast<unsigned char>(safe[n]) & 0xC0) == 0x80) --n;
    return sanitize_filename(safe.substr(0, n));
}

// Compares without regard to ASCII case, since two names that differ only in case are one folder
// on some file systems. With "song" in use, "Song" becomes "Song (2)", then "Song (3)"; the number
// is added to the given name, not to the previous attempt. The caller must add the result to the
// used names itself.
std::string unique_name(const std::string& name, const std::vector<std::string>& used) {
    std::string candidate = name;
    for (int k = 2;; ++k) {
        const std::string low = ascii_lower(candidate);
        if (std::none_of(used.begin(), used.end(), [&](const std::string& u) { return ascii_lower(u) == low; }))
            return candidate;
        candidate = name + " (" + std::to_string(k) + ")";
    }
}

std::string report_file_name(const std::string& name, const std::string& dest_daw) {
    return record_folder_name(name) + " to " + sanitize_filename(dest_daw.empty() ? "project" : dest_daw) + ".report.txt";
}

std::string csv_field(const std::string& text) {
    // Quotes a field that holds a comma, quote or line break, or that has a space or tab at either
    // end, which some readers would trim. Inner quotes are doubled, so a"b is written as "a""b".
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                                          text.back() == '\t'));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string csv_line(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + csv_field(fields[i]);
    return out + CRLF;
}

const char* record_result_text(RecordResult r) {
    return r == Converted ? "converted" : r == NeedsLook ? "needs a look" : "failed";
}

// These fourteen titles must stay in the same order as the fields in manifest_line, which are
// matched by position alone.
std::string manifest_header() {
    return csv_line({"run started", "original path", "original size (bytes)", "original modified time",
                     "original SHA-256", "source DAW", "destination DAW", "project path", "project size (bytes)",
                     "project SHA-256", "result", "report file", "quorvel version", "converter build"});
}

std::string manifest_line(const RunInfo& info, const RecordEntry& e) {
    // A failed conversion leaves the project path, size and checksum cells empty even when the
    // entry holds a path, so the manifest does not list a project for it. Negative sizes mean
    // unknown and give empty cells.
    const bool project = e.result != Failed && !e.project.empty();
    return csv_line({stamp_iso(info.started), e.original, e.original_size < 0 ? "" : std::to_string(e.original_size),
                     stamp_iso(e.original_mtime), e.original_sha256, e.source_daw, e.dest_daw,
                     project ? e.project : "", project && e.project_size >= 0 ? std::to_string(e.project_size) : "",
                     project ? e.project_sha256 : "", record_result_text(e.result), e.report_file, info.app_version,
                     info.converter_build});
}

// --- Texts ----------------------------------------------------------------------------------

std::string summary_text(const RunInfo& info, const std::vector<RecordEntry>& entries, RunState state,
                         const Stamp& ended, int not_reached, const std::string& trouble) {
    const int E = static_cast<int>(entries.size());
    int F = 0, W = 0;
    std::vector<std::string> originals;
    for (const RecordEntry& e : entries) {
        if (e.result == Failed)
            ++F;
        else if (!e.project.empty())
            ++W;
        // Originals are the same file when the file system says so.
        const std::string low = paths_fold_case() ? ascii_lower(e.original) : e.original;
        // An original sent to two destinations makes two entries but is counted once here.
        if (std::find(originals.begin(), originals.end(), low) == originals.end()) originals.push_back(low);
    }
    const int R = not_reached < 0 ? 0 : not_reached;
    // Nineteen spaces match the width of the labels, so continued lines start under the values.
    const std::string pad(19, ' ');
    std::string t = line("quorvel run record") + line("") + line("Started:           " + stamp_text(info.started));
    // This text is on disk throughout the run. If the app stops before finish is called, it is
    // what remains, so it has to explain itself to a reader who finds it later.
    if (state == Running) {
        t += line("Ended:             not yet");
        t += line("State:             The run had not finished when this summary was written.");
        t += line(pad + "A summary that still says so after quorvel has closed means");
        t += line(pad + "the run was interrupted. The conversions listed below had");
        t += line(pad + "ended by then.");
    } else if (state == Cancelled) {
        t += line("Ended:             " + stamp_text(ended));
        t += line("State:             The run was cancelled. " + std::to_string(E) + " " +
                  (E == 1 ? "conversion" : "conversions") + " had ended and " + std::to_string(R) +
                  (not_reached == 1 ? " was" : " were") + " not reached.");
    } else {
        t += line("Ended:             " + stamp_text(ended));
        t += line("State:             The run finished.");
    }
    if (!trouble.empty()) t += line(pad + "Part of this record could not be written, so some files may be missing.");
    t += line("quorvel version:   " + info.app_version);
    t += line("Converter build:   " + (info.converter_build.empty() ? std::string("not known") : info.converter_build));
    // While running, the total is the planned number, raised to E if more have ended than were
    // planned. After a cancel it is the sum of ended and not reached: 3 and 2 give "3 ended of 5
    // planned".
    if (state == Running)
        t += line("Conversions:       " + std::to_string(E) + " ended of " + std::to_string(std::max(info.planned, E)) +
                  " planned");
    else if (state == Cancelled)
        t += line("Conversions:       " + std::to_string(E) + " ended of " + std::to_string(E + R) + " planned");
    else
        t += line("Conversions:       " + std::to_string(E));
    t += line("Originals:         " + std::to_string(originals.size()));
    t += line(entries_noun(entries, true) + " written:  " + std::to_string(W));
    t += line("Failed:            " + std::to_string(F));
    t += line("") + line("Files in this folder");
    t += line(std::string("  ") + RUN_MANIFEST_FILE +
              " has one line for each conversion, with the SHA-256 checksum of the");
    t += line("  original file and of the " + small(entries_noun(entries, false)) + " file written.");
    t += line("  Each conversion has a folder with the conversion report, the settings of that");
    t += line("  conversion where they differ from the run's, and a list of the files in the");
    t += line("  original's audio folder (name, size and modified time). Audio is listed and");
    t += line("  is not given a checksum.");
    t += line("") + line("Settings in force");
    // With no settings given, neither sentence is written, since an empty list does not show that
    // the defaults were in force.
    if (!info.settings.empty()) {
        const bool any = std::any_of(info.settings.begin(), info.settings.end(), [](const RecordSetting& s) { return s.changed; });
        t += line(any ? "  A line marked * is not at the quorvel default." : "  Every setting is at the quorvel default.");
    }
    t += line("");
    for (const RecordSetting& s : info.settings) {
        // Both prefixes are four characters wide, so marked and unmarked labels line up.
        std::string l = (s.changed ? "  * " : "    ") + s.label + ": " + s.value;
        if (s.changed && !s.reference.empty()) l += " (default: " + s.reference + ")";
        t += line(l);
    }
    t += line("") + line("Conversions") + line("");
    if (entries.empty()) t += line("  None has ended yet.");
    // A converted entry reads like "1. Song (A) to B: converted. Project: path", with the noun
    // taken from the destination. A failed one has its reason in place of the path, and one that
    // needs a look has the reason in brackets before it.
    for (int n = 0; n < E; ++n) {
        const RecordEntry& e = entries[static_cast<std::size_t>(n)];
        std::string l = "  " + std::to_string(n + 1) + ". " + e.name;
        if (!e.source_daw.empty()) l += " (" + e.source_daw + ")";
        if (!e.dest_daw.empty()) l += " to " + e.dest_daw;
        l += std::string(": ") + record_result_text(e.result);
        const std::string reason = one_line(e.reason);
        if (e.result == Failed) {
            l += ". " + (reason.empty() ? std::string("No reason was given.") : as_sentence(reason));
        } else {
            if (e.result == NeedsLook && !reason.empty()) l += " (" + reason + ")";
            l += ". " + record_noun(e.dest_daw, false) + ": " + e.project;
        }
        t += line(l);
    }
    return t;
}

std::string own_settings_text(const RecordEntry& e) {
    std::string t = line("Settings of this conversion") + line("") + line("Original:  " + e.original);
    if (e.result != Failed && !e.project.empty()) {
        // Padding to 11 characters lines the path up with the one after "Original:  ". "Project:"
        // has 8 and gets three spaces.
        std::string label = record_noun(e.dest_daw, false) + ":";
        while (label.size() < 11) label += ' ';
        t += line(label + e.project);
    }
    t += line("") + line("These were set for this conversion alone. Every other setting is the run's,") +
         line(std::string("listed in ") + RUN_SUMMARY_FILE + ".") + line("");
    for (const RecordSetting& s : e.own_settings) {
        std::string l = "  " + s.label + ": " + s.value;
        if (!s.reference.empty()) l += " (the run's setting: " + s.reference + ")";
        t += line(l);
    }
    return t;
}

// The folder is repeated on each row, so a row makes sense on its own. An empty list gives the
// header line alone, and a negative size gives an empty cell.
std::string audio_listing_text(const std::string& audio_folder, const std::vector<AudioFile>& files) {
    std::string t = csv_line({"folder", "name", "size (bytes)", "modified time"});
    for (const AudioFile& f : files)
        t += csv_line({audio_folder, f.name, f.size < 0 ? "" : std::to_string(f.size), stamp_iso(f.mtime)});
    return t;
}

// Stands in for a conversion report when a failed conversion left none that could be found.
std::string failed_report_text(const RecordEntry& e) {
    std::string t = line("This original did not convert.") + line("") + line("Original:  " + e.original);
    if (!e.dest_daw.empty()) t += line("Going to:  " + e.dest_daw);
    const std::string reason = as_sentence(one_line(e.reason));
    t += line("Reason:    " + (reason.empty() ? std::string("No reason was given.") : reason));
    t += line("") + line("No " + small(record_noun(e.dest_daw, false)) + " was written.");
    return t;
}

// --- The writer -----------------------------------------------------------------------------

void RunRecord::trouble(const std::string& where) {
    // The first problem is kept and later ones are ignored until begin clears it. The wording
    // depends on begun: before the first summary is written the whole record is missing,
    // afterwards just a part of it.
    if (!problem.empty()) return;
    problem = std::string(begun ? "Part of the run record" : "The run record") +
              " could not be written. The conversions are not affected. Folder: " + where;
}

bool RunRecord::put(FileOps& ops, const std::string& path, const std::string& text, bool append) {
    const bool ok = append ? ops.append_file(path, text) : ops.write_file(path, text);
    // Names the run folder rather than the single file, so folder must be set before put is
    // called.
    if (!ok) trouble(folder);
    return ok;
}

bool RunRecord::begin(FileOps& ops, const std::string& parent, const RunInfo& run) {
    // Clears what an earlier run left, so one object can record several runs in turn. If begin
    // fails before the summary is written, begun stays false and add and finish do nothing.
    begun = false;
    folder.clear();
    problem.clear();
    entries.clear();
    used_names.clear();
    info = run;
    if (parent.empty()) {
        trouble("none is set");
        return false;
    }
    if (!ops.mkdir_p(parent)) {
        trouble(parent);
        return false;
    }
    const std::string base = run_folder_name(info.started);
    std::string chosen;
    // Two runs started in the same second would get the same name, so the later one tries " (2)",
    // " (3)" and so on. A name counts as free when stat_file finds nothing there; after 1000
    // attempts begin gives up.
    for (int k = 1; k <= 1000 && chosen.empty(); ++k) {
        const std::string candidate = join_path(parent, k == 1 ? base : base + " (" + std::to_string(k) + ")");
        long long size = 0, mtime = 0;
        if (!ops.stat_file(candidate, size, mtime)) chosen = candidate;
    }
    if (chosen.empty() || !ops.mkdir_p(chosen)) {
        trouble(parent);
        return false;
    }
    folder = chosen;
    if (!put(ops, join_path(folder, RUN_SUMMARY_FILE), summary_text(info, {}, Running, Stamp{}, 0, ""), false)) return false;
    // Set between the two writes: once the summary exists the record can go on, even if the
    // manifest header fails and begin returns false. A failure from here on is reported as a
    // partial one.
    begun = true;
    return put(ops, join_path(folder, RUN_MANIFEST_FILE), manifest_header(), false);
}

bool RunRecord::add(FileOps& ops, const RecordEntry& entry, const std::string& audio_folder,
                    const std::vector<AudioFile>* audio) {
    if (!begun) return false;
    RecordEntry e = entry;
    // Two conversions of the same name get separate folders, such as "Song" and "Song (2)". The
    // name is marked as used even if creating the folder fails below.
    e.folder = unique_name(record_folder_name(e.name), used_names);
    used_names.push_back(e.folder);
    const std::string dir = join_path(folder, e.folder);
    bool ok = ops.mkdir_p(dir);
    if (!ok) trouble(folder);
    // A failed conversion has no project to describe, so any size or checksum passed in is
    // dropped.
    if (e.result == Failed) {
        e.project_size = -1;
        e.project_sha256.clear();
    } else if (!e.project.empty()) {
        long long size = 0, mtime = 0;
        // A size read from disk replaces the caller's, which stays if the file cannot be read. The
        // checksum is computed just when the caller gave none, which saves reading the project
        // again.
        if (ops.stat_file(e.project, size, mtime)) e.project_size = size;
        if (e.project_sha256.empty()) e.project_sha256 = sha256_of_file(ops, e.project);
    }
    // Starts empty and is set after the report has been copied or written, so the manifest names
    // no report that failed to be stored. The path is relative to the run folder and uses "/".
    e.report_file.clear();
    if (ok) {
        const std::string name = report_file_name(e.name, e.dest_daw);
        long long size = 0, mtime = 0;
        // An existing report is copied. Without one, a failed conversion gets a short text made
        // here, while one that produced a project gets no report file.
        if (!e.report.empty() && ops.stat_file(e.report, size, mtime)) {
            if (ops.copy_file(e.report, join_path(dir, name))) {
                e.report_file = e.folder + "/" + name;
            } else {
                trouble(folder);
                ok = false;
            }
        } else if (e.result == Failed) {
            if (put(ops, join_path(dir, name), failed_report_text(e), false))
                e.report_file = e.folder + "/" + name;
            else
                ok = false;
        }
        if (!e.own_settings.empty() && !put(ops, join_path(dir, ROW_SETTINGS_FILE), own_settings_text(e), false)) ok = false;
        // A null audio pointer means no listing is written; an empty list still writes one with
        // its header.
        if (audio && !put(ops, join_path(dir, ROW_AUDIO_FILE), audio_listing_text(audio_folder, *audio), false)) ok = false;
    }
    // Runs even when the folder could not be made, so the conversion is still listed. It has to
    // follow the steps above, which settle the project size, the checksum and the report path.
    if (!put(ops, join_path(folder, RUN_MANIFEST_FILE), manifest_line(info, e), true)) ok = false;
    // The entry must be stored before the summary is built, or the summary would leave out the
    // conversion that has just ended.
    entries.push_back(e);
    if (!put(ops, join_path(folder, RUN_SUMMARY_FILE), summary_text(info, entries, Running, Stamp{}, 0, problem), false))
        ok = false;
    return ok;
}

// Replaces the running summary with the final one and leaves the manifest as it is. It carries
// along a problem met earlier in the run, so the summary says that files may be missing.
bool RunRecord::finish(FileOps& ops, RunState state, const Stamp& ended, int not_reached) {
    if (!begun) return false;
    return put(ops, join_path(folder, RUN_SUMMARY_FILE), summary_text(info, entries, state, ended, not_reached, problem),
               false);
}

}  // namespace duzeza
