// A file's place as a session names it, on this machine's branch (the Mac one), the Windows
// forms on split paths, the refusals of a system that names no volume, and the volume-name
// layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/files.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/files/volpath.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using namespace volpath;
using sorvant_testing::TempDir;

struct Volpath : ::testing::Test {
    TempDir d;
    std::string system = own_system();  // the word refusal names places by
    // The folder's names below its volume's mount point, as the disk spells them.
    std::vector<Bytes> below_mount(const std::string& folder) {
        std::string real = mac_real(folder);
        std::string mount = mac_mount(real);
        std::string rest = mount == "/" ? real : real.substr(mount.size());
        std::vector<Bytes> v;
        for (auto& p : fs::path(rest)) {
            std::string s = p.string();
            if (!s.empty() && s != "/") v.push_back(s);
        }
        return v;
    }
    std::optional<std::string> refusal(const std::string& path, bool offline = false) {
        try {
            where(path, "the audio", offline, system);
        } catch (const Refuse& r) {
            return std::string(r.what());
        }
        return std::nullopt;
    }
};

TEST_F(Volpath, SystemChoice) {
    EXPECT_EQ(own_system(), "mac");  // a Linux build names places as a Mac does
    for (const char* v : {"Mac", "linux", " mac", ""}) {
        reader_testing::Switch s("SORVANT_VOLPATH_AS", v);
        EXPECT_EQ(system_word(), "mac") << v;
    }
    for (const char* v : {"windows", "mac", "other"}) {
        reader_testing::Switch s("SORVANT_VOLPATH_AS", v);
        EXPECT_EQ(system_word(), v);
    }
}

// A file in a folder built under a temporary name is named where it will be once that folder
// takes its own name; places outside it, and the same place after, as they are.
TEST_F(Volpath, APlaceInAFolderBuiltElsewhereIsNamedWhereItWillBe) {
    fs::create_directories(d / "Song.tmp-1/Audio Files");
    common::write_file(d / "Song.tmp-1/Audio Files/Kick.wav", "");
    common::write_file(d / "Song.tmp-1x", "");
    std::vector<Bytes> base = below_mount(d.path());
    struct Case {
        std::string path;
        std::vector<Bytes> folders;
        std::string placed;
    };
    const std::vector<Case> cases = {
        {d / "Song.tmp-1/Audio Files/Kick.wav", {"Song", "Audio Files"}, d / "Song/Audio Files/Kick.wav"},
        {d / "Song.tmp-1/Audio Files", {"Song"}, d / "Song/Audio Files"},
        {d / "Song.tmp-1x", {}, d / "Song.tmp-1x"},
    };
    {
        const PlacedAs placed(d / "Song.tmp-1", d / "Song");
        for (const Case& c : cases) {
            std::vector<Bytes> folders = base;
            folders.insert(folders.end(), c.folders.begin(), c.folders.end());
            EXPECT_EQ(where(c.path, "the audio").folders, folders) << c.path;
            EXPECT_EQ(volpath::placed(c.path), c.placed) << c.path;
        }
    }
    std::vector<Bytes> as_is = base;
    as_is.insert(as_is.end(), {"Song.tmp-1", "Audio Files"});
    EXPECT_EQ(where(cases[0].path, "the audio").folders, as_is);
    EXPECT_EQ(volpath::placed(cases[0].path), cases[0].path);
}

TEST_F(Volpath, NamesAsTheDiskSpellsThem) {
    fs::create_directories(d / "Proj");
    common::write_file(d / "Proj/Take 1.wav", "");
    Where w = where(d / "proj/take 1.wav", "the audio");
    std::vector<Bytes> folders = below_mount(d.path());
    folders.push_back("Proj");
    EXPECT_EQ(w.folders, folders);
    EXPECT_EQ(w.name, "Take 1.wav");
    EXPECT_EQ(w.mount, mac_mount(mac_real(d.path())));
    EXPECT_EQ(w.root, Bytes(w.volname));
    EXPECT_EQ(w.volroot, w.mount == "/" ? Bytes("/") : Bytes("/Volumes/" + w.volname + "/"));
    auto [label, serial] = volume(w);
    EXPECT_EQ(label, Bytes(w.volname));
    EXPECT_EQ(serial, Bytes(4, '\0'));

    // Composed in the path, decomposed on the disk: the disk's form is the one named.
    common::write_file(d / "Proj/Cafe\xcc\x81.wav", "");
    EXPECT_EQ(where(d / "Proj/Caf\xc3\xa9.wav", "the audio").name, "Cafe\xcc\x81.wav");
}

