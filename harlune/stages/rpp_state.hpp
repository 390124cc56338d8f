#pragma once
// What the project writer's stages keep while the project text is written: session facts of
// the head, the routing maps the track blocks read, the per-track settings of the envelope
// writer, and the tallies the console account and the report print. One record per
// conversion, held in the conversion state.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harlune/session/mixes.hpp"
#include "harlune/session/records.hpp"
#include "harlune/session/sends.hpp"

namespace zud {

// The surround state of one track, as the routing stage assembles it.
struct SurroundPanner {
    int speakers = 0;
    std::vector<std::string> speaker_names;
    std::uint8_t stereo = 0;
    struct Input {
        int front_x = 0, rear_x = 0, y = 0, front_div = 0, rear_div = 0, center_div = 0, center = 0;
    };
    Input in[2];
    double stereo_value = 1.0;
    std::uint8_t lfe_on = 0;
    double lfe_db = -144.0;
    std::vector<AutomationLane> lanes;
    AutomationLane lfe_lane;
};

// A send as the destination track receives it.
struct Receive {
    int source = 0;
    double level_db = 0;
    double shift_db = 0;  // of level_db, what the receive's pan adds for REAPER's pan law
    std::uint8_t post_fader = 1;
    const AutomationLane* volume_lane = nullptr;
    const AutomationLane* mute_lane = nullptr;
    double pan = 0;
    bool follows_pan = false;  // a mono send at its track's own unautomated pan, received centred
    int polarity = 0;
    int source_channels = 0;  // REAPER's source channel field: where the receiver takes part of a bus
};

struct MelodyneEntry {
    int record = -1;
    std::string guid;
    std::string file_name;
};

struct ProjectState {
    // Envelope writer settings and counters (one record, see rpp_envelope.hpp).
    struct Envelopes {
        int active = 1;
        int armed = 0;
        std::uint32_t volume_ramps_refined = 0;
        std::uint32_t volume_ramp_points = 0;
        std::uint32_t sends_inactive_muted = 0;
    };

    // The output file and head: the project's path as asked, and where the project was written
    // elsewhere, the file that stood in its place or its report's.
    bool project_file_real = false;
    std::string asked_output_path, output_in_the_way;
    int meter_num = 4, meter_den = 4;
    bool edit_grid_set = false;
    double edit_grid_qn = 0;
    std::array<std::int64_t, 3> nudge_bbt{};
    std::string audible_click_track;
    std::optional<std::string> tc_long_label, tc_ndf_label;
    double tc_offset_seconds = 0;
    std::uint32_t tc_start_frames = 0;
    bool tc_is_drop = false, tc_30_drop = false, timemode_written = false;
    int bit_depth_float = 0;
    bool session_is_aiff = false;
    int record_bit_depth = 0;
    bool record_float32 = false;
    int session_file_type = 0;
    bool record_cfg_written = false;
    bool saved_by_2020_11_or_later = true;
    bool dark_theme_colors = true;

    // Tempo envelope and meter.
    std::uint64_t tempo_change_count = 0;
    std::uint32_t ramps_written = 0, ramps_kept_as_steps = 0;
    double ramp_point_error_max = 0, ramp_inside_error_max = 0;
    std::uint32_t meter_changes_written = 0;

    // Markers and regions.
    std::uint32_t markers_written = 0, regions_written = 0, markers_colored = 0, markers_without_time = 0;
    std::vector<std::string> markers_color_unmapped;
    std::vector<std::string> markers_unset_color;  // stored colour 0xFFB300, written in the default colour
    std::vector<std::pair<double, int>> marker_color_scheme;
    bool marker_colors_unknown = false;

    // Master.
    double master_gain_db = 0;
    bool master_automated = false;
    std::string master_fader_name;
    std::uint32_t faders_at_unity = 0;
    std::uint32_t automation_points = 0;
    std::int32_t master_inserts = 0;

