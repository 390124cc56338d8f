#include "harlune/session/scans.hpp"

#include <gtest/gtest.h>

#include "harlune/session/namelist.hpp"
#include "harlune/testing/testsessions_clips.hpp"

namespace {

using namespace testsessions;

// A path tree (0x103a): entries of a name and a four-byte tag.
Bytes path_tree(const std::vector<std::pair<std::string, Bytes>>& entries) {
    Bytes body(9, '\0');
    for (const auto& [name, tag] : entries) body += counted(name) + tag + Bytes(5, '\0');
    return blk(0x103a, body, 3);
}

TEST(PathStrings, FilesMapToTheFolderBeforeThem) {
    const Bytes folder(4, '\0');
    Bytes d = decoded_session({path_tree({{"Early.wav", "EVAW"},
                                          {"Audio Files", folder},
                                          {"Kick.wav", "EVAW"},
                                          {"Pad.aif", "FFIA"},
                                          {"Other", folder},
                                          {"Kick.wav", "EVAW"},
                                          {std::string(513, 'x'), "EVAW"},
                                          {"Late.wav", "EVAW"}})});
    std::map<std::string, std::string> folders;
    zud::find_path_strings(d, folders);
    EXPECT_EQ(folders.count("Early.wav"), 0u);
    EXPECT_EQ(folders["Kick.wav"], "Audio Files");  // the first mapping stays
    EXPECT_EQ(folders["Pad.aif"], "Audio Files");
    EXPECT_EQ(folders.count("Late.wav"), 0u);  // after the over-long name the block ends
    // A control character in a name ends the block too.
    folders.clear();
    zud::find_path_strings(decoded_session({path_tree({{"F", folder}, {"A\x01.wav", "EVAW"}, {"B.wav", "EVAW"}})}), folders);
    EXPECT_TRUE(folders.empty());
}

// The path each file's entry leads to through its parents, up to its volume; an entry that
// leads nowhere or round records none.
TEST(PathStrings, RecordedPathsRunFromTheVolumeDown) {
    struct Entry {
        std::uint8_t kind;  // 0 a volume, 1 a folder, 2 a file
        std::uint32_t parent;
        std::string name;
    };
    const std::vector<Entry> entries = {{1, 5, "media"}, {2, 0, "a.wav"},    {0, 0xffffffff, "Macintosh HD"},
                                        {1, 2, "tmp"},   {1, 3, "x y"},      {1, 4, "ref"},
                                        {2, 9, "lost.wav"}, {1, 8, "round"}, {1, 7, "again"},
                                        {2, 7, "loop.wav"}, {2, 5, "a.wav"}};
    Bytes body = le32b(static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries)
        body += Bytes(1, static_cast<char>(e.kind)) + le32b(e.parent) + counted(e.name) +
                (e.kind == 2 ? Bytes("EVAW") : Bytes(4, '\0'));
    std::map<std::string, std::vector<std::string>> paths;
    zud::find_recorded_paths(decoded_session({blk(0x103a, body, 3)}), paths);
    EXPECT_EQ(paths, (std::map<std::string, std::vector<std::string>>{
                         {"a.wav", {"Macintosh HD", "tmp", "x y", "ref", "media", "a.wav"}}}));
}

TEST(SavedBy, HeaderTexts) {
    struct Case {
        Bytes head;
        std::string application, version;
        int major;
    };
    const Case cases[] = {
        {counted("Pro Tools Studio") + counted("2024.6.0"), "Pro Tools Studio", "2024.6.0", 2024},
        {counted("Pro Tools Studio") + counted("Version 12"), "", "", -1},
        {counted("Pro Tools") + counted("12.5"), "", "", -1},  // nine characters are not enough
    };
    for (const auto& c : cases) {
        zud::SavedBy r;
        zud::find_saved_by(Bytes(4, '\x01') + c.head + Bytes(16, '\x01'), r);
        EXPECT_EQ(r.application, c.application);
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.major, c.major);
    }
}

TEST(Tempo, SignatureAndBounds) {
    EXPECT_EQ(zud::find_tempo(Bytes(10, '\0') + tempo_signature(96.5), 120), 96.5);
    // 400 is not taken and the search goes on; the shorter match stands in for the full one.
    Bytes short_match = Bytes(10, '\0') + tempo_signature(400) + Bytes(4, '\0');
    Bytes partial = tempo_signature(140);
    partial[21] = 7;
    EXPECT_EQ(zud::find_tempo(short_match + partial, 120), 140);
    EXPECT_EQ(zud::find_tempo(short_match, 111), 111);
    EXPECT_EQ(zud::find_tempo(tempo_signature(20), 120), 120);
}

TEST(Tempo, TheLongestRunOfPointsWins) {
    Bytes three = tempo_block({{0, 120}, {960000, 90}, {1920000, 100}});
    Bytes five = tempo_block({{0, 120}, {10, 121}, {20, 122}, {30, 123}, {40, 124}});
    Bytes stops = tempo_block({{0, 120}, {960000, 90}, {1920000, 5.0}, {3000000, 100}});
    std::vector<zud::TempoPoint> list;
    zud::find_tempo_map(decoded_session({three, five}), list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[4], (zud::TempoPoint{40, 124}));
    list.clear();
    zud::find_tempo_map(decoded_session({stops}), list);
    EXPECT_EQ(list.size(), 2u);
}

