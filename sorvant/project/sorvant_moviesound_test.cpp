// The movie sound planner: which video items' sound is written, the line naming a sound not
// written once per movie, and the name a track of a video's sound takes.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sorvant/files/decode.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using sorvant::Plan;

// Puts a movie record straight into the plan and asks about an item made from a few lines of
// project text, so no test here has to search for a video.
struct MovieSound : item_testing::EmptyPlan {
    // Wraps the lines in the smallest project that parses. Each line needs its own line end, or
    // the closing mark would run into it.
    static sorvant::NodePtr item(const std::string& lines) {
        auto root = sorvant::parse_rpp("<REAPER_PROJECT 0.1 \"7.0\" 0\n<ITEM\n" + lines + ">\n>\n");
        return root->kids.at(0);
    }
    // The movie found at path, read (with sound or not) or, without audio, not read.
    void seen(const std::string& path, std::optional<bool> audio) {
        // Without audio the info stays empty, which the planner takes as a movie not read; that
        // differs from one read and found silent.
        Plan::MovieSeen s{path, std::nullopt};
        if (audio) {
            addvideo::Facts f;
            f.codec = "avc1";
            f.audio = *audio;
            s.info = f;
        }
        plan->vid_last = s;
    }
    // Each call uses up the record, so a test calls seen again before it asks about the next item.
    bool ask(const std::string& lines = "", const std::string& where = "track 1 'Pic', item 1") {
        auto it = item(lines);
        return plan->movie_sound(*it, where);
    }
    std::vector<std::string> lines() const { return reader_testing::whats(*plan); }
};

TEST_F(MovieSound, NothingFoundOrNoSoundGivesFalseWithoutALine) {
    EXPECT_FALSE(ask());  // no movie found for the item
    seen("/m/clip.mp4", false);
    EXPECT_FALSE(ask());
    // The facts of a silent movie are kept although the answer is false, because they are stored
    // before the sound is looked at.
    EXPECT_TRUE(plan->movie_cur);
    seen("/m/clip.mxf", false);  // an MXF record holds no sound
    EXPECT_FALSE(ask());
    // A movie refused before it was read, of a kind whose sound is not decoded.
    plan->run = sorvant_testing::run_with({"--no-video-audio"});
    // With the option on, a line would be expected if the planner got as far as its reasons; an
    // unread .avi returns before them and also clears the facts left by the .mxf.
    seen("/m/clip.avi", std::nullopt);
    EXPECT_FALSE(ask());
    EXPECT_FALSE(plan->movie_cur);
    EXPECT_TRUE(lines().empty());
}

TEST_F(MovieSound, TheRecordServesOneItemOnly) {
    if (!decode::available(plan->run->movie_decoder, "VIDEO")) GTEST_SKIP() << "no movie-sound decoder here";
    // The upper-case extension must count as .mp4, or the answer would be false.
    seen("/m/clip.MP4", true);
    EXPECT_TRUE(ask());
    EXPECT_FALSE(plan->vid_last);
    // Nothing was put in since the first question, so the same item text now finds no movie.
    EXPECT_FALSE(ask());
}

TEST_F(MovieSound, ReasonsAreNamedOncePerMovie) {
    const bool dec = decode::available(plan->run->movie_decoder, "VIDEO");
    struct Case {
        std::string item;
        std::string what;  // the line after the movie's name; empty: written
        bool needs_decoder;
    };
    // The first rate is 1e-10 away from 1, inside the tolerance of 1e-09, and a bare PLAYRATE
    // counts as the movie's own rate. Both are written, the other two are named.
    const std::vector<Case> cases = {
        {"PLAYRATE 1.0000000001 1 0 -1 0 0.0025\n", "", true},
        {"PLAYRATE\n", "", true},
        {"PLAYRATE 0.5 1 0 -1 0 0.0025\n",
         "the video item plays at rate 0.5: NOT written (where REAPER plays a video's audio at another rate was not "
         "measured)",
         true},
        {"SOFFS -0.5\n",
         "the video item starts before its video file: NOT written (where REAPER starts a video's audio then was not "
         "measured)",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Without a decoder its own reason comes before rate and offset, so none of these
        // expectations would hold.
        if (c.needs_decoder && !dec) continue;
        // All cases use one path, so each needs a plan that has not named it yet; otherwise the
        // second refused case would give no line.
        SetUp();
        seen("/m/clip.mp4", true);
        EXPECT_EQ(ask(c.item), c.what.empty());
        seen("/m/clip.mp4", true);
        // The second item gets the same answer, but the list below still holds one line at most.
        EXPECT_EQ(ask(c.item, "track 1 'Pic', item 2"), c.what.empty());
        const std::vector<std::string> want =
            c.what.empty() ? std::vector<std::string>{} : std::vector<std::string>{"the AUDIO of its video clip.mp4: " + c.what};
        EXPECT_EQ(lines(), want);
    }
}

// These three reasons are decided before the decoder is asked, so the test runs on a system
// without one.
TEST_F(MovieSound, TheOptionAndTheSwitchComeFirst) {
    plan->run = sorvant_testing::run_with({"--no-video-audio"});
    seen("/m/a.mp4", true);
    // Rate 2 would be a reason of its own; the line expected below shows that the option wins.
    EXPECT_FALSE(ask("PLAYRATE 2 1 0 -1 0 0.0025\n"));
    // A new run drops the option, which would otherwise give the reason for the next two movies as
    // well.
    plan->run = sorvant::new_run();
    {
        // Holds only within these braces, so the .mkv below is judged with the switch back on.
        sorvant_testing::EnvVar off("SORVANT_MOVIESOUND", "0");
        seen("/m/b.mov", true);
        EXPECT_FALSE(ask());
    }
    // Read and known to have sound, it passes the early returns that the unread .avi took without
    // a line, and is named for its kind.
    seen("/m/c.mkv", true);
    EXPECT_FALSE(ask());
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "the AUDIO of its video a.mp4: REAPER plays it with the picture; NOT written, as \"Leave "
                           "out the video's audio\" asks",
                           "the AUDIO of its video b.mov: REAPER plays it with the picture; NOT written (Pro Tools' "
                           "own import puts it on an audio track; export the video's audio to a WAV beside it and put "
                           "that on a track)",
                           "the AUDIO of its video c.mkv: REAPER plays it with the picture; NOT written (the audio of "
                           ".mp4, .mov and .m4v videos is decoded; export the video's audio to a WAV beside it and put "
                           "that on a track)",
                       }));
}

