// The drives of the mount table: parsing, which volumes count, labels and sizes.
#include <QTest>

#include "app/library/library_drives.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

// The first two tests use fixed input. The last one reads the running machine's mounts, so it can
// only check rules that hold for whatever list comes back.
class LibraryDrivesTest : public QObject {
    Q_OBJECT
private slots:
    void mountTableIsParsed() {
        const std::string table =
            "/dev/sda2 / ext4 rw,relatime 0 0\n"
            "proc /proc proc rw 0 0\n"
            "tmpfs /run tmpfs rw 0 0\n"
            "/dev/sdb1 /media/ann/My\\040Disk vfat rw 0 0\n"
            "\n"
            "broken-line\n"
            "/dev/sr0 /media/ann/CD udf ro 0 0\n"
            "/dev/sdc1 /mnt/backup ext4 rw 0 0\n"
            "overlay /mnt/layer overlay rw 0 0\n"
            "/dev/disk3 /Volumes/Ext/ apfs rw 0 0\n"
            "/dev/sdd1 /srv/data ext4 rw 0 0\n"
            "/dev/sde1 /media/ SQUASHFS ro 0 0";
        const std::vector<Mount> mounts = parse_mounts(table);
        // Of the twelve lines the blank one and "broken-line" are dropped for having fewer than
        // three fields. The last line counts although no newline ends it.
        QCOMPARE(mounts.size(), std::size_t(10));
        QCOMPARE(mounts[3].root, std::string("/media/ann/My Disk"));
        std::vector<std::string> roots;
        for (const Mount& m : mounts)
            if (accepted_mount(m)) roots.push_back(m.root);
        // tmpfs, udf, overlay and the upper-case SQUASHFS fall to their type; /proc and /srv/data
        // fall to their place, since neither is "/" or under a volume folder.
        QCOMPARE(roots, (std::vector<std::string>{"/", "/media/ann/My Disk", "/mnt/backup", "/Volumes/Ext/"}));
    }

    void drivesHaveLabelsAndSizes() {
        const Drive root = drive_of({"/dev/sda2", "/", "ext4"}, 500ull << 30);
        QCOMPARE(root.label, std::string("This computer"));
        QCOMPARE(root.title, root.label);
        QCOMPARE(root.name, std::string());
        QCOMPARE(root.size, std::string("500 GiB"));
        QCOMPARE(drive_of({"d", "/Volumes/Ext/", "apfs"}, 0).label, std::string("Ext"));
        QCOMPARE(drive_of({"d", "/media/ann/My Disk", "vfat"}, 0).label, std::string("My Disk"));
        // Sizes are in GiB. 0.5 pins rounding away from zero, 999.6 and 1000 stand on either side
        // of the unit change, and 1843.2 / 1024 is exactly 1.8.
        const std::vector<std::pair<double, std::string>> sizes = {
            {0, "0 GiB"}, {0.5, "1 GiB"}, {1.49, "1 GiB"}, {999.4, "999 GiB"}, {999.6, "1000 GiB"},
            {1000, "1.0 TiB"}, {1843.2, "1.8 TiB"},
        };
        for (const auto& [gib, text] : sizes)
            QCOMPARE(drive_size_text(static_cast<std::uint64_t>(gib * 1073741824.0)), text);
        // Disks as sold: capacities in decimal bytes.
        QCOMPARE(drive_size_text(500107862016ull), std::string("466 GiB"));
        // About 1863.0 GiB, and 1863.0 / 1024 = 1.82, shown with one decimal.
        QCOMPARE(drive_size_text(2000398934016ull), std::string("1.8 TiB"));
    }

    void theProbeGivesEachAcceptedVolumeOnce() {
        const std::vector<Drive> drives = probe_drives();
        // An empty list passes, as on a machine where no mount is accepted.
        for (std::size_t i = 0; i < drives.size(); ++i) {
            QVERIFY(!drives[i].root.empty() && !drives[i].label.empty());
            QVERIFY(drives[i].size.ends_with(" GiB") || drives[i].size.ends_with(" TiB"));
            // Comparing with the earlier drives only is enough to cover each pair once.
            for (std::size_t j = 0; j < i; ++j) QVERIFY(drives[i].root != drives[j].root);
        }
    }
};

QUORVEL_TEST(LibraryDrivesTest);
#include "library_drives_test.moc"
