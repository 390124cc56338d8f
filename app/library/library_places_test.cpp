// Folder places of the Folders view: roots of paths, drive roots, headers and labels,
// indents, trails and the section keys.
#include <QTest>

#include "app/state/library_entry.hpp"
#include "app/library/library_places.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

// The paths are plain text, so none of them has to exist on disk.
class LibraryPlacesTest : public QObject {
    Q_OBJECT
private slots:
    void rootsOfPaths() {
        const PlaceCtx ctx = make_place_ctx({"/Volumes/Ext", "/Volumes/Ext/Sessions/", "", "/p"}, "/lib");
        // The trailing slash is removed and the empty place dropped, while the order stays as
        // given.
        QCOMPARE(ctx.places, (std::vector<std::string>{"/Volumes/Ext", "/Volumes/Ext/Sessions", "/p"}));
        QCOMPARE(root_of_path(ctx, "/Volumes/Ext"), std::string("/Volumes/Ext"));
        QCOMPARE(root_of_path(ctx, "/Volumes/Ext/x/a.zud"), std::string("/Volumes/Ext"));
        // Both Ext places hold this path, and the longer one is chosen.
        QCOMPARE(root_of_path(ctx, "/Volumes/Ext/Sessions/a.zud"), std::string("/Volumes/Ext/Sessions"));
        // Only the beginning of the name agrees: after "/Volumes/Ext" comes a letter and not a
        // slash, so the library root is returned.
        QCOMPARE(root_of_path(ctx, "/Volumes/External/a.zud"), std::string("/lib"));
        QCOMPARE(root_of_path(ctx, "\\p\\a.zud"), std::string("/p"));
        QCOMPARE(root_of_path(ctx, "/volumes/ext/x/a.zud"), paths_fold_case() ? std::string("/Volumes/Ext") : std::string("/lib"));
        // The place "/" holds any path that starts with a slash, yet a longer match must still win
        // over it.
        const PlaceCtx drives = make_place_ctx({"/", "/Volumes/Ext"}, "");
        QCOMPARE(root_of_path(drives, "/Users/x/a.zud"), std::string("/"));
        QCOMPARE(root_of_path(drives, "/Volumes/Ext/a.zud"), std::string("/Volumes/Ext"));
    }

    void driveRoots() {
        // Covers both letter cases, a digit before the colon, and "/Volumes/" with no volume name
        // after it.
        const std::vector<std::pair<std::string, std::string>> cases = {
            {"c:/a/b", "C:"}, {"D:", "D:"}, {"1:/x", ""}, {"/Volumes/V/a", "/Volumes/V"},
            {"/Volumes/V", "/Volumes/V"}, {"/Volumes/", ""}, {"/Users/a", ""}, {"", ""},
        };
        for (const auto& [path, root] : cases) QCOMPARE(drive_root_of(path), root);
    }

