// The library's pure rules: file heads, backups, rows, hidden paths, natural order, media
// references and the finder's skip rules and path functions.
#include <QTest>

#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "app/state/library_entry.hpp"
#include "app/library/library_skip.hpp"
#include "app/runner/runner_find.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {

// Views the string's own storage as unsigned bytes without copying, so the pointer holds only
// while the string lives unchanged. No length goes with it: each caller passes size() beside it.
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Turns a result into its name so that the tables below can hold plain strings and compare them as
// std::string.
const char* verdict(SniffResult r) {
    switch (r) {
        case SniffResult::Match: return "Match";
        case SniffResult::TooShort: return "TooShort";
        case SniffResult::Foreign: return "Foreign";
        case SniffResult::Unknown: return "Unknown";
    }
    // Reached only by a value outside the four cases. No table row expects "?", so such a value
    // fails its check.
    return "?";
}

// The line without its line end, which the tests append themselves in its different forms.
const std::string FIRST = QUORVEL_RPP_FIRST_LINE;

}  // namespace

// Qt Test runs each private slot as a test of its own. Most slots walk a table, and a failing
// check leaves the slot at once, so the rows after it are not tried. Where QVERIFY2 is used, its
// message is the input of the failing row.
class LibraryTest : public QObject {
    Q_OBJECT
private slots:
    // Each head goes through sniff_session and through sniff_for with five DAW names. The protools
    // column serves both sniff_session and sniff_for("protools"), which must agree on every row.
    void sniffingJudgesHeads() {
        struct Case {
            std::string head;
            const char* protools;
            const char* reaper;
            const char* other;  // any DAW without a head rule
        };
        // Joined from pieces because a hex escape takes in every hex digit after it: written as
        // one literal, the digits would become part of the \x03 escape.
        const std::string ptx = std::string("\x03") + "00101111" + "rest";
        // Heads match exactly and from byte 0: a lower-case tag, a byte order mark, a leading
        // space or one missing letter all give Unknown. A head that belongs to another known
        // format is Foreign, also between the two DAWs with rules. One byte is too short to judge,
        // while the two bytes "MZ" are enough. A DAW without a rule gets Unknown for whatever is
        // long enough.
        const std::vector<Case> cases = {
            {"", "TooShort", "TooShort", "TooShort"},
            {"\x03", "TooShort", "TooShort", "TooShort"},
            {ptx, "Match", "Foreign", "Unknown"},
            {std::string("\x03") + "0010111" + "x", "Unknown", "Unknown", "Unknown"},
            {std::string("\x03") + "00101111", "Match", "Foreign", "Unknown"},
            {"<REAPER_PROJECT 0.1 \"6.80\"", "Foreign", "Match", "Unknown"},
            {"<reaper_project 0.1", "Unknown", "Unknown", "Unknown"},
            {"\xEF\xBB\xBF<REAPER_PROJECT 0.1", "Unknown", "Unknown", "Unknown"},
            {" <REAPER_PROJECT 0.1", "Unknown", "Unknown", "Unknown"},
            {"<REAPER_PROJEC", "Unknown", "Unknown", "Unknown"},
            {"RIFF....WAVE", "Foreign", "Foreign", "Unknown"},
            {"FORM....AIFF", "Foreign", "Foreign", "Unknown"},
            {"ID3\x04", "Foreign", "Foreign", "Unknown"},
            {"\xFF\xFB\x90", "Foreign", "Foreign", "Unknown"},
            {"OggS", "Foreign", "Foreign", "Unknown"},
            {"fLaC", "Foreign", "Foreign", "Unknown"},
            {std::string("PK\x03\x04", 4), "Foreign", "Foreign", "Unknown"},
            {"%PDF-1.4", "Foreign", "Foreign", "Unknown"},
            {"\x89PNG", "Foreign", "Foreign", "Unknown"},
            {"\xFF\xD8\xFF\xE0", "Foreign", "Foreign", "Unknown"},
            {"GIF89a", "Foreign", "Foreign", "Unknown"},
            {"<VST", "Foreign", "Foreign", "Unknown"},
            {"MThd", "Foreign", "Foreign", "Unknown"},
            {"\x7F" "ELF", "Foreign", "Foreign", "Unknown"},
            {"MZ", "Foreign", "Foreign", "Unknown"},
            {"hello, plain text", "Unknown", "Unknown", "Unknown"},
        };
        for (const Case& c : cases) {
            // The empty head is passed as null, so the first row also covers a null pointer with
            // length 0.
            const auto* h = c.head.empty() ? nullptr : bytes(c.head);
            QVERIFY2(std::string(verdict(sniff_session(h, c.head.size()))) == c.protools, c.head.c_str());
            QVERIFY2(std::string(verdict(sniff_for("protools", h, c.head.size()))) == c.protools, c.head.c_str());
            QVERIFY2(std::string(verdict(sniff_for("reaper", h, c.head.size()))) == c.reaper, c.head.c_str());
            // Names without a head rule must never answer Match or Foreign, or files of those DAWs
            // would be judged by rules that are not theirs.
            for (const char* daw : {"studioone", "cubase", "dawproject"})
                QVERIFY2(std::string(verdict(sniff_for(daw, h, c.head.size()))) == c.other, c.head.c_str());
        }
        // A null pointer is TooShort whatever length comes with it. Trusting the 10 would read
        // through null.
        QCOMPARE(sniff_session(nullptr, 10), SniffResult::TooShort);
    }

