#pragma once
// The mounted volumes the library's drives mode can scan, read from the mount table.
#include <cstdint>
#include <string>
#include <vector>

namespace duzeza {

struct Mount {
    std::string device, root, type;
};

struct Drive {
    std::string root;   // the volume's mount point
    std::string label;  // display name; "This computer" for an unnamed start-up volume
    std::string title;  // same as label
    std::string name;   // the volume's name, empty when it equals the label
    std::string size;   // "931 GiB", "1.8 TiB"
};

// The entries of a mount table text (/proc/mounts form: octal escapes such as \040 undone),
// in the table's order.
std::vector<Mount> parse_mounts(const std::string& text);
// True for a volume the library lists: a disk file system mounted at "/" or under a folder
// where volumes are mounted ("/Volumes/", "/media/", "/mnt/", "/run/media/").
bool accepted_mount(const Mount& m);
// The drive of an accepted mount with the given total size.
Drive drive_of(const Mount& m, std::uint64_t total_bytes);
// Below 1000 GiB whole GB rounded half away from zero, else TB with one decimal.
std::string drive_size_text(std::uint64_t total_bytes);
// The accepted volumes of this system's mount table that can be asked for their size.
std::vector<Drive> probe_drives();

}  // namespace duzeza