TEST_F(Volpath, ListingsKeptForARun) {
    fs::create_directories(d / "Audio");
    common::write_file(d / "Audio/a.wav", "");
    const std::vector<std::string> mounts{mac_mount(mac_real(d.path())), "/", "/proc", "/Volumes/Elsewhere"};
    std::vector<std::string> names;
    for (const auto& m : mounts) names.push_back(mac_volume_name(m));
    const ListingMemo memo;
    // Each mount keeps its own volume name, asked for again and in another order.
    for (int round = 0; round < 2; ++round)
        for (std::size_t k = mounts.size(); k-- > 0;) EXPECT_EQ(mac_volume_name(mounts[k]), names[k]) << mounts[k];
    EXPECT_EQ(where(d / "Audio/a.wav", "the audio").name, "a.wav");
    // A file made after the folder was listed is found: a name the listing lacks lists it anew.
    common::write_file(d / "Audio/B.wav", "");
    EXPECT_EQ(where(d / "Audio/b.wav", "the audio").name, "B.wav");
    // A name spelled otherwise than on the disk is still matched against a listing made afresh.
    fs::create_directories(d / "AUDIO");
    EXPECT_EQ(refusal(d / "audio/a.wav"), "cannot read the name 'audio' in " + d.path());
    EXPECT_EQ(where(d / "Audio/a.wav", "the audio").name, "a.wav");
}

// While a run keeps its folders' real paths and mounts, each file's are those found afresh: a
// folder reached through a link, a file that is a link, a dot-dot, a file not there, a folder.
TEST_F(Volpath, RealPathsAndMountsKeptForARunAreThoseFoundAfresh) {
    fs::create_directories(d / "Audio/deep");
    fs::create_directories(d / "Other");
    common::write_file(d / "Audio/a.wav", "");
    common::write_file(d / "Other/b.wav", "");
    common::write_file(d / "Audio/c.wav", "");
    fs::create_directory_symlink(d / "Audio", d / "Linked");
    fs::create_symlink(d / "Other/b.wav", d / "Audio/to_b.wav");
    const std::vector<std::string> paths{d / "Audio/a.wav",       d / "Linked/a.wav", d / "Audio/to_b.wav",
                                         d / "Audio/deep/../a.wav", d / "Audio/none.wav", d / "Audio/deep",
                                         d / "Linked/to_b.wav",   "/",                "/proc/self",
                                         d / "Audio/c.wav",       d / "Linked/c.wav"};
    std::vector<std::pair<std::string, std::string>> fresh;
    for (const auto& p : paths) fresh.emplace_back(mac_real(p), mac_mount(mac_real(p)));
    // Told what the file system said of the path itself, where names the place it finds untold,
    // with a run's memo and without.
    auto place = [&](const std::string& p, const filestat::Status* leaf) {
        try {
            const Where w = where(p, "the audio", false, system, leaf);
            std::string s = w.root + "|" + w.volroot + "|" + w.mount + "|" + w.volname + "|" + w.name;
            for (const auto& f : w.folders) s += "|" + f;
            return s;
        } catch (const Refuse& r) {
            return std::string(r.what());
        }
    };
    std::vector<std::string> untold;
    for (const auto& p : paths) untold.push_back(place(p, nullptr));
    auto told_as_untold = [&] {
        for (std::size_t k = 0; k < paths.size(); ++k) {
            const std::optional<filestat::Status> st = filestat::of(paths[k]);
            EXPECT_EQ(place(paths[k], st ? &*st : nullptr), untold[k]) << paths[k];
        }
    };
    told_as_untold();
    const ListingMemo memo;
    for (int round = 0; round < 2; ++round)
        for (std::size_t k = 0; k < paths.size(); ++k) {
            EXPECT_EQ(mac_real(paths[k]), fresh[k].first) << paths[k];
            EXPECT_EQ(mac_mount(mac_real(paths[k])), fresh[k].second) << paths[k];
        }
    EXPECT_EQ(where(d / "Linked/a.wav", "the audio").folders, where(d / "Audio/a.wav", "the audio").folders);
    // The second time round, each folder's place is the one found the first.
    told_as_untold();
    told_as_untold();
}