    // A head that stops right after the line is refused, since the line could still go on beyond
    // the bytes read. One space before the line end already makes it another line. LF, CR LF and a
    // lone CR each count as a line end.
    void ownOutputNeedsTheExactFirstLineAndALineEnd() {
        const std::vector<std::pair<std::string, bool>> cases = {
            {FIRST, false},
            {FIRST + " \n", false},
            {FIRST + "\n", true},
            {FIRST + "\r\n", true},
            {FIRST + "\r", true},
            {"<REAPER_PROJECT 0.1 \"7.1\" 0\n", false},
            {"<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n", false},
        };
        for (const auto& [head, own] : cases) QVERIFY2(is_quorvel_rpp_head(bytes(head), head.size()) == own, head.c_str());
        // The length 40 exceeds the first line and its line end, so only the null check can refuse
        // this call.
        QVERIFY(!is_quorvel_rpp_head(nullptr, 40));
        // Pins the length without a line end: the shortest head that can be accepted is 27 + 1 =
        // 28 bytes.
        QCOMPARE(FIRST.size(), std::size_t(27));
    }

    // Two ways lead to a backup: the numbered name or a folder above the file. The Pro Tools rule
    // must agree with is_auto_backup, and the other DAWs show where their rules part from it.
    void backupsByNameAndFolder() {
        // The name needs some text, a separator (dot, underscore, space or dash), "bak", a dot,
        // digits and the extension, in either case. So "songbak.001.zud" fails for want of a
        // separator and "bak.001.zud" for want of text before it. A folder counts at any depth
        // above the file and with either slash, but only by its whole name: "Session File
        // Backups2" does not.
        const std::vector<std::pair<std::string, bool>> cases = {
            {"/p/Song/Song.bak.001.zud", true},
            {"/p/Song/Song_Bak.12.zud", true},
            {"/p/take 3 bak.7.zud", true},
            {"/p/Song-bak.3.zud", true},
            {"/p/Song.bak.zud", false},
            {"/p/bak.001.zud", false},
            {"/p/songbak.001.zud", false},
            {"/p/song.bak.001", false},
            {"/p/song.bak.x.bak.2.zud", true},
            {"/p/Song/Session File Backups/Song.zud", true},
            {"/p/Song/session file backups/old/Song.zud", true},
            {"C:\\p\\Song\\Session File Backups\\Song.zud", true},
            {"/p/Song/Session File Backups2/Song.zud", false},
            {"/p/Song/Song.zud", false},
        };
        for (const auto& [path, backup] : cases) {
            QVERIFY2(is_auto_backup(path) == backup, path.c_str());
            QVERIFY2(is_backup_for("protools", path) == backup, path.c_str());
        }
        // For Reaper the extension alone decides. Neither the backup folder nor the numbered name
        // turns a plain .rpp into a backup.
        const std::vector<std::pair<std::string, bool>> reaper = {
            {"/p/Song.rpp-bak", true}, {"/p/Song.RPP-UNDO", true}, {"/p/Song.rpp-prox", true},
            {"/p/Song.rpp", false}, {"/p/Session File Backups/Song.rpp", false},
            {"/p/Song.bak.001.rpp", false},
        };
        for (const auto& [path, backup] : reaper) QVERIFY2(is_backup_for("reaper", path) == backup, path.c_str());
        // The numbered name is no backup for Cubase either, so the rule cannot be applied without
        // asking for the DAW.
        QVERIFY(!is_backup_for("cubase", "/p/Song.bak.001.cpr"));
    }

