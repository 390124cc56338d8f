#pragma once
// The DAWs the application knows, the conversion pairs between them, and their colours.
#include <string>
#include <vector>

namespace duzeza {

struct Daw {
    const char* id;
    const char* name;
    const char* exts;   // space-separated, lower case with the dot; the first is written
    const char* noun;
    const char* nouns;
    const char* color;  // "#" and six lower-case hex digits, a palette entry
};

const char* neutral_color();
int daw_count();
// The entry at the index; an index of daw_count() or more gives the first entry.
const Daw& daw_at(int index);
const Daw* daw_by_id(const std::string& id);

// Marks a pair available or not; false (and nothing changed) for a pair the table lacks.
bool set_pair_available(const std::string& from, const std::string& to, bool on);
bool can_convert(const std::string& from, const std::string& to, bool all);
bool daw_reads(const std::string& id, bool all);
bool daw_writes(const std::string& id, bool all);
std::vector<std::string> sources(bool all);
std::vector<std::string> destinations_for(const std::string& from, bool all);

// The extension of the last path component with its dot, lower-cased; empty without one.
std::string ext_lower(const std::string& path);
// The first DAW whose extensions hold the path's and that can be a source.
const Daw* daw_for_path(const std::string& path, bool all);
// The first DAW whose extensions hold the path's, whatever the pairs say.
const Daw* daw_of_file(const std::string& path);
std::string daw_out_ext(const std::string& id);
bool daw_has_projects_folder(const std::string& id);
bool dest_converter_makes_copy(const std::string& id);
bool dest_makes_own_folder(const std::string& id);

// The 42-colour palette: 36 shades, then six greys.
int palette_size();
// The colour at the index; an index of 42 or more gives entry 0.
std::string palette_at(int index);
// The index of "#rrggbb" (A-F in either case) in the palette, or -1.
int palette_index(const std::string& text);
std::string daw_color_key(const std::string& id);
// The palette colour named by `stored` when there is one, else the DAW's default.
std::string daw_color(const Daw& daw, const std::string& stored);
// The colour shown for an id outside the catalogue.
const char* unknown_daw_color();

}  // namespace duzeza