    // Routing maps.
    // The written tracks of each key, and the first of each shown key (the key, or the name of
    // a track without one); rows of alternate takes passed over.
    std::map<std::string, std::vector<int>> tracks_by_key;
    std::map<std::string, int> track_by_shown_key;
    std::set<std::string> written_names;
    std::vector<std::string> send_slot_owner;
    std::map<std::string, int> plugin_output_count;
    std::map<std::string, std::vector<std::pair<int, int>>> plugin_output_receives;
    BusReceivers bus_maps;
    std::map<std::string, std::vector<Receive>> receives_by_destination;
    std::set<std::string> no_main_send;
    std::map<std::string, std::vector<int>> bus_feeds;
    // (destination, source index) -> the source channel field of a feed into part of a bus
    std::map<std::pair<std::string, int>, int> bus_feed_channels;
    std::vector<std::string> no_output_tracks;
    std::vector<std::string> master_faders_as_tracks;
    std::map<std::string, int> surround_bus_width;
    std::map<std::string, SurroundPanner> surround_panners;
    std::set<const InsertRecord*> multimono_note_inserts;
    std::map<std::string, int> receive_only_index;
    std::set<std::string> tracks_without_main_send;
    std::uint32_t bus_aux_by_input = 0, mono_leg_matches = 0, split_leg_sends = 0, sends_panned = 0;
    std::set<std::string> stereo_send_pan_tracks;
    // A stereo track's knob places, left and right, that its post-fader sends leave it at.
    std::map<std::string, std::set<std::pair<int, int>>> post_send_knobs;
    std::uint32_t send_pan_lanes_dropped = 0, sends_after_pan_lane = 0, sends_side_lost = 0, trim_flipped_prefader_sends = 0, extra_master_feeders = 0,
                  surround_layout_unknown = 0;
    std::optional<double> sends_side_lost_db;  // the loudest side of them that is silent

    // Sidechain keys, widths and folders.
    std::map<std::string, int> key_source;
    std::map<std::string, std::vector<int>> extra_key_sources;
    // Inserts whose key input arrives on their track, and the channel-pair offset of each
    // key: 0 for the track's first source (channels 3/4), n for its n-th further one.
    std::set<const InsertRecord*> keyed_inserts;
    std::map<const InsertRecord*, int> key_offsets;
    std::uint32_t sidechain_keys_wired = 0, sidechain_keys_extra = 0, sidechain_keys_unresolved = 0, sidechain_other_source = 0;
    std::map<std::string, std::uint32_t> sidechain_other_source_plugins;  // plug-in name -> inserts
    std::map<std::string, int> track_format_width;
    std::map<std::string, int> track_index_by_name;
    std::set<std::string> return_track_names;
    // Every track a receive is written on, the tracks made for receives alone included.
    std::set<std::string> receiving_tracks;
    std::set<int> basic_folder_tracks;
    std::map<int, std::string> isbus_text;
    int folder_table_read = -1;
    std::uint32_t routing_folders = 0, basic_folders = 0, nested_folders = 0, empty_folders = 0, plain_routing_folders = 0,
                  unwritten_folders = 0, folders_not_nested = 0, folder_sends_as_children = 0;
    std::vector<std::string> unwritten_folder_names, basic_in_routing, routing_members_main_out, routing_members_stuck;