TEST(LooksLikePath, Names) {
    for (const char* yes : {"a", "C:x", "a/b", "Kick.WAV", "Song.zud", "Audio Files", "x.aiff"}) EXPECT_TRUE(zud::looks_like_path(yes)) << yes;
    for (const char* no : {"Vox.m4a", "Drums", "Bass.", "Audio files"}) EXPECT_FALSE(zud::looks_like_path(no)) << no;
}

TEST(TrackNameRun, StartsAtAKnownNameAndEndsAtAGap) {
    auto run = [](std::size_t gap) {
        Bytes d = counted("Intro.wav") + counted("Vox") + counted("Gtr") + counted("Vox") + Bytes(gap, '\0') + counted("Bass");
        std::vector<std::string> list{"kept"};
        zud::find_track_name_run(d, {"Gtr", "Vox"}, list);
        return list;
    };
    EXPECT_EQ(run(40), (std::vector<std::string>{"Vox", "Gtr", "Bass"}));
    EXPECT_EQ(run(41), (std::vector<std::string>{"Vox", "Gtr"}));
    // Names up to the 255 bytes a session holds stand in the run; a longer one ends it.
    for (const std::size_t n : {65, 254, 255, 256}) {
        const std::string name(n, 'A');
        std::vector<std::string> got;
        zud::find_track_name_run(counted("Vox") + counted(name) + counted("Bass"), {"Vox"}, got);
        EXPECT_EQ(got, n <= 255 ? (std::vector<std::string>{"Vox", name, "Bass"}) : (std::vector<std::string>{"Vox"})) << n;
    }
    std::vector<std::string> list{"kept"};
    zud::find_track_name_run(counted("Other"), {"Vox"}, list);
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
    zud::find_track_table(counted("Other"), {"Vox"}, list);
    EXPECT_TRUE(list.empty());
}

TEST(NameList, EntriesOnceWithTypeIdAndFlag) {
    std::vector<NameEntry> entries = {{"Audio 1", 0, 0x1234, true}, {"Folder", 11, 7, false}, {"Audio 2", 0, 0, false}};
    Bytes list = name_list({entries[0], entries[1], entries[2], entries[0], entries[1]});
    std::vector<zud::NameListEntry> ids;
    zud::find_track_ids(decoded_session({list}), ids);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].name, "Audio 1");
    EXPECT_EQ(ids[0].id, 0x1234u);
    EXPECT_TRUE(ids[0].flag);
    EXPECT_EQ(ids[1].type, 11);
    EXPECT_TRUE(ids[1].flag);  // a folder always has its flag
    EXPECT_FALSE(ids[2].flag);

    std::vector<std::string> names;
    zud::find_name_list(decoded_session({list}), names);
    EXPECT_EQ(names.size(), 5u);

    // The head block's tail pointer, whose low half reads as the list's type, is no list.
    zud::find_track_ids(decoded_session({head_block(0x12519), list}), ids);
    EXPECT_EQ(ids.size(), 3u);

    // A name length that does not match the entry's size empties the result.
    Bytes bad = name_entry({"Ab", 0});
    bad.replace(3, 4, le32b(2 + 72 + 1));
    bad += Bytes(1, '\0');
    zud::find_track_ids(decoded_session({blk(0x2519, le32b(1) + bad, 2)}), ids);
    EXPECT_TRUE(ids.empty());
    // A name of 256 bytes is not in the name set, and one with a control byte neither.
    names.clear();
    zud::find_name_list(decoded_session({name_list({{std::string(256, 'n')}, {"A\x01"}})}), names);
    EXPECT_TRUE(names.empty());
    // Names up to the 255 bytes a session holds are in both lists.
    for (const std::size_t n : {65, 81, 201, 255}) {
        const std::string name(n, 'n');
        names.clear();
        zud::find_name_list(decoded_session({name_list({{name}, {"Bass"}})}), names);
        EXPECT_EQ(names, (std::vector<std::string>{name, "Bass"})) << n;
        zud::find_track_ids(decoded_session({name_list({{name}, {"Bass"}})}), ids);
        ASSERT_EQ(ids.size(), 2u) << n;
        EXPECT_EQ(ids[0].name, name);
    }
}

TEST(ClipListNames, NamesAndFileNumbersOfTheFirstList) {
    std::vector<Clip> clips = {{"Kick", 0, 10, 0, 0, 3}, {"", 0, 10, 0, 0, 1}};
    std::vector<zud::ClipListName> list;
    zud::find_clip_list_names(decoded_session({clip_list(clips, 0x2632), clip_list({{"Later"}}, 0x2632)}), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Kick");
    EXPECT_EQ(list[0].file_index, 3u);
    EXPECT_EQ(list[1].name, "");
    EXPECT_EQ(list[1].file_index, 1u);
}

}  // namespace