TEST_F(Volpath, CaseTwinsOfflineNamesAndRefusals) {
    fs::create_directories(d / "Audio");
    fs::create_directories(d / "AUDIO");
    common::write_file(d / "Audio/x.wav", "");
    EXPECT_EQ(refusal(d / "audio/x.wav"), "cannot read the name 'audio' in " + d.path());
    EXPECT_EQ(where(d / "Audio/x.wav", "the audio").name, "x.wav");  // one is the name exactly

    // Offline: a missing file, and every name below a missing folder, as the path spells them.
    EXPECT_EQ(where(d / "Audio/gone.WAV", "the audio", true).name, "gone.WAV");
    Where w = where(d / "Missing/Sub/a.wav", "the audio", true);
    EXPECT_EQ(std::vector<Bytes>(w.folders.end() - 2, w.folders.end()), (std::vector<Bytes>{"Missing", "Sub"}));
    EXPECT_EQ(refusal(d / "Audio/gone.wav"), "cannot read the name 'gone.wav' in " + d.path() + "/Audio");
    EXPECT_EQ(refusal(d / "Missing/a\tb.wav", true), "the name 'a\\tb.wav' holds a control character: not taught");
    EXPECT_EQ(refusal(d / "Missing/a\x7f" "b.wav", true), std::nullopt);
    EXPECT_EQ(refusal("/a.wav"), "the audio lies in the root of its volume: not taught");
    common::write_file(d / "file.txt", "");
    EXPECT_THROW(where(d / "file.txt/a.wav", "the audio"), std::system_error);

    system = "other";
    EXPECT_EQ(refusal(d / "Audio/x.wav"),
              "the audio cannot be named in a Pro Tools session on this computer: Pro Tools runs on Windows and macOS, "
              "and a session names each file by a Windows drive or a Mac volume");
    try {
        folder_list(d.path(), system);
        FAIL();
    } catch (const Refuse& r) {
        EXPECT_EQ(std::string(r.what()).rfind("the folder '" + d.path() + "' cannot be named in a Pro Tools session", 0),
                  0u);
    }
    EXPECT_EQ(offline_refused("/Users/me/kick.wav", system),
              "the file's location cannot be named in a Pro Tools session on this computer: Pro Tools runs on Windows "
              "and macOS");
    system = "windows";  // this system's paths carry no drive
    EXPECT_EQ(refusal("/Volumes/E/a/b.wav"), "the audio is not on a lettered volume (): not taught");
}

TEST_F(Volpath, MacPlacesAndOfflineLocations) {
    EXPECT_EQ(mac_real("/System/Volumes/Data/Users/ana"), "/Users/ana");
    EXPECT_EQ(mac_real("/System/Volumes/Data"), "/");
    EXPECT_EQ(mac_mount("/Volumes/Gone/Audio/a.wav"), "/Volumes/Gone");
    EXPECT_EQ(mac_volume_name("/Volumes/Audio 1"), "Audio 1");
    EXPECT_EQ(mac_root("Work"), "Work");
    EXPECT_EQ(mac_volroot("/", "Macintosh HD"), "/");
    EXPECT_EQ(mac_volroot("/Volumes/Audio 1", "Audio"), "/Volumes/Audio/");
    // A file under a volume that is not mounted keeps the volume's name and every name as spelled.
    Where w = where("/Volumes/Gone/Proj/a.wav", "the audio", true);
    EXPECT_EQ(w.volname, "Gone");
    EXPECT_EQ(w.volroot, "/Volumes/Gone/");
    EXPECT_EQ(w.folders, (std::vector<Bytes>{"Proj"}));

    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Audio/kick.wav", "the file's location is not a full path on a disk of this Mac, which a Pro Tools session needs"},
        {"/kick.wav", "the file's location is not in a folder of a volume, which a Pro Tools session needs"},
        {"/Volumes/Gone/kick.wav", "the file's location is not in a folder of a volume, which a Pro Tools session needs"},
        {"/Volumes/Gone/Audio/kick.wav", std::nullopt},
        {"/Users/me/kick.wav", std::nullopt},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(offline_refused(path), want) << path;

    fs::create_directories(d / "Sessions/A");
    std::vector<Bytes> list = folder_list(d / "Sessions/A");
    std::vector<Bytes> want{mac_root(mac_volume_name(mac_mount(mac_real(d.path()))))};
    for (auto& b : below_mount(d.path())) want.push_back(b);
    want.push_back("Sessions");
    want.push_back("A");
    EXPECT_EQ(list, want);
}

