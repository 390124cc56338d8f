#pragma once
// Sessions with clips on their tracks, made by the track adder and the part clip writer from
// the empty session the build writes, and mute lanes by the automation writer, for the tests
// of the clip state writers.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/tracks_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace clips_testing {

using common::Bytes;

// Parts of one mono file, of `frames` samples, put on a track (or one side of a stereo track)
// of a session; each part NAME=START+LENGTH@POSITION.
struct Parts {
    std::string track;
    std::vector<std::string> parts;
    std::optional<int> side;
    std::uint32_t frames = 150000;
};

// `raw` with the parts of each file written in order, through the tool's run in memory.
inline Bytes with_parts(const Bytes& raw, const std::vector<Parts>& files) {
    sorvant_testing::TempDir d;
    ptxtree::Held s = ptxtree::hold(raw);
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::string wav = d / ("take" + std::to_string(k + 1) + ".wav");
        common::write_file(wav, addclip_testing::wav24(files[k].frames));
        std::vector<std::string> argv{"addclips", "IN", "OUT", wav, files[k].track};
        argv.insert(argv.end(), files[k].parts.begin(), files[k].parts.end());
        if (files[k].side) argv.insert(argv.end(), {"--side", std::to_string(*files[k].side)});
        addclips::run_held(argv, s);
    }
    return s.take_raw();
}

// Empty tracks of (name, width) in the empty 48 kHz session.
inline Bytes tracks(const std::vector<std::pair<std::string, int>>& t) {
    std::vector<std::pair<Bytes, int>> v(t.begin(), t.end());
    return tracks_testing::with_tracks(addclip_testing::empty48(), v);
}

// `raw` with the tracks' mute lanes written by the automation writer.
inline Bytes with_mute(const Bytes& raw, const std::vector<setauto::LaneWant>& lanes) {
    return setauto::set_mute(raw, lanes).first;
}

}  // namespace clips_testing