    void classifyMakesRows() {
        struct Case {
            std::string path, name, folderPath, folderName;
            bool backup, primary;
        };
        // The name loses only its last extension, so "a.b.zud" gives "a.b", and a leading dot
        // starts no extension. An entry is primary when its name equals its folder's name, case
        // ignored; with no folder it never is. Backup and primary are independent: "Song.rpp-bak"
        // in "Song" is both. The numbered name counts for .zud and .song but not for .rpp.
        const std::vector<Case> cases = {
            {"/x/Song/Song.zud", "Song", "/x/Song", "Song", false, true},
            {"/x/Song/song.ZUD", "song", "/x/Song", "Song", false, true},
            {"/x/Song/Song take 2.zud", "Song take 2", "/x/Song", "Song", false, false},
            {"Song.zud", "Song", "", "", false, false},
            {"/Song.zud", "Song", "", "", false, false},
            {"/x/Song/Session File Backups/Mix.rpp", "Mix", "/x/Song/Session File Backups", "Session File Backups", false, false},
            {"/x/Song/Song.rpp-bak", "Song", "/x/Song", "Song", true, true},
            {"/x/Song/Song.bak.001.rpp", "Song.bak.001", "/x/Song", "Song", false, false},
            {"/x/Song/Session File Backups/Song.bak.001.zud", "Song.bak.001", "/x/Song/Session File Backups", "Session File Backups", true, false},
            {"/x/Song/Song.bak.002.song", "Song.bak.002", "/x/Song", "Song", true, false},
            {"C:\\x\\Mix\\a.b.zud", "a.b", "C:\\x\\Mix", "Mix", false, false},
            {"/x/.hidden", ".hidden", "/x", "x", false, false},
        };
        for (const Case& c : cases) {
            const SessionEntry e = classify(c.path);
            QCOMPARE(e.path, c.path);
            QCOMPARE(e.name, c.name);
            QCOMPARE(e.folderPath, c.folderPath);
            QCOMPARE(e.folderName, c.folderName);
            QVERIFY2(e.isBackup == c.backup, c.path.c_str());
            QVERIFY2(e.isPrimary == c.primary, c.path.c_str());
            // classify sees nothing but the path, so it leaves both marks false; they depend on
            // the hidden list and on the file's content.
            QVERIFY(!e.isHidden && !e.own);
        }
    }

    void hiddenPathsHideThemselvesAndWhatLiesBeneath() {
        struct Case {
            std::string path;
            std::vector<std::string> hidden;
            bool is;
        };
        // Matching goes by whole components after trailing slashes are dropped and backslashes
        // turned: "/a/b" hides "/a/b/c.zud" but not "/a/bc.zud". An entry that is empty or only
        // slashes hides nothing, otherwise one such entry would empty the library. Hiding a child
        // leaves its parent visible.
        const std::vector<Case> cases = {
            {"/a/b/c.zud", {"/a/b/"}, true},
            {"/a/b", {"/a/b//"}, true},
            {"/a/bc.zud", {"/a/b"}, false},
            {"/a/b/c.zud", {"/x", "/a/b"}, true},
            {"C:\\a\\b\\c.zud", {"C:/a/b"}, true},
            {"/a/b/c.zud", {"/"}, false},
            {"/a/b/c.zud", {"", "///"}, false},
            {"/a/b/c.zud", {}, false},
            {"/a", {"/a/b"}, false},
        };
        for (const Case& c : cases) QVERIFY2(is_hidden(c.path, c.hidden) == c.is, c.path.c_str());
        // Paths that differ only in case are two files unless the file system folds case.
        QCOMPARE(is_hidden("/A/B/c.zud", {"/a/b/"}), paths_fold_case());
        QCOMPARE(is_hidden("C:\\A\\B", {"c:/a/b"}), paths_fold_case());
        // The key has forward slashes and no trailing separator of either kind, and is lowered
        // only where the file system folds case.
        QCOMPARE(hide_key("\\a\\B\\/"), paths_fold_case() ? std::string("/a/b") : std::string("/a/B"));
    }

