#pragma once
// One conversion's run: what a stage leaves for later stages, the tallies the account and
// the report print, and the tables the decoder and writer helpers read. The conversion
// routine builds one per run and passes it along; a fresh one holds every starting value.
#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ticks.hpp"
#include "harlune/session/clips.hpp"
#include "harlune/session/console.hpp"
#include "harlune/session/decode.hpp"
#include "harlune/session/fades.hpp"
#include "harlune/session/items.hpp"
#include "harlune/session/melodyne.hpp"
#include "harlune/session/midi.hpp"
#include "harlune/session/midichunks.hpp"
#include "harlune/session/midistrips.hpp"
#include "harlune/session/mixes.hpp"
#include "harlune/session/namelist.hpp"
#include "harlune/session/playlists.hpp"
#include "harlune/session/ptformat.hpp"
#include "harlune/session/records.hpp"
#include "harlune/stages/options.hpp"
#include "harlune/stages/rpp_state.hpp"
#include "harlune/session/sends.hpp"
#include "harlune/session/strips.hpp"
#include "harlune/session/tracktable.hpp"
#include "harlune/session/views.hpp"
#include "harlune/session/warp.hpp"
#include "harlune/plugins/pluginrows.hpp"

namespace zud {

struct FxChainTallies;

struct Conversion {
    duzeza::Progress* progress = nullptr;
    Console console;  // where the run's texts for a person go
    std::string summary_line;
    std::string problem_kind;
    std::string problem_detail;
    std::string usage_session_part;
    // The version text of the Pro Tools that saved the session, such as 2020.11.0.
    std::string pt_version_text;
    // The banner of a session file found cut short or broken partway, as the console gave it;
    // empty for a sound one.
    std::string damage_banner;

    // The run's options: the one copy every stage and writer reads.
    Options options;
    // The project path being written: -o, else the name chosen beside the session; /dev/null
    // for --check.
    std::string output_path;
    std::string audio_folder;
    std::string session_folder;

    std::unique_ptr<ptformat::PTFFormat> ptf;
    bool unknown_version_loaded = false;  // the session's version is outside the known ones; loaded again allowing it
    common::BytesView session_bytes;  // owned by ptf
    std::int64_t session_rate_hz = 48000;
    double session_rate = 48000;
    double session_tempo = 120;
    std::int64_t project_rate = 48000;
    std::string tc_label = "30";
    int tc_frames = 30;
    int bit_depth = 24;
    bool pan_law_known = true;
    int pan_law_code = -1;
    int track_color_scheme = -1;
    int clip_color_scheme = -1;

    // Media location: file name -> the folder the session's path tree lists it under, and
    // file name -> the path found (also when not found).
    std::map<std::string, std::string> media_folders;
    std::map<std::string, std::vector<std::string>> media_paths;  // the path the session records, volume first
    std::map<std::string, std::string> media_cache;
    // Path -> the sample frames its header gives (-1: unknown): each file's header read once a run.
    std::map<std::string, std::int64_t> header_frames;
    // By the session's file numbers, the path it records for each file, volume first (empty:
    // none); the names that files of different recorded paths share, and the files of such a
    // name found, by number.
    std::vector<std::vector<std::string>> file_paths;
    std::set<std::string> shared_file_names;
    std::map<std::int32_t, std::string> shared_file_cache;
    int fallback_folder_files = 0;
    std::map<std::string, int> fallback_folder_counts;

    // Plug-ins: the outcome of every insert met, and the Trim tables.
    std::vector<PluginOutcome> plugin_outcomes;
    std::optional<std::map<std::string, std::vector<const InsertRecord*>>> inserts_by_track;
    std::map<const InsertRecord*, double> trim_gains;
    std::map<const InsertRecord*, int> trim_polarities;  // bit 0 first channel, bit 1 second
    std::set<const InsertRecord*> per_side_trims;
    std::map<std::string, std::vector<const InsertRecord*>> inverting_trims_by_strip;
    std::map<std::string, int> track_channels;  // absent means 2

    // The report text being made, none outside the report stage.
    std::string* report_text = nullptr;

    // The decoded session: the model, the tempo and track tables (the tempo context refers
    // to tables.tempo_events while the conversion runs) and the MIDI event chunks.
    SessionModel model;
    TrackTables tables;
    std::vector<MidiChunkStreams> midi_chunks;
    // The tempo map and the session tempo and rate of the tick and time conversions.
    TempoContext tempo;