TEST_F(MovieSound, ABadOffsetRefusesEvenWithTheOptionOn) {
    plan->run = sorvant_testing::run_with({"--no-video-audio"});
    seen("/m/a.mp4", true);
    // The offset is parsed ahead of the option, so the bad value throws instead of giving the
    // option's line.
    EXPECT_THROW(ask("SOFFS x\n"), sorvant::Refuse);
}

TEST_F(MovieSound, AnUnreadMovieIsAskedOfTheDecoder) {
    if (!decode::available(plan->run->movie_decoder, "VIDEO")) GTEST_SKIP() << "no movie-sound decoder here";
    sorvant_testing::put(d / "broken.mov", std::string("not a movie"));
    // The .mov ending lets an unread movie through to the decoder, which cannot read this text;
    // the answer is false and no line is made.
    seen(d / "broken.mov", std::nullopt);
    EXPECT_FALSE(ask());
    EXPECT_TRUE(lines().empty());
}

TEST_F(MovieSound, ATrackOfAVideosSoundTakesItsImportName) {
    auto track = [](const std::string& movie) {
        sorvant::TrackRec tr;
        tr.name = "Pic";
        tr.video_n = 1;
        sorvant::ItemRec r;
        r.movie = movie;
        tr.items.push_back(r);
        return tr;
    };
    // The import name of clip.mp4 is already taken here, so the track must move on to the first
    // number that is free.
    std::set<std::string> names{"Pic", "clip.1"};
    auto tr = track("/m/clip.mp4");
    plan->movie_sound_name(tr, names, "track 1 'Pic'");
    EXPECT_EQ(tr.name, "clip.1.2");
    EXPECT_TRUE(names.count("clip.1.2"));
    ASSERT_FALSE(plan->notes.empty());
    EXPECT_EQ(plan->notes.back(),
              "track 1 'Pic' holds the video only: its audio is written on an audio track named 'clip.1.2', as Pro "
              "Tools' own import names a video's audio, with the track's fader, pan, mute, plug-ins and sends; its "
              "video track keeps the name 'Pic'");
    // The leading dot starts no extension, so the whole file name is kept before ".1".
    auto dotted = track("/m/.hidden");
    plan->movie_sound_name(dotted, names, "track 2");
    EXPECT_EQ(dotted.name, ".hidden.1");

    auto mixed = track("/m/clip.mp4");
    // The added item has no movie, which is enough to keep the track's name.
    mixed.items.emplace_back();  // an item of an ordinary file beside it
    plan->movie_sound_name(mixed, names, "track 3");
    EXPECT_EQ(mixed.name, "Pic");
    auto no_video = track("/m/clip.mp4");
    // The items still name a movie, but a track that counts no video is left alone.
    no_video.video_n = 0;
    plan->movie_sound_name(no_video, names, "track 4");
    EXPECT_EQ(no_video.name, "Pic");
    // Lasts to the end of the test, so cases that expect a new name must stand above it. Without
    // it the track below would become "clip.1.3".
    sorvant_testing::EnvVar off("SORVANT_MOVIESOUND_NAME", "0");
    auto switched = track("/m/clip.mp4");
    plan->movie_sound_name(switched, names, "track 5");
    EXPECT_EQ(switched.name, "Pic");
}

}  // namespace