    void naturalOrder() {
        struct Case {
            std::string a, b;
            bool less;
        };
        // These numbers have 40 digits, more than a 64-bit integer holds, so the order must come
        // from comparing digits and not from a conversion.
        const std::string big1 = "take " + std::string(39, '9') + "8";
        const std::string big2 = "take " + std::string(39, '9') + "9";
        // Digit runs compare by value, and at equal value the one with fewer leading zeros goes
        // first: "a1" before "a01". Letters ignore case, so "ABC" and "abc" are less in neither
        // direction. The row with "0" before 40 digits shows that leading zeros do not make a
        // number larger. Bytes above 127 sort after "z", which a signed char comparison would
        // reverse.
        const std::vector<Case> cases = {
            {"Take 2", "Take 10", true}, {"Take 10", "Take 2", false},
            {"a1", "a01", true}, {"a01", "a1", false},
            {"7", "07", true}, {"07", "7", false},
            {"ABC", "abc", false}, {"abc", "ABC", false},
            {"take", "take 2", true}, {"take 2", "take", false},
            {big1, big2, true}, {big2, big1, false},
            {"0" + big1.substr(5), big2.substr(5), true},
            {"z", "\xC3\xA9", true}, {"\xC3\xA9", "z", false},
            {"a2b", "a2c", true}, {"a10b", "a9c", false},
            {"", "a", true}, {"", "", false},
            {"00", "0", false}, {"0", "00", true},
        };
        for (const Case& c : cases)
            QVERIFY2(natural_less(c.a, c.b) == c.less, (c.a + " < " + c.b).c_str());
    }

    void mediaReferencesOfAProject() {
        struct Case {
            std::string text;
            std::vector<std::string> refs;
        };
        // FILE must be the first word of its line, in capitals and followed by a space; a tab does
        // not do. A name may stand in any of three quote marks, and a bare name ends at the next
        // space. An unclosed quote loses only its own line. Repeated names are kept once in
        // first-seen order, with case told apart, and empty names are dropped. A last line without
        // a line end still counts.
        const std::vector<Case> cases = {
            {"", {}},
            {"    FILE \"Audio/kick one.wav\"\n", {"Audio/kick one.wav"}},
            {"\t<SOURCE WAVE\n\t\tFILE 'a.wav' 1\n", {"a.wav"}},
            {"FILE `b.wav`\n", {"b.wav"}},
            {"FILE\t\"a.wav\"\n", {}},
            {"FILE a b.wav\n", {"a"}},
            {"FILE \"open.wav\nFILE c.wav\n", {"c.wav"}},
            {"FILE x.wav\nFILE x.wav\nFILE X.wav", {"x.wav", "X.wav"}},
            {"FILE x.wav\r\nFILE \"y z.wav\"\r\nFILE w.wav", {"x.wav", "y z.wav", "w.wav"}},
            {"FILE   spaced.wav\n", {"spaced.wav"}},
            {"FILE \"\"\nFILE \n", {}},
            {"file lower.wav\n", {}},
            {"<ITEM FILE inline.wav\n", {}},
        };
        for (const Case& c : cases) QCOMPARE(rpp_media_refs(c.text), c.refs);
    }