    // Mixer, send and insert scans.
    std::vector<TrackMix> track_mixes;
    std::vector<StripRouting> send_slots;
    std::vector<InsertRecord> inserts;
    std::map<std::string, MidiStripState> midi_strips;
    std::map<std::string, std::string> plugin_types;    // signature -> type name
    std::map<std::string, std::string> plugin_effects;  // signature -> the type's EffectID

    // Plug-in knowledge: the tables of rows (the built-in ones among them), identities and names.
    PluginTables plugins;
    std::string session_dir;
    std::string program_dir;
    std::set<std::string> wanted_param_lines;

    // Inserts per track, Avid Trim and multi-mono instances. track_inserts is
    // inserts_by_track above; trim_polarities holds the polarity mode (1 first, 2 second,
    // 3 both or the only channel), per_side_trims the Trims of two or more switches of
    // which one of the first two inverts, inverting_trims_by_strip the inverting Trims.
    std::map<std::string, std::uint32_t> trim_invert_first;
    std::map<std::string, std::uint32_t> trim_invert_second;
    std::map<std::string, std::uint32_t> trim_invert_mono;
    std::uint32_t trims_active = 0;
    std::uint32_t trims_below_range = 0;
    std::uint32_t trims_unequal_gain = 0;
    std::uint32_t trims_flip_while_off = 0;
    std::uint32_t trims_partial_surround_flip = 0;
    std::vector<std::string> multimono_notes;
    std::vector<std::uint64_t> multimono_offsets;

    // Strip tables, send sides and strip widths.
    std::map<std::string, std::int32_t> channel_names;  // channel record name -> index into track_mixes
    std::map<std::string, std::size_t> mix_index;
    std::map<std::string, std::vector<std::size_t>> matched_mixes;  // name -> its matched mixer records, in order
    std::map<std::string, std::string> audio_strips;  // track name -> its Elastic Audio plug-in
    std::map<std::string, std::int32_t> track_colors;
    std::map<std::string, int> send_sides;  // -1 first channel, +1 second
    std::vector<std::string> odd_width_notes;
    std::set<std::string> odd_width_tracks;

    // Track rows and clip records.
    std::map<std::uint16_t, OutTrack> track_rows;
    std::vector<std::uint16_t> track_order;
    std::map<std::uint16_t, std::vector<ClipItem>> placed_clips;
    bool sync_points_all_matched = false;
    std::vector<std::uint64_t> sync_point_offsets;

    // Playlists, timebases and clip times.
    std::vector<PlaylistEntry> timebase_records;
    std::vector<std::uint32_t> playlist_clip_counts;
    std::vector<PlaylistClips> playlists;
    std::set<std::uint32_t> known_clip_numbers;
    std::vector<PlaylistEntry> row_playlists;  // per track_order position
    std::vector<std::uint64_t> track_playlist;  // per track_order position; playlists.size() for none
    std::map<std::uint16_t, std::uint8_t> track_tick_flags;
    bool timebase_uniform_is_sample = false;
    std::uint32_t timebase_unpaired_uniform = 0;
    std::uint32_t timebase_unpaired_guessed = 0;
    double ticks_per_minute = 120.0 * ptxtree::TICKS_PER_QUARTER;
    std::map<std::int32_t, std::int64_t> clip_lengths_by_number;
    std::vector<ClipRecord> clip_records;
    std::vector<GroupPlaylist> clip_group_records;
    std::vector<FadeRecord> fade_records;
    // Under --no-fades the session's fade records, read only to count the fades left out.
    std::vector<FadeRecord> fade_records_left_out;
    FadeTallies fades;

    // Placements, marks and clip groups.
    std::uint32_t fade_refs_dropped = 0;
    std::uint32_t deleted_placements = 0;
    std::uint32_t colored_placements = 0;
    // Clip gain entries whose point count disagrees with their length.
    std::int32_t clip_gain_count_mismatch = 0;
    std::uint32_t clip_groups_flat = 0;
    std::uint32_t clip_group_clips = 0;
    std::uint32_t group_pieces_unread = 0;
    std::set<std::string> group_pieces_unread_tracks;
    std::uint32_t group_fades = 0;
    std::uint32_t group_fades_unbound = 0;
    std::uint32_t group_fade_ins = 0;
    std::uint32_t group_fade_outs = 0;

