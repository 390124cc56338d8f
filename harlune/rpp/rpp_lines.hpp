#pragma once
// Helpers for single lines of a track block: automation mode, solo values, height, the
// mixer visibility line, GROUP_FLAGS, IPHASE, the comment item and the project notes (the
// effect chain block is rpp_fxchain's).
#include <array>
#include <cstdint>
#include <string>

#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/rpp/rpp_text.hpp"

namespace zud {

struct Conversion;

// Automation mode index of the view record mapped to REAPER's mode; def without a record
// or for an index outside 0..5.
int track_view_mode(const Conversion& s, const std::string& name, const std::string& other, int def);
// 2 when the view record marks the track soloed, else 0.
int track_view_state(const Conversion& s, const std::string& name, const std::string& other);
// The view record's solo-safe flag is 1.
bool track_view_flag(const Conversion& s, const std::string& name, const std::string& other);
// The stored height; 0 when absent or not positive.
int track_view_height(const Conversion& s, const std::string& name, const std::string& other);
// SHOWINMIX for a hidden track, once per track, and the report lists; sets the envelope
// active value from the automation mode.
void write_track_visibility(Conversion& s, RppOut& out, const std::string& name, const std::string& other);
// The GROUP_FLAGS line of six masks; nothing when all are 0.
void write_group_flags(RppOut& out, const std::array<std::uint32_t, 6>& masks);
// The track's polarity from its Avid Trims, less what the effect chain realises; with record
// set, the one-sided marks and the used set are kept.
int track_iphase(Conversion& s, const std::string& name, const std::string& other, bool record);
// The same under the key/name order of the writing stages: key first, then name.
int lookup_track_entry(Conversion& s, const std::string& key, const std::string& name, int mark);
// With comments as item: the track's comment as an empty item; always resets the envelope
// settings.
void write_comment_item(Conversion& s, RppOut& out, const std::string& name, const std::string& other, std::uint32_t number);
// The project NOTES block from the track comments (comments as project only).
void write_notes(const Conversion& s, RppOut& out);

}  // namespace zud
