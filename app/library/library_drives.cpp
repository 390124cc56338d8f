/*
 * Builds the drive list from the system's mount table. probe_drives reads the table, parse_mounts
 * splits it into entries, accepted_mount filters them by type and place, and drive_of turns the
 * survivors into labelled drives once statvfs has given a size. Only probe_drives touches the
 * system, so the other steps can be run on fixed text and numbers.
 */
#include "app/library/library_drives.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "common/text.hpp"

namespace duzeza {
namespace {

// Entries must be lower case, because accepted_mount lowers the mount's type before it compares
// whole names.
constexpr std::array<std::string_view, 7> SKIPPED_TYPES = {"udf", "cdfs", "tmpfs", "autofs",
                                                           "overlay", "devtmpfs", "squashfs"};
// The closing slash keeps a root such as "/mntx" from matching "/mnt/".
constexpr std::array<std::string_view, 4> VOLUME_FOLDERS = {"/Volumes/", "/media/", "/mnt/", "/run/media/"};

std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 so that the largest value, 3*64 + 7*8 + 7 = 255, still fits
        // one byte. "\040" gives 4*8 = 32, a space; a backslash without three such digits is
        // copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            // With the loop's own step this passes all four characters, and the decoded one is not
            // read again: "\134040" becomes the text "\040", not a space.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

std::vector<Mount> parse_mounts(const std::string& text) {
    std::vector<Mount> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields;
        std::size_t p = 0;
        while (p < line.size() && fields.size() < 3) {
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            std::size_t q = p;
            while (q < line.size() && line[q] != ' ' && line[q] != '\t') ++q;
            // Unescaping comes after the split, or a decoded space in a mount point would cut the
            // field in two.
            if (q > p) fields.push_back(unescape(line.substr(p, q - p)));
            p = q;
        }
        if (fields.size() == 3) out.push_back({fields[0], fields[1], fields[2]});
    }
    return out;
}

bool accepted_mount(const Mount& m) {
    const std::string type = ascii_lower(m.type);
    // The type is tested before the root, so even "/" is refused when its type is overlay.
    if (std::find(SKIPPED_TYPES.begin(), SKIPPED_TYPES.end(), type) != SKIPPED_TYPES.end()) return false;
    if (m.root == "/") return true;
    for (std::string_view folder : VOLUME_FOLDERS)
        if (m.root.size() > folder.size() && m.root.compare(0, folder.size(), folder) == 0) return true;
    return false;
}

std::string drive_size_text(std::uint64_t total_bytes) {
    const double g = static_cast<double>(total_bytes) / 1073741824.0;
    // The limit is tested before rounding: 999.6 gives "1000 GiB", while 1000 gives 1000 / 1024,
    // shown as "1.0 TiB".
    if (g < 1000.0) return common::cfmt("%.0f GiB", std::round(g));
    return common::cfmt("%.1f TiB", g / 1024.0);
}

Drive drive_of(const Mount& m, std::uint64_t total_bytes) {
    Drive d;
    d.root = m.root;
    if (m.root == "/") {
        d.label = "This computer";
    } else {
        std::string rest = m.root;
        if (rest.compare(0, 9, "/Volumes/") == 0) rest = rest.substr(9);
        while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.pop_back();
        // Outside /Volumes/ only the last part names the drive: "/media/ann/My Disk" becomes "My
        // Disk".
        if (rest.find('/') != std::string::npos && m.root.compare(0, 9, "/Volumes/") != 0)
            rest = rest.substr(rest.rfind('/') + 1);
        d.label = rest;
    }
    d.title = d.label;
    d.size = drive_size_text(total_bytes);
    return d;
}

std::vector<Drive> probe_drives() {
    std::string table;
    if (!read_text_file("/proc/self/mounts", table)) read_text_file("/etc/mtab", table);
    std::vector<Drive> out;
    for (const Mount& m : parse_mounts(table)) {
        if (!accepted_mount(m)) continue;
        struct statvfs st {};
        if (::statvfs(m.root.c_str(), &st) != 0) continue;  // not ready
        if (std::any_of(out.begin(), out.end(), [&](const Drive& d) { return d.root == m.root; })) continue;
        // Blocks are counted in units of f_frsize, and the cast makes the product 64 bits wide
        // even where the block count is narrower.
        out.push_back(drive_of(m, static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize));
    }
    return out;
}

}  // namespace duzeza