    // The clip stages.
    std::map<std::uint16_t, std::vector<ClipItem>> track_clips;
    std::set<std::uint16_t> placement_order_tracks;
    std::uint32_t fades_unplaced = 0;
    std::uint32_t fades_unread = 0;
    std::uint32_t group_gain_clips = 0;
    std::uint32_t group_gain_lines_dropped = 0;
    std::set<std::string> group_gain_line_names;
    std::uint32_t clips_polarity_flipped = 0;
    std::vector<AraItem> ara_documents;
    std::map<std::string, std::int32_t> ara_item_by_clip;
    std::vector<bool> ara_document_read;
    std::map<std::string, ara::Archive> ara_archives;  // full path -> its unpacked archive
    std::vector<std::string> ara_problems;
    std::map<std::string, PointList> warp_maps;
    std::map<std::string, double> warp_origins;
    std::set<std::string> warp_sample_based;
    std::uint32_t stretched_from_session = 0;
    std::uint32_t stretch_tiny = 0;
    std::uint32_t warp_clips = 0;
    std::uint32_t warp_trim_clips = 0;
    std::uint32_t warp_unsliced = 0;
    std::uint32_t stretch_across_tempo = 0;
    std::uint32_t clips_pitch_shifted = 0;
    std::uint32_t stretched_other = 0;
    std::vector<std::pair<std::string, double>> common_rate_tracks;
    struct LoopLength {
        std::uint16_t track = 0;
        std::int32_t clip = 0;
        std::int64_t placement_position = 0;
        double length = 0;  // seconds
    };
    std::vector<LoopLength> loop_length_records;
    std::uint32_t loop_clips = 0;
    std::uint32_t loop_passes = 0;
    std::uint32_t loop_fade_clips = 0;
    std::uint32_t loop_length_clips = 0;
    std::uint32_t loops_not_written = 0;
    std::string loops_not_written_text;
    std::uint32_t clips_covered_muted = 0;
    std::uint32_t clip_heads_cut = 0;
    std::uint32_t clip_tails_silenced = 0;

    // Track rows: names, alternate playlists, stereo and surround legs.
    std::vector<bool> alt_playlist_flags;
    std::vector<bool> alt_playlist_used;
    std::vector<std::string> row_names;
    std::vector<std::string> previous_names;
    std::vector<std::string> alt_parent_names;
    std::uint32_t alt_playlists_matched = 0;
    // Rows left without a playlist where the one their clip count named is another track's:
    // the row's name and the playlist's.
    std::vector<std::pair<std::string, std::string>> playlists_of_other_tracks;
    std::uint32_t surround_tracks_folded = 0;
    std::uint32_t stereo_tracks_merged = 0;
    std::uint32_t stereo_items_merged = 0;  // clips of both legs written as one item
    std::vector<std::vector<ClipItem>> alt_playlists_set_aside;
    // The names of those playlists, each with its track's where it is known, for the report.
    std::vector<std::string> alt_playlists_left_out;
    std::map<std::string, int> track_leg_run;
    std::map<std::string, int> track_timebase;
    std::map<std::string, int> surround_track_width;
    std::vector<OutTrack> out_tracks;
    std::uint32_t lanes_folded = 0;

    // MIDI items and MIDI track names.
    std::map<std::uint16_t, OutTrack> midi_out_tracks;
    std::vector<std::uint16_t> midi_track_indices;  // sorted
    std::set<std::string> midi_tracks_with_items;
    // Tracks whose instrument a MIDI track on another track plays: their plug-ins hear MIDI.
    std::set<std::string> midi_fed_tracks;
    std::set<std::string> midi_tracks_sample_placed;
    // The session tracks of MIDI and VCA strips: they have no audio output.
    std::set<std::string> silent_keys;
    std::uint32_t midi_items_sample_placed = 0;
    std::uint32_t midi_overlap_not_applied = 0;
    std::uint32_t midi_clips_cut = 0;
    std::uint32_t midi_clips_start_later = 0;
    std::uint32_t midi_events_unmuted = 0;
    std::uint32_t midi_notes_muted = 0;
    std::uint32_t notes_past_clip_edge = 0;
    std::uint32_t midi_lead_retimed = 0;
    std::uint32_t sysex_inside_clip = 0;
    std::uint32_t sysex_outside_clip = 0;
    std::uint32_t midi_controller_events = 0;
    std::uint32_t midi_cc_mismatch_regions = 0;

