#pragma once
// A file's place as a Pro Tools session names it: the volume's root, label and serial and
// the chain of folders, by system. A Linux build names places as a Mac does, with the
// volume names a small stand-in for diskutil answers from the mount table.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "sorvant/files/filestat.hpp"

namespace volpath {

using blocks::Refuse;
using common::Bytes;
using common::BytesView;

// "windows", "mac" or "other": SORVANT_VOLPATH_AS when it names one of these exactly, else
// the running system's (a Linux build counts as "mac").
std::string system_word();
// system_word() read once, when first asked: the word the functions below name places by
// unless given another.
const std::string& own_system();

// The macOS form of the records; "{name}" stands for the volume's name.
extern const std::map<std::string, std::string> MAC_LAYOUT;

// A file's place.
struct Where {
    Bytes root;
    Bytes volroot;
    std::vector<Bytes> folders;  // below the root, down to the file's own folder; never empty
    Bytes name;
    std::string drive;    // windows
    std::string mount;    // mac
    std::string volname;  // mac
};

// The file's place; what names the file in the refusal sentences ("the audio"). With
// offline, names that are not on the disk are taken as the path spells them. leaf, where given,
// is what the file system said of path a moment before: its own entry is not asked again.
Where where(const std::string& path, const std::string& what, bool offline = false, const std::string& system = own_system(),
            const filestat::Status* leaf = nullptr);
// While one is alive on this thread, a name where finds spelled exactly in a folder's listing is
// found there again without the folder listed anew (a conversion places many clips of each file),
// and a folder's real path, its mount and a mount's volume name are each found once.
class ListingMemo {
public:
    ListingMemo();
    ~ListingMemo();
    ListingMemo(const ListingMemo&) = delete;
    ListingMemo& operator=(const ListingMemo&) = delete;

private:
    bool outer_;
};

// While one is alive on this thread, a place inside the folder `built` is named by where as
// inside `home`, the folder beside it that built becomes once it is whole: a session built
// under a temporary name records where its files will be.
class PlacedAs {
public:
    PlacedAs(std::string built, std::string home);
    ~PlacedAs();
    PlacedAs(const PlacedAs&) = delete;
    PlacedAs& operator=(const PlacedAs&) = delete;

private:
    std::pair<std::string, std::string> kept_;
};

// The path as it will be once the folder a PlacedAs names is in place; others as they are.
std::string placed(const std::string& path);

// (label, 4-byte serial, least significant byte first) of the volume a place lies on.
std::pair<Bytes, Bytes> volume(const Where& w, bool offline = false, const std::string& system = own_system());
// A folder as a session lists one: the volume's root entry, then each folder.
std::vector<Bytes> folder_list(const std::string& path, const std::string& system = own_system());
// The volume string of a plug-in settings file's folder run, from its list's root entry.
Bytes settings_volume(BytesView root);
// Why a missing file's place cannot be written into a session, or nothing when it can.
std::optional<std::string> offline_refused(const std::string& path, const std::string& system = own_system());

// Never returns: the refusal of a system that is neither Windows nor macOS.
[[noreturn]] void refuse_other(const std::string& what);

// ---- the macOS operations ---------------------------------------------------------------

// The path as the disk holds it: absolute, links resolved, missing tails as spelled, the
// startup disk's Data volume read under "/".
std::string mac_real(const std::string& path);
// The mount point an absolute real path lies under (a missing /Volumes/NAME counts as one).
std::string mac_mount(const std::string& p);
// The volume's name as the system shows it.
std::string mac_volume_name(const std::string& mount);
Bytes mac_root(const std::string& name);
Bytes mac_volroot(const std::string& mount, const std::string& name);

// ---- the volume-name layer ----------------------------------------------------------------

// The name the system's disk tool gives the volume mounted at mount, or nothing. On macOS
// it runs "diskutil info -plist MOUNT"; elsewhere it answers from the mount table.
std::optional<std::string> disk_volume_name(const std::string& mount);
// The name a mount table gives: the fixed startup name for "/", else the mount point's last
// name; nothing when mount is no mount point of the table.
std::optional<std::string> mount_table_name(const std::string& mount, const std::string& table_text);
// The string under key in a property list's top dictionary (XML form), or nothing.
std::optional<std::string> plist_string(const std::string& xml, const std::string& key);

// A child process run by its argument vector (never through a shell), its standard output
// captured; nothing when it cannot start, exits other than 0 or outlasts the limit (it is
// then stopped).
std::optional<std::string> run_output(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// ---- the Windows forms, on a path already split ---------------------------------------------

// folder_list's Windows form of an absolute path; given is the path as the caller wrote it.
std::vector<Bytes> windows_folder_list(const std::string& p, const std::string& given);
// offline_refused's Windows form of a path split into its drive and the rest.
std::optional<std::string> windows_offline_refused(const std::string& drive, const std::string& rest);

// The diagnostic command: volpath PATH...
int main(const std::vector<std::string>& argv);

}  // namespace volpath
