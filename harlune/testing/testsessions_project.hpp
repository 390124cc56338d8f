#pragma once
// A large loadable session for the project writer: `tracks` mono audio tracks with their
// strips and `clips` clips spread over them, each clip placed once, with a fade-in before it
// when `fades` is set (a fade shape REAPER has no match for: drawn into the item volume).
#include <optional>
#include <string>
#include <vector>

#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_clips.hpp"
#include "harlune/testing/testsessions_mixer.hpp"

namespace testsessions {

// The audio files are those of spec (64 files of ten minutes when it names none); clip k
// plays file k modulo their number.
inline Bytes large_project_session(std::size_t tracks, std::size_t clips, bool fades_too = true,
                                   std::optional<Spec> files = std::nullopt) {
    Spec spec = files.value_or(Spec{});
    if (!files) {
        spec.files.clear();
        for (int k = 0; k < 64; ++k) spec.files.push_back({"file" + std::to_string(k) + ".wav", 48000 * 600});
    }
    const std::size_t file_count = spec.files.size();
    std::vector<Clip> list;
    for (std::size_t k = 0; k < clips; ++k)
        list.push_back({"Clip " + std::to_string(k), 1000 * k, 48000, 1000 * k, 0, static_cast<std::uint16_t>(k % file_count)});
    std::vector<TrackSpec> specs;
    for (std::size_t t = 0; t < tracks; ++t) specs.push_back({"Track " + std::to_string(t), {static_cast<std::uint16_t>(t)}});
    std::vector<Bytes> ls;
    std::vector<Fade> fades;
    for (std::size_t t = 0; t < tracks; ++t) {
        std::vector<Place> places;
        for (std::size_t k = t; k < clips; k += tracks) {
            if (fades_too) {
                places.push_back({static_cast<std::uint32_t>(fades.size()), 96000 * (k / tracks), true});
                fades.push_back({3, 0, 480, 2, 0, 4096});
            }
            places.push_back({static_cast<std::uint32_t>(k), 96000 * (k / tracks)});
        }
        ls.push_back(playlist(specs[t].name, places));
    }
    std::vector<Bytes> blocks = blocks_of(spec);
    std::vector<NameEntry> names;
    for (std::size_t t = 0; t < tracks; ++t) {
        mixer::Strip strip;
        strip.head.name = specs[t].name;
        blocks.push_back(mixer::audio_strip(strip));
        names.push_back({specs[t].name});
    }
    blocks.push_back(name_list(names));
    blocks.push_back(clip_list(list));
    blocks.push_back(track_list(specs));
    blocks.push_back(lanes(ls));
    blocks.push_back(fade_list(fades));
    return scrambled(testing_session::session(blocks));
}

}  // namespace testsessions