    // Mixer facts, groups and default colours (track_color_scheme and clip_color_scheme
    // above), the strip views, the display colours off the track palette and whether the
    // name list lined up with the strips (the conversion warns when it did not).
    TrackViews track_views;
    std::uint32_t off_palette_colors = 0;
    bool names_aligned = true;
    int click_state = -1;
    int all_group_size = -1;
    std::uint32_t group_records_ignored = 0;
    std::vector<std::string> group_records_ignored_names;
    int group_membership_skipped = 0;
    int declared_strips = 0;
    std::vector<GroupRecord> groups;  // the kept groups
    std::vector<std::pair<std::string, std::string>> track_comments;
    std::map<std::string, MidiPatch> midi_strip_settings;
    std::map<std::string, RealtimeProperties> midi_realtime_properties;
    std::string patch_text;
    std::uint32_t patch_tracks = 0;
    std::string realtime_property_text;
    std::uint32_t realtime_property_tracks = 0;
    std::string automation_mode_text;
    std::uint32_t automation_mode_tracks = 0;
    std::string automation_off_text;
    std::uint32_t automation_off_tracks = 0;
    std::string remote_instrument_text;
    std::uint32_t remote_instrument_tracks = 0;
    std::array<std::map<std::string, std::uint32_t>, 6> group_flags;  // group_flags_1 .. group_flags_6
    std::map<std::string, std::string> group_extra_links;
    std::set<std::string> groups_with_master;
    std::vector<std::string> edit_groups;
    std::vector<std::string> unknown_type_groups;
    std::vector<std::string> vca_masters_unresolved;
    std::map<std::string, double> vca_master_levels;
    std::uint32_t fader_link_groups = 0;
    std::uint32_t vca_groups = 0;
    std::uint32_t groups_past_32 = 0;
    std::uint32_t master_fader_count = 0;
    std::map<std::string, int> group_color_index;
    std::uint32_t groups_no_slot = 0;
    std::uint32_t tracks_no_display_row = 0;
    std::uint32_t tracks_past_26 = 0;
    std::uint32_t midi_tracks_no_output = 0;
    std::uint32_t instrument_fed_tracks_default = 0;
    std::set<std::string> muted_names;
    std::set<std::string> inactive_names;
    std::vector<std::pair<std::string, std::string>> hardware_inserts;  // (path name, track name)

    // Track order from the strip rows.
    std::vector<std::string> click_tracks_left_out;
    std::vector<std::string> click_tracks_kept;
    std::uint32_t video_strip_count = 0;
    bool video_not_first = false;
    std::vector<std::string> video_track_names;
    std::vector<std::string> extra_master_faders;
    std::uint32_t vca_not_grouped = 0;
    std::map<std::string, double> vca_lone_levels;  // the faders of those masters, in dB
    // A freeze's render clips by track: the file's name, its number in the session's file list
    // (-1 where none) and the clip's place.
    struct FreezeRender {
        std::string file;
        double position = 0;
        std::int32_t file_index = -1;
    };
    std::map<std::string, std::vector<FreezeRender>> freeze_renders;
    std::uint32_t empty_rows_made = 0;
    std::uint32_t click_left_out_count = 0;
    std::uint32_t freeze_render_rows = 0;
    std::uint32_t unmatched_rows = 0;
    std::uint32_t inactive_marked = 0;
    std::uint32_t muted_marked = 0;

    // Hidden and inactive tracks.
    std::vector<std::string> hidden_left_out;
    std::vector<std::string> inactive_left_out;
    std::vector<std::string> kept_needed_notes;

    // The project writer's facts, maps and tallies; the effect-chain writer's tallies, whose
    // type is the writer's, made by it on first use.
    ProjectState project;
    std::unique_ptr<FxChainTallies, void (*)(FxChainTallies*)> fx{nullptr, nullptr};
};

// Fills mix_index and matched_mixes from track_mixes.
void index_track_mixes(Conversion& s);
// The first matched mixer record, in record order, named key or name for which keep holds
// (every one when keep is empty).
const TrackMix* first_matched(const Conversion& s, const std::string& key, const std::string& name,
                              const std::function<bool(const TrackMix&)>& keep = {});
// Sets problem_kind and problem_detail unless a problem is already recorded.
void keep_first_problem(Conversion& s, const std::string& kind, const std::string& detail);

}  // namespace zud