    void mediaPathsAndFolders() {
        // A relative name is joined to the folder with exactly one slash. A name that starts with
        // a slash or a drive is absolute and stays as it is, and so does a name with no folder to
        // join.
        QCOMPARE(rpp_media_path("/p/Song", "Audio/kick.wav"), std::string("/p/Song/Audio/kick.wav"));
        QCOMPARE(rpp_media_path("/p/Song/", "Audio/kick.wav"), std::string("/p/Song/Audio/kick.wav"));
        QCOMPARE(rpp_media_path("/p/Song", "C:\\x.wav"), std::string("C:\\x.wav"));
        QCOMPARE(rpp_media_path("/p/Song", "/x.wav"), std::string("/x.wav"));
        QCOMPARE(rpp_media_path("", "a.wav"), std::string("a.wav"));
        // Goes up one level only when the last component is the backup folder, in any case. A
        // folder beneath the backup folder is returned unchanged.
        QCOMPARE(project_dir_of("/p/Song/Session File Backups"), std::string("/p/Song"));
        QCOMPARE(project_dir_of("/p/Song/SESSION FILE BACKUPS"), std::string("/p/Song"));
        QCOMPARE(project_dir_of("/p/Song"), std::string("/p/Song"));
        QCOMPARE(project_dir_of("/p/Song/Session File Backups/Old"), std::string("/p/Song/Session File Backups/Old"));
        // A session and its backup must lead to the same audio folder, although the backup lies
        // one level deeper.
        QCOMPARE(audio_dir_of("/p/Song/Song.zud"), std::string("/p/Song/Audio Files"));
        QCOMPARE(audio_dir_of("/p/Song/Session File Backups/Song.bak.001.zud"), std::string("/p/Song/Audio Files"));
    }

    void trimSlashesAndPathParts() {
        // Trailing slashes go, except the one that makes a root: "C:" without its slash is no
        // longer the root of the drive.
        const std::vector<std::pair<std::string, std::string>> trims = {
            {"/", "/"}, {"C:/", "C:/"}, {"C://", "C:/"}, {"/a//", "/a"}, {"/a", "/a"}, {"", ""}, {"a/", "a"},
        };
        for (const auto& [in, out] : trims) QCOMPARE(trim_slashes(in), out);
        // The cut is made at the last slash with no trimming first, so "/a/b/" gives "/a/b" and
        // not "/a". Use trim_slashes first where the real parent is wanted.
        const std::vector<std::pair<std::string, std::string>> parents = {
            {"song.rpp", ""}, {"/song.rpp", "/"}, {"C:/song.rpp", "C:/"}, {"/a/b/", "/a/b"}, {"/a/b", "/a"},
        };
        for (const auto& [in, out] : parents) QCOMPARE(parent_folder(in), out);
        // Unlike parent_folder, this ignores trailing slashes. "/" has no component at all, while
        // a drive root gives "C:".
        const std::vector<std::pair<std::string, std::string>> lasts = {
            {"/", ""}, {"C:/", "C:"}, {"/a/b//", "b"}, {"name", "name"}, {"", ""},
        };
        for (const auto& [in, out] : lasts) QCOMPARE(last_component(in), out);
        QVERIFY(same_or_inside("/Users/Ann/Music", "/Users/Ann"));
        QVERIFY(same_or_inside("/Users/Ann/x", "/Users/Ann/"));
        // "/Users/An" is a prefix of the text but not a folder above the path; the match must end
        // at a component.
        QVERIFY(!same_or_inside("/Users/Ann/Music", "/Users/An"));
        // An empty folder takes in even this path, so a caller with a folder that may be unset
        // must check for that first.
        QVERIFY(same_or_inside("/anything", ""));
        QCOMPARE(same_or_inside("/Users/Ann/Music", "/users/ann"), paths_fold_case());
    }

    void homeFolderFromTheEnvironment() {
        const QByteArray oldHome = qgetenv("HOME"), oldProfile = qgetenv("USERPROFILE");
        // Kept apart from the value because qgetenv returns an empty array both for a variable
        // that is unset and for one that is empty.
        const bool hadProfile = qEnvironmentVariableIsSet("USERPROFILE");
        // An empty USERPROFILE counts as not set, so HOME decides here and loses its trailing
        // slashes.
        qputenv("USERPROFILE", "");
        qputenv("HOME", "/home/ann//");
        QCOMPARE(home_folder(), std::string("/home/ann"));
        // HOME is still set, so this shows that a filled USERPROFILE goes first.
        qputenv("USERPROFILE", "C:/Users/ann/");
        QCOMPARE(home_folder(), std::string("C:/Users/ann"));
        qunsetenv("USERPROFILE");
        qunsetenv("HOME");
        QCOMPARE(home_folder(), std::string());
        qputenv("HOME", oldHome);
        if (hadProfile) qputenv("USERPROFILE", oldProfile);
    }