    // Track blocks.
    std::vector<std::pair<std::string, int>> written_track_views;
    std::uint32_t tracks_colored = 0, tracks_colored_by_group = 0, tracks_without_color = 0, time_tracks = 0,
                  beats_midi_tracks = 0, beats_position_tracks = 0, midi_tracks_muted = 0, midi_other_lanes_dropped = 0,
                  muted_prefader_unmuted = 0, muted_prefader_kept_muted = 0, tracks_set_read = 0, soloed_written = 0,
                  solo_muted_tracks = 0, solo_muted_automated = 0, trim_phase_switch_tracks = 0;
    std::set<std::string> phase_switch_tracks;  // keys (or names) of the tracks with IPHASE set
    std::string muted_prefader_unmuted_names, muted_prefader_kept_muted_names;
    std::set<std::string> visibility_written;
    std::uint32_t hidden_tracks = 0, tracks_with_height = 0, soloed_tracks = 0, solo_safe_tracks = 0, commented_tracks = 0;
    std::string hidden_list, soloed_list, solo_safe_list, commented_list;
    std::map<std::string, int> track_polarity;  // one-sided Trim polarity: 1 left, 2 right
    std::set<std::string> polarity_used;
    int current_track_channels = -1;
    std::map<std::string, std::string> surround_fed_tracks;
    std::uint32_t surround_wide_auxes = 0, surround_stereo_panned = 0, surround_mono_panned = 0, wide_tracks_kept = 0,
                  keyed_tracks_12_only = 0, outputs_to_bus_aux = 0, sends_written = 0, send_automation_points = 0;
    std::map<std::string, std::string> freeze_not_kept;
    std::uint32_t unmatched_alt_playlists = 0, surround_pan_automation_strips = 0, surround_pan_lanes_dropped = 0,
                  automated_tracks = 0, midi_mute_automation_tracks = 0, frozen_tracks_kept = 0;
    std::uint32_t surround_pan_envelopes = 0, surround_pan_points = 0;
    std::uint32_t comment_items = 0;
    std::uint32_t placeholder_slots = 0, unknown_slots = 0, track_polarity_slots = 0;
    std::map<std::string, std::uint32_t> not_recognized_plugins;

    // Items.
    std::uint32_t audio_item_serial = 0;
    // The fades, crossfades and clip gains of the items written.
    std::uint32_t fade_ins_written = 0, fade_outs_written = 0, crossfades_written = 0, gain_items_written = 0;
    // Fades --no-fades left out, counted on the items written.
    std::uint32_t fade_ins_left_out = 0, fade_outs_left_out = 0, crossfades_left_out = 0;
    std::uint32_t items_with_snap_offset = 0, fades_drawn = 0, locked_items = 0, varispeed_items = 0,
                  varispeed_pitch_dropped = 0, varispeed_warped = 0;
    std::set<int> clip_color_indexes_used, unmapped_clip_color_indexes;
    std::uint32_t clip_colors_written = 0, clip_colors_fallback = 0, clip_colors_derived = 0, clip_colors_unmapped = 0,
                  clip_colors_inherited = 0, clip_colors_by_scheme = 0, clip_colors_none = 0, group_codes_without_color = 0,
                  midi_items_default_color = 0, video_clips_own_color = 0, video_clips_scheme_color = 0,
                  clip_colors_suppressed = 0;
    // Dark-theme clip colours: the measured ones, and those derived from the palette.
    std::uint32_t theme_measured_colors = 0, dark_colors_derived = 0;
    std::uint32_t item_volume_envelopes = 0, gain_lines_refined = 0, gain_line_points_added = 0, gain_lines_stretched = 0;
    std::vector<MelodyneEntry> melodyne_items;
    std::string ara_merge_error;
    std::uint32_t audio_outside_media_folder = 0, clip_effects_items = 0;
    std::map<std::string, std::uint32_t> clip_effects_standins, clip_effects_notes;
    std::map<std::string, std::string> clips_with_take_fx;
    std::uint32_t midi_notes_written = 0, midi_muted_events = 0, midi_transpose_clamped = 0, midi_properties_applied = 0,
                  midi_properties_not_carried = 0;
    // Each track whose fader and pan are written as CC 7 and CC 10: the CC 7 value, -1 where
    // every clip streams its own.
    std::map<std::string, int> midi_tracks_volume_pan_as_cc;

    // Video, receive-only and solo tracks, post-passes.
    double video_frame_rate = 0;
    int video_format = -1;
    std::uint32_t video_clips_written = 0, video_tracks_muted = 0, video_tracks_without_paths = 0,
                  video_files_found_by_path_tree = 0, video_files_not_found = 0, video_tracks_none_muted = 0;
    bool solo_track_added = false;
    std::vector<std::string> split_master_tracks;
    std::uint32_t video_moves = 0;
    bool master_as_track = false;
    std::uint32_t master_track_feeders = 0;
    std::vector<std::string> post_pass_failures;  // a sentence per pass that could not be made

    Envelopes envelopes;
};

}  // namespace zud
