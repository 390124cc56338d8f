#pragma once
// Session-wide settings and per-strip view data read by byte scans: the track and clip
// colour schemes, the click setting, the groups with their members and attributes, and the
// view record of every strip (shown, height, track number, solo, solo safe, automation mode,
// trim, comment), with the lookup of a track's view by name.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harlune/session/strips.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

struct GroupRecord {
    std::string name;
    std::vector<int> members;  // member numbers; 0xffff stays 65535
    int kind = 0;
    int color = 0;
    bool color_on = false;
    int vca = -1;  // the VCA strip tied to the group, -1 when none
    std::uint8_t attributes[32] = {};
    bool has_attributes = false;
};

struct TrackView {
    std::uint8_t visible = 1;  // 0: hidden
    int height = 0;
    int track_number = 0;
    int solo = -1;
    int solo_safe = -1;
    int automation_mode = -1;  // 0 to 5 when known
    int trim = -1;
    std::string comment;
};

// Strip name -> view.
using TrackViews = std::map<std::string, TrackView>;

// The track and clip colour schemes of the colour-coding block (0..255), -1 without one.
int find_color_scheme(BytesView data);
int find_clip_scheme(BytesView data);
// 1 on, 0 off, -1 no readable setting.
int find_click_state(BytesView data);
// Appends the groups in position order.
void find_groups(BytesView data, std::vector<GroupRecord>& list);
// Exactly one view per strip of the table, in its order.
void find_track_views(BytesView data, const std::vector<StripBlock>& strips, std::vector<TrackView>& views);
// The view under name, else under other_name, else none; valid while the map is unchanged.
const TrackView* track_view(const TrackViews& views, const std::string& name, const std::string& other_name);

}  // namespace zud