    void folderPlaces() {
        // The indent column is what folder_indent gives for the folder and its computed place.
        struct Case {
            std::string folder;
            std::vector<std::string> headers;
            std::string label;
            int indent;
        };
        const PlaceCtx ctx = make_place_ctx({"/Users/me/Audio", "/P"}, "/lib");
        // The deep volume path has 8 headers, but its indent stops at 6 steps, giving 60.
        // "/Volumes/" names no volume and lies under no place, so only its last name remains as
        // label. "/P" is a place itself and gets no header.
        const std::vector<Case> cases = {
            {"c:/a/b", {"C:", "C:/a"}, "b", 20},
            {"C:\\a\\b\\c", {"C:", "C:/a", "C:/a/b"}, "c", 30},
            {"C:/", {}, "C:", 0},
            {"/Volumes/V", {}, "/Volumes/V", 0},
            {"/Volumes/V/", {}, "/Volumes/V", 0},
            {"/Volumes/V/a/b", {"/Volumes/V", "/Volumes/V/a"}, "b", 20},
            {"/Volumes/V/1/2/3/4/5/6/7/8", {"/Volumes/V", "/Volumes/V/1", "/Volumes/V/1/2", "/Volumes/V/1/2/3",
                                             "/Volumes/V/1/2/3/4", "/Volumes/V/1/2/3/4/5", "/Volumes/V/1/2/3/4/5/6",
                                             "/Volumes/V/1/2/3/4/5/6/7"}, "8", 60},
            {"/Volumes/", {}, "Volumes", 0},
            {"/P/x", {}, "x", 0},
            {"/P/x/", {}, "x", 0},
            {"/P", {}, "P", 0},
            {"/P/a/b/c", {"/P/a", "/P/a/b"}, "c", 16},
            {"/Users/me/Audio/x/y", {"/Users/me/Audio/x"}, "y", 16},
            {"/elsewhere/Song", {}, "Song", 0},
        };
        for (const Case& c : cases) {
            const FolderPlace fp = compute_folder_place(ctx, c.folder);
            QCOMPARE(fp.headers, c.headers);
            // header must repeat the innermost entry of headers, or be empty when there is none.
            QCOMPARE(fp.header, c.headers.empty() ? std::string() : c.headers.back());
            QCOMPARE(fp.label, c.label);
            QCOMPARE(folder_indent(c.folder, fp), c.indent);
        }
        // A place matches in other letter case only where the file system ignores case.
        const FolderPlace other = compute_folder_place(ctx, "/users/ME/audio/x/y");
        // On a match the root part is spelled as the place is, so the header reads /Users/me/Audio
        // and not the case passed in.
        QCOMPARE(other.header, paths_fold_case() ? std::string("/Users/me/Audio/x") : std::string());
        // The start-up volume as a place gives labels only.
        const FolderPlace top = compute_folder_place(make_place_ctx({"/"}, ""), "/Users/x/Songs");
        // No path is taken as lying under "/", so the folder falls back to its file name.
        QVERIFY(top.headers.empty());
        QCOMPARE(top.label, std::string("Songs"));
    }

    void headerLines() {
        const PlaceCtx ctx = make_place_ctx({"/P"}, "/lib");
        // The header is a direct child of the place, so nothing lies between them to show.
        QCOMPARE(header_trail(ctx, "/P/a"), std::string());
        QCOMPARE(header_trail(ctx, "/P/a/b"), std::string("a"));
        QCOMPARE(header_trail(ctx, "/P/a/b/c"), std::string("a / b"));
        // Drive and volume headers have no trail, however deep they are.
        QCOMPARE(header_trail(ctx, "/Volumes/V/a/b"), std::string());
        QCOMPARE(header_trail(ctx, "/elsewhere/a/b"), std::string());
        // Headers under a place are not indented; only those on a drive root are.
        QCOMPARE(header_indent("/P/a/b"), 0);
        QCOMPARE(header_indent("/Volumes/V"), 0);
        QCOMPARE(header_indent("/Volumes/V/a"), 10);
        // The trailing slash adds no level.
        QCOMPARE(header_indent("/Volumes/V/a/"), 10);
        QCOMPARE(header_indent("/Volumes/V/1/2/3/4/5/6"), 60);
        // Seven levels give the same indent as six, because the count is capped.
        QCOMPARE(header_indent("/Volumes/V/1/2/3/4/5/6/7"), 60);
        QCOMPARE(header_indent("C:/a/b"), 20);
    }

    void sectionKeys() {
        QCOMPARE(section_key_for("reaper", "/p/Song"), std::string("reaper|/p/Song"));
        using Split = std::pair<std::string, std::string>;
        QCOMPARE(split_section_key("reaper|/p/Song"), Split("reaper", "/p/Song"));
        // A key with an empty folder is valid; group_library makes such keys for bucket starts
        // when it is not grouping.
        QCOMPARE(split_section_key("protools|"), Split("protools", ""));
        // nodaw is not in the catalogue, so the whole text comes back as the folder.
        QCOMPARE(split_section_key("nodaw|/p/x"), Split("", "nodaw|/p/x"));
        QCOMPARE(split_section_key("|/p/x"), Split("", "/p/x"));
        QCOMPARE(split_section_key("/p/x"), Split("", "/p/x"));
        // The split is at the first bar, so a bar in a folder name is kept.
        QCOMPARE(split_section_key("reaper|/a|b"), Split("reaper", "/a|b"));
    }
};

QUORVEL_TEST(LibraryPlacesTest);
#include "library_places_test.moc"