TEST_F(Volpath, WindowsFormsAndSettingsVolumes) {
    using V = std::vector<Bytes>;
    EXPECT_EQ(windows_folder_list("E:\\Audio\\Session 1", ""), (V{"e:\\", "Audio", "Session 1"}));
    EXPECT_EQ(windows_folder_list("E:\\", ""), (V{"e:\\"}));
    EXPECT_EQ(windows_folder_list("E:/Audio//x/", ""), (V{"e:\\", "Audio", "x"}));
    try {
        windows_folder_list("\\\\server\\share\\a", "\\\\server\\share\\a");
        FAIL();
    } catch (const Refuse& r) {
        EXPECT_STREQ(r.what(), "'\\\\\\\\server\\\\share\\\\a' is not a folder on a lettered drive");
    }
    const std::string no = "the file's location is not in a folder of a lettered drive, which a Pro Tools session needs";
    EXPECT_EQ(windows_offline_refused("D:", "\\Audio\\kick.wav"), std::nullopt);
    EXPECT_EQ(windows_offline_refused("D:", "/Audio/kick.wav"), std::nullopt);
    EXPECT_EQ(windows_offline_refused("D:", "\\kick.wav"), no);
    EXPECT_EQ(windows_offline_refused("", "kick.wav"), no);
    EXPECT_EQ(windows_offline_refused("\\\\server\\share", "\\a\\kick.wav"), no);

    EXPECT_EQ(settings_volume("c:\\"), "C:");
    EXPECT_EQ(settings_volume("e:\\"), "E:");
    EXPECT_EQ(settings_volume("Work"), "Work");
    EXPECT_EQ(settings_volume("c:"), "c:");
    EXPECT_EQ(settings_volume("W\xff"), "W\xef\xbf\xbd");
}

TEST(VolumeNames, MountTablePlistAndChildRuns) {
    const std::string table =
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 0:50 / /mnt/My\\040Disk rw - vfat /dev/sdb1 rw\n";
    EXPECT_EQ(mount_table_name("/", table), "Macintosh HD");
    EXPECT_EQ(mount_table_name("/mnt/My Disk", table), "My Disk");
    EXPECT_EQ(mount_table_name("/mnt", table), std::nullopt);

    const std::string plist =
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>MountPoint</key>\n\t<string>/</string>\n"
        "\t<key>VolumeName</key>\n\t<string>Tom &amp; Jerry &#233;</string>\n</dict>\n</plist>\n";
    EXPECT_EQ(plist_string(plist, "VolumeName"), "Tom & Jerry \xc3\xa9");
    EXPECT_EQ(plist_string(plist, "Size"), std::nullopt);
    EXPECT_EQ(plist_string("<key>VolumeName</key><string/>", "VolumeName"), "");

    using namespace std::chrono_literals;
    EXPECT_EQ(run_output({"printf", "a b"}, 5s), "a b");
    EXPECT_EQ(run_output({"sh", "-c", "echo no; exit 3"}, 5s), std::nullopt);
    EXPECT_EQ(run_output({"no-such-program-here"}, 5s), std::nullopt);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(run_output({"sleep", "5"}, 200ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    // The argument is never read by a shell.
    EXPECT_EQ(run_output({"printf", "%s", "$(echo x); y"}, 5s), "$(echo x); y");
}

TEST_F(Volpath, TheDiagnosticCommand) {
    common::write_file(d / "a.wav", "");
    testing::internal::CaptureStdout();
    int rc = main({"volpath", d / "a.wav", "/a.wav"});
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(text.rfind("system mac\n" + d / "a.wav" + "\n  volume root  b'", 0), 0u) << text;
    EXPECT_NE(text.find("\n  name         b'a.wav'\n"), std::string::npos);
    EXPECT_NE(text.find("\n  serial       00000000\n"), std::string::npos);
    EXPECT_NE(text.find("\n/a.wav: REFUSED: the file lies in the root of its volume: not taught\n"), std::string::npos)
        << text;
    testing::internal::CaptureStdout();
    EXPECT_EQ(main({"volpath"}), 2);
    testing::internal::GetCapturedStdout();
}

}  // namespace
