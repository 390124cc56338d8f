#pragma once
// The post-passes that rewrite a finished project text: a run of video tracks moved to its
// place with the receive sources renumbered, a master fader track split in a fader track and
// a plug-ins track, and the Pro Tools master fader as a track that every top-level track
// plays through. Each works on the text (returning the new text, or nothing when the pass
// does not apply) and on a file, which it replaces only with a complete new text.
#include <optional>
#include <set>
#include <string>

namespace zud {

std::optional<std::string> move_video_tracks_text(const std::string& text, int count, const std::string& destination, int first);
std::optional<std::string> split_master_fader_text(const std::string& text, const std::string& fader_name,
                                                   const std::string& plugins_name, unsigned number);
// The new text and the number of tracks rerouted (0 and nothing when it does not apply); the
// tracks named in silent play no audio and keep their main send.
std::optional<std::string> patch_master_text(const std::string& text, const std::string& track_name, unsigned long color,
                                             const std::string& destination, double gain_db, int& rerouted,
                                             const std::set<std::string>& silent = {});

bool move_video_tracks(const std::string& path, int count, const std::string& destination, int first);
bool split_master_fader_tracks(const std::string& path, const std::string& fader_name, const std::string& plugins_name,
                               unsigned number);
// failed (when given) is set when the file could not be read or replaced.
int patch_master(const std::string& path, const std::string& track_name, unsigned long color, const std::string& destination,
                 double gain_db, bool* failed = nullptr, const std::set<std::string>& silent = {});

// Writes text beside path and renames it over path; false (nothing changed, no temporary
// file left) when any step fails.
bool replace_project_file(const std::string& path, const std::string& text);

}  // namespace zud
