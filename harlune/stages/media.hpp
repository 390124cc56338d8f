#pragma once
// Finding a session's audio files on disk.
#include <cstdint>
#include <string>
#include <vector>

namespace ptformat {
struct AudioFile;
}

namespace zud {

struct Conversion;

// Where an audio file of the session is: the audio folder first, then the path the session
// records for it (from its volume: the root, or /Volumes/VOLUME), then the folder the
// session's path tree names, "Rendered Files", "Bounced Files" and "Audio Files" beside the
// session; the audio folder path when it is nowhere. A name, or a folder of the path tree,
// that is not a plain name is not followed. Cached by name for the conversion.
std::string locate_media_file(Conversion& s, const std::string& name);
// The file of that number in the session's file list, named name. Where files of different
// recorded paths share the name, the file's own recorded path where it opens (from its volume:
// the root, or /Volumes/VOLUME), else the file found by name as above; any other file by name.
// Cached by number for the conversion.
std::string locate_media_file(Conversion& s, const std::string& name, std::int32_t file);

// What tells a file of the session from the others: its name where no other file has it, else
// the name and where the lookup above finds the file. Two clips play one file when their files'
// identities are equal.
std::string file_identity(Conversion& s, const std::string& name, std::int32_t file);

// Takes the paths the session records for its files, by their numbers, and the names that
// files of different recorded paths share.
void take_file_paths(Conversion& s, const std::vector<ptformat::AudioFile>& files);

// How a project written at project_path names a file found at found, so that REAPER, which
// reads a relative path from the project's own folder, finds it: an absolute path as it is; a
// relative one (from the folder the program runs in) from the project's folder when the file
// lies in it or below, else made absolute.
std::string project_media_path(const std::string& found, const std::string& project_path);

}  // namespace zud