    void tooGeneralFolders() {
        struct Case {
            std::string folder, home;
            bool general;
        };
        // Too general are the home folder, the folders above it, roots, the empty path and certain
        // folders straight in the home, such as Music. A folder inside Music is not. With no home
        // known only the empty path and roots are left, so even "/Users" passes.
        const std::vector<Case> cases = {
            {"/Users/ann/Music", "/Users/ann", true},
            {"/Users/ann/Google Drive", "/Users/ann", true},
            {"/Users/ann/Music/Projects", "/Users/ann", false},
            {"/Users/ann/Songs", "/Users/ann", false},
            {"/Users", "/Users/ann", true},
            {"/Users/ann", "/Users/ann", true},
            {"", "", true}, {"/", "", true}, {"D:/", "", true},
            {"/Users/ann/Music", "", false},
            {"/Users", "", false},
        };
        for (const Case& c : cases) QVERIFY2(too_general(c.folder, c.home) == c.general, c.folder.c_str());
    }

    void skipRules() {
        struct Case {
            std::string name;
            bool find, listing, listingTop;  // skipped in a find run, a listing run, a listing of "/"
        };
        // A listing run keeps four names that a find run skips, but directly under "/" it skips
        // "library" and "system" again. An extension skips a folder only if it is a known one:
        // "x.vst3" goes, "song.take2" stays.
        const std::vector<Case> cases = {
            {"session file backups", true, false, false},
            {"library", true, false, true},
            {"system", true, false, true},
            {"samples", true, false, false},
            {"audio files", true, true, true},
            {"node_modules", true, true, true},
            {"mysong.app", true, true, true},
            {"x.vst3", true, true, true},
            {"disk.dmg", true, true, true},
            {"photos.photoslibrary", true, true, true},
            {"song.take2", false, false, false},
            {"mix.final", false, false, false},
            {".git", true, true, true},
            {"$stuff", true, true, true},
            {"", true, true, true},
            {"songs", false, false, false},
        };
        for (const Case& c : cases) {
            QVERIFY2(skip_folder(c.name, false, false) == c.find, c.name.c_str());
            // The flag for the top level must change nothing in a find run.
            QVERIFY2(skip_folder(c.name, false, true) == c.find, c.name.c_str());
            QVERIFY2(skip_folder(c.name, true, false) == c.listing, c.name.c_str());
            QVERIFY2(skip_folder(c.name, true, true) == c.listingTop, c.name.c_str());
        }
        // A name kept by listing runs has an effect only if it is also on the skip list, so a
        // misspelt or stale one fails here.
        for (auto n : LISTING_KEEPS) QVERIFY(std::find(SKIP_FOLDERS.begin(), SKIP_FOLDERS.end(), n) != SKIP_FOLDERS.end());

        // Every component is tested and case is folded on the way: the table's names are lower
        // case, these are not.
        QVERIFY(skips_path("/Users/ann/Music/Audio Files", false));
        QVERIFY(skips_path("/Users/ann/Music/Audio Files/", true));
        QVERIFY(skips_path("/Library/x", true));
        QVERIFY(!skips_path("/Users/ann/Library/x", true));
        QVERIFY(skips_path("/Users/ann/Library/x", false));
        QVERIFY(skips_path("C:/Windows/x", false));
        // Only "/" counts as the top for the listing rule; a folder under a drive root or at the
        // start of a relative path does not.
        QVERIFY(!skips_path("C:/Library/x", true));
        QVERIFY(!skips_path("Library/x", true));
        // An empty path and the empty parts between doubled slashes are passed over, although
        // skip_folder skips an empty name. Handing those parts on would skip every path with a
        // double slash.
        QVERIFY(!skips_path("", false));
        QVERIFY(!skips_path("//Users//ann//Songs//", false));
        QVERIFY(skips_path("/Users/ann/.config/x", true));
    }
};

QUORVEL_TEST(LibraryTest);
#include "library_test.moc"
