#pragma once
// Small generated sessions for the tests: a header, the version, rate and audio-file
// blocks in the layouts the reader expects, scrambled with xor type 0x05, and variants cut
// short, broken in the middle, empty and text. Also a temporary folder and a runner of the
// built programs.
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "container/testing/testing_session.hpp"

namespace testsessions {

using common::Bytes;
using testing_session::blk;
using testing_session::head_block;
using testing_session::le16b;
using testing_session::le32b;

struct File {
    std::string name;
    std::uint64_t length = 0;
    std::string kind = "EVAW";
};

// One entry of the path tree: kind 0 a volume, 1 a folder, 2 a file; the parent's place.
struct Entry {
    std::uint8_t kind = 1;
    std::string name;
    std::string type = std::string(4, '\0');
    std::uint32_t parent = 0;
};

struct Spec {
    int version = 12;  // 0: no version block at 0x1f
    std::uint32_t rate = 48000;
    int bits = 24;
    std::vector<std::string> folders = {"Audio Files"};
    std::vector<File> files = {{"Kick.wav", 96000}};
    // The path tree in its own order when not empty; otherwise the folders, then the files
    // (each in the first folder), then the volume.
    std::vector<Entry> tree;
    std::optional<std::uint32_t> count;  // the list's count when it is not the number of files
    std::size_t pad = 0;                 // body size of a filler block after the list
};

inline Bytes le64b(std::uint64_t v) { return le32b(static_cast<std::uint32_t>(v)) + le32b(static_cast<std::uint32_t>(v >> 32)); }
inline Bytes counted(const std::string& s) { return le32b(static_cast<std::uint32_t>(s.size())) + s; }

// Content 0x2067: the version less 2 at body offset 18.
inline Bytes version_block(int version) { return blk(0x2067, Bytes(18, '\0') + le32b(static_cast<std::uint32_t>(version - 2))); }

// Content 0x1028: 0x03, the bit depth, the rate, then a counted folder name.
inline Bytes rate_block(std::uint32_t rate, int bits) {
    return blk(0x1028, Bytes("\x03", 1) + static_cast<char>(bits) + le32b(rate) + Bytes(8, '\0') + counted("Users"), 10);
}

// Content 0x1004: the file count, the names (0x103a) and one 0x1003 with a 0x1001 per file.
inline Bytes audio_list_block(const Spec& s) {
    std::vector<Entry> tree = s.tree;
    if (tree.empty()) {
        const auto volume = static_cast<std::uint32_t>(s.folders.size() + s.files.size());
        for (const auto& f : s.folders) tree.push_back({1, f, std::string(4, '\0'), volume});
        for (const auto& f : s.files) tree.push_back({2, f.name, f.kind, 0});
        tree.push_back({0, "Macintosh HD", "\xe6\x04\xf3\xd8", 0xffffffff});
    }
    Bytes names = le32b(static_cast<std::uint32_t>(tree.size()));
    for (const auto& e : tree) names += static_cast<char>(e.kind) + le32b(e.parent) + counted(e.name) + e.type;
    Bytes body = le32b(s.count.value_or(static_cast<std::uint32_t>(s.files.size()))) + blk(0x103a, names);
    for (const auto& f : s.files) {
        Bytes info = le32b(s.rate) + Bytes("\x01\x18", 2) + le64b(f.length) + Bytes(8, '\0');
        body += blk(0x1003, le32b(1) + blk(0x1001, info, 2), 7);
    }
    return blk(0x1004, body, 2);
}

inline std::vector<Bytes> blocks_of(const Spec& s) {
    std::vector<Bytes> out;
    if (s.version) out.push_back(version_block(s.version));
    out.push_back(rate_block(s.rate, s.bits));
    out.push_back(audio_list_block(s));
    if (s.pad) out.push_back(blk(0x2026, Bytes(s.pad, '\0'), 4));
    return out;
}

// The unscrambled session: header, head block, the blocks, the index block.
inline Bytes plain(const Spec& s, const Bytes& index_body = Bytes(4, '\0')) {
    return testing_session::session(blocks_of(s), index_body);
}

inline Bytes scrambled(const Bytes& plain_bytes) { return ptxtree::scramble(plain_bytes); }
inline Bytes session(const Spec& s = {}) { return scrambled(plain(s)); }

// Ends `extra` bytes into a last block that does not fit.
inline Bytes cut_short(const Spec& s = {}, std::size_t extra = 12) {
    Bytes p = plain(s, Bytes(24, '\0'));
    return scrambled(p.substr(0, p.size() - (9 + 24) + extra));
}

// The chain of blocks breaks at `at`; the last block ends exactly at `total`.
inline Bytes broken(std::size_t at = 1000, std::size_t total = 4000, const Spec& s = {}) {
    Bytes head = testing_session::header() + head_block(static_cast<std::uint32_t>(total - 13));
    for (const Bytes& b : blocks_of(s)) head += b;
    head += blk(0x2026, Bytes(at - head.size() - 9, '\0'), 4);
    Bytes p = head + Bytes(total - 13 - at, '\x11') + blk(0x0002, Bytes(4, '\0'));
    return scrambled(p);
}

inline const Bytes TEXT = "This is a text file, not a Pro Tools session.\n";

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "harlune-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const Bytes& data) const {
        std::string p = file(name);
        common::write_file(p, data);
        return p;
    }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs a program with stdin empty and both output streams kept; env holds NAME=VALUE texts
// added to the environment.
inline RunResult run(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}) {
    TempDir dir;
    std::string out_path = dir.file("out"), err_path = dir.file("err");
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    RunResult r;
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = common::read_file(out_path);
    r.err = common::read_file(err_path);
    return r;
}

inline std::string harlune_program() { return std::string(QUORVEL_BIN) + "/harlune"; }
inline RunResult harlune(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return run(harlune_program(), args, env);
}

inline std::string fixture(const std::string& name) { return std::string(QUORVEL_TESTDATA) + "/protools/" + name; }

}  // namespace testsessions
