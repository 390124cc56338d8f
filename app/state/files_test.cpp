// File operations, the folder walk and SHA-256 digests.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "app/state/duzeza_files.hpp"
#include "app/state/sha256.hpp"
#include "app/state/trash.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {

// Byte i is (i * 131 + 7) mod 256, so the run starts 7, 138, 13. As 131 is odd, 256 bytes in a row
// hold every byte value once, NUL and line ends included. The same n gives the same bytes, so a
// test can rebuild the expected content instead of keeping it.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return s;
}

struct RecordingSink : CopySink {
    std::vector<std::pair<long long, long long>> seen;
    std::size_t cancel_after = 0;  // 0: never
    void progress(long long done, long long total) override { seen.emplace_back(done, total); }
    // Counts the reports seen so far: with cancel_after at 1 it answers false until the first
    // progress() call and true from then on.
    bool cancelled() override { return cancel_after && seen.size() >= cancel_after; }
};

}  // namespace

class FilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    std::string at(const char* name) { return (tmp.path() + "/" + name).toStdString(); }

private slots:
    void folders() {
        RealFileOps ops;
        QVERIFY(!ops.mkdir_p(""));
        QVERIFY(ops.mkdir_p(at("a/b/c/")));
        QVERIFY(QDir(QString::fromStdString(at("a/b/c"))).exists());
        // A folder that exists already counts as success, but a plain file in its place, as below,
        // does not.
        QVERIFY(ops.mkdir_p(at("a/b")));
        QVERIFY(ops.write_file(at("plain"), "x"));
        QVERIFY(!ops.mkdir_p(at("plain")));
    }

    void copies() {
        RealFileOps ops;
        const std::string src = at("src.bin");
        QVERIFY(ops.write_file(src, pattern(3 * 1048576)));

        RecordingSink sink;
        // The 100 is added to the bytes done and the 999 is handed on as it is. 3 MiB therefore
        // gives three reports, one after each 1048576 bytes, the first being 1048676 of 999, with
        // none before the first piece or after the last.
        QVERIFY(ops.copy_file_progress(src, at("copy.bin"), &sink, 100, 999));
        const std::vector<std::pair<long long, long long>> want = {
            {100 + 1048576, 999}, {100 + 2097152, 999}, {100 + 3145728, 999}};
        QCOMPARE(sink.seen, want);
        std::string back;
        QVERIFY(read_text_file(at("copy.bin"), back));
        QVERIFY(back == pattern(3 * 1048576));

        RecordingSink stop;
        // The copy stops after its first report, with part of the data already read. It must then
        // return false and leave no partial target behind.
        stop.cancel_after = 1;
        QVERIFY(!ops.copy_file_progress(src, at("cancelled.bin"), &stop, 0, 0));
        QVERIFY(!file_exists(at("cancelled.bin")));

        // A copy does not create the folders above its target; it fails and leaves nothing there.
        QVERIFY(!ops.copy_file(src, at("missing/folder/x.bin")));
        QVERIFY(!file_exists(at("missing")));

        // Uses up the copy.bin made above, so this has to come after its content was checked.
        QVERIFY(ops.move_file(at("copy.bin"), at("moved.bin")));
        QVERIFY(!file_exists(at("copy.bin")) && file_exists(at("moved.bin")));
    }

    void smallOperations() {
        RealFileOps ops;
        QVERIFY(ops.write_file(at("empty"), ""));
        long long size = 0, mtime = 0;
        QVERIFY(ops.stat_file(at("empty"), size, mtime));
        QCOMPARE(size, 0LL);
        // The variables still hold values from the call before, so the -1 checks show that a
        // failed stat overwrites both.
        QVERIFY(!file_stat(at("nothing"), size, mtime));
        QCOMPARE(size, -1LL);
        QCOMPARE(mtime, -1LL);
        QVERIFY(file_stat(tmp.path().toStdString(), size, mtime));
        QCOMPARE(ops.free_space(at("nothing/here")), -1LL);
        QVERIFY(ops.free_space(tmp.path().toStdString()) > 0);

        QVERIFY(ops.write_file(at("five"), "12345"));
        unsigned char buf[12];
        // The return value is the number of bytes read, here 5 of the 12 asked for; a short file
        // is no error.
        QCOMPARE(read_head(at("five"), buf, 12), std::size_t(5));
        QVERIFY(ops.append_file(at("five"), "67"));
        std::string text;
        QVERIFY(read_text_file(at("five"), text));
        QCOMPARE(text, std::string("1234567"));
        // text still holds "1234567" here, so the check that follows shows that a failed read
        // empties it.
        QVERIFY(!read_text_file(at("nothing"), text));
        QVERIFY(text.empty());

        QVERIFY(replace_text_file(at("five"), "new"));
        QVERIFY(read_text_file(at("five"), text));
        QCOMPARE(text, std::string("new"));
        QVERIFY(!replace_text_file(at("no/such/folder/file"), "x"));
    }

    void walk() {
        RealFileOps ops;
        const std::string root = at("walk");
        QVERIFY(ops.mkdir_p(root + "/sub/deeper"));
        ops.write_file(root + "/top.wav", "a");
        ops.write_file(root + "/sub/mid.wav", "b");
        ops.write_file(root + "/sub/deeper/low.wav", "c");
        ::symlink((root + "/sub").c_str(), (root + "/link").c_str());

        // Depth 0 means the files directly in the root and none from its subfolders.
        RealDirLister shallow;
        shallow.max_depth = 0;
        std::vector<std::string> out;
        QVERIFY(shallow.list_files(root, out));
        QCOMPARE(out, (std::vector<std::string>{root + "/top.wav"}));

        RealDirLister deep;
        deep.max_depth = 32;
        out.clear();
        QVERIFY(deep.list_files(root, out));
        // Sorted because the test relies on no order of listing. The link to sub would add entries
        // such as link/mid.wav if it were followed, so the three names also show that linked
        // folders are left out.
        std::sort(out.begin(), out.end());
        QCOMPARE(out, (std::vector<std::string>{root + "/sub/deeper/low.wav", root + "/sub/mid.wav", root + "/top.wav"}));

        RealDirLister capped;
        capped.max_depth = 32;
        capped.max_files = 2;
        // The list starts with one entry and must end with two, not three: max_files limits the
        // size of the whole list, not the number of files added. Reaching the limit still returns
        // true.
        out = {"already"};
        QVERIFY(capped.list_files(root, out));
        QCOMPARE(out.size(), std::size_t(2));

        out.clear();
        QVERIFY(!deep.list_files(at("no-such-root"), out));
        QVERIFY(out.empty());
    }

    // A fresh home without a data folder: the item lands in the home's trash, not in the
    // working directory, and comes back from there.
    void theTrashOfAFreshHome() {
        // Has to be in place before the trash is used, because the data folder is found through
        // HOME once main has removed XDG_DATA_HOME.
        testing_support::TempHome home;
        QTemporaryDir work;
        const QString item = work.path() + "/Take 1.rpp";
        QFile f(item);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        const QString cwd = QDir::currentPath();
        // A "files" folder made relative to the working directory would land in work, where the
        // check below looks for it.
        QDir::setCurrent(work.path());
        quorvel::SystemTrash trash;
        QString place;
        const bool moved = trash.moveToTrash(item, &place);
        // Restored before the first check on the result, since a failing QVERIFY returns at once
        // and would leave later tests in a folder that is about to be deleted.
        QDir::setCurrent(cwd);
        QVERIFY(moved);
        QCOMPARE(QFileInfo(place).absolutePath(), home.path() + "/.local/share/Trash/files");
        QVERIFY(!QFileInfo::exists(item));
        QVERIFY(!QFileInfo::exists(work.path() + "/files"));
        QVERIFY(trash.putBack(place, item));
        QVERIFY(QFileInfo::exists(item));
    }

    void digestsMatchSha256sum() {
        RealFileOps ops;
        QCOMPARE(zud::sha256_hex(""), std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(zud::sha256_hex("abc"), std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // SHA-256 works on 64-byte blocks and pads with at least 9 bytes: 55 still fits one block,
        // 56 needs a second, and 63 to 65 lie around the block edge. 70000 takes two reads of the
        // 65536-byte buffer in sha256_stream_hex, and the last size leaves 17 bytes after 48 full
        // ones.
        for (std::size_t n : {0, 55, 56, 63, 64, 65, 70000, 3 * 1048576 + 17}) {
            const std::string path = at(("digest-" + std::to_string(n)).c_str());
            QVERIFY(ops.write_file(path, pattern(n)));
            QProcess p;
            p.start("sha256sum", {QString::fromStdString(path)});
            QVERIFY(p.waitForFinished(30000));
            // sha256sum prints the digest, then the file name; the first 64 characters are the
            // digest. The size check catches a run that printed no digest.
            const std::string reference = p.readAllStandardOutput().left(64).toStdString();
            QCOMPARE(reference.size(), std::size_t(64));
            QCOMPARE(sha256_of_file(ops, path), reference);
            QCOMPARE(zud::sha256_file_hex(path.c_str()), reference);
            QCOMPARE(zud::sha256_hex(pattern(n)), reference);
            // Fed in small pieces, the digest is the same.
            zud::Sha256 pieces;
            const std::string bytes = pattern(n);
            // 7 does not divide 64, so pieces cross block edges: the tenth covers bytes 63 to 69.
            // The last piece is cut to what is left, 2 bytes when n is 65.
            for (std::size_t i = 0; i < bytes.size(); i += 7) pieces.update(bytes.data() + i, std::min<std::size_t>(7, bytes.size() - i));
            QCOMPARE(zud::to_hex(pieces.digest()), reference);
        }
        // A missing file gives an empty string, which differs from the digest of an empty file
        // checked at the top.
        QCOMPARE(sha256_of_file(ops, at("nothing")), std::string());
        QCOMPARE(zud::sha256_file_hex(at("nothing").c_str()), std::string());
        QCOMPARE(zud::sha256_stream_hex(nullptr), std::string());
        // A stream's digest is of what is left in it; a stream that cannot be read gives none.
        const std::string path = at("digest-rest");
        QVERIFY(ops.write_file(path, pattern(70000)));
        std::FILE* f = std::fopen(path.c_str(), "rb");
        QVERIFY(f);
        char head[100];
        QCOMPARE(std::fread(head, 1, sizeof head, f), sizeof head);
        QCOMPARE(zud::sha256_stream_hex(f), zud::sha256_hex(pattern(70000).substr(100)));
        std::fclose(f);
        // On Linux a folder can be opened for reading, but the first read fails, which makes it a
        // stream with a read error.
        std::FILE* folder = std::fopen(tmp.path().toStdString().c_str(), "rb");
        QVERIFY(folder);
        QCOMPARE(zud::sha256_stream_hex(folder), std::string());
        std::fclose(folder);
    }
};

QUORVEL_TEST(FilesTest);
#include "files_test.moc"
