#include "harlune/stages/medialist.hpp"

#include <cstdio>
#include <cstring>

#include "harlune/stages/files.hpp"
#include "harlune/stages/media.hpp"

namespace zud {

namespace {

constexpr std::size_t MOST_MEASURED = 16;
constexpr long long MOST_SEEK = 1LL << 30;

class File {
public:
    explicit File(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
    ~File() {
        if (f_) std::fclose(f_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool open() const { return f_ != nullptr; }
    bool read(unsigned char* buf, std::size_t n) { return std::fread(buf, 1, n, f_) == n; }
    // Forward, in steps of at most 1 GiB.
    bool skip(unsigned long long n) {
        while (n > 0) {
            long long step = static_cast<long long>(std::min<unsigned long long>(n, MOST_SEEK));
            if (fseeko(f_, static_cast<off_t>(step), SEEK_CUR) != 0) return false;
            n -= static_cast<unsigned long long>(step);
        }
        return true;
    }

private:
    std::FILE* f_;
};

std::uint32_t le32(const unsigned char* b) {
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
std::uint32_t be32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}
std::uint64_t le64(const unsigned char* b) { return le32(b) | static_cast<std::uint64_t>(le32(b + 4)) << 32; }

std::int64_t wave_length(File& f, bool rf64) {
    std::uint64_t ds64_data = 0;
    unsigned block_align = 0;
    unsigned char h[8];
    while (f.read(h, 8)) {
        std::uint32_t size = le32(h + 4);
        unsigned long long padded = size + (size & 1);
        if (std::memcmp(h, "data", 4) == 0) {
            std::uint64_t bytes = rf64 && size == 0xFFFFFFFF ? ds64_data : size;
            if (block_align == 0) return -1;
            return static_cast<std::int64_t>(bytes / block_align);
        }
        unsigned char body[16];
        bool ds64 = std::memcmp(h, "ds64", 4) == 0, fmt = std::memcmp(h, "fmt ", 4) == 0;
        if ((ds64 || fmt) && size >= 16) {
            if (!f.read(body, 16)) return -1;
            if (ds64) ds64_data = le64(body + 8);
            else block_align = body[12] | body[13] << 8;
            padded -= 16;
        }
        if (!f.skip(padded)) return -1;
    }
    return -1;
}

std::int64_t aiff_length(File& f) {
    unsigned char h[8];
    while (f.read(h, 8)) {
        std::uint32_t size = be32(h + 4);
        unsigned long long padded = size + (size & 1);
        if (std::memcmp(h, "COMM", 4) == 0 && size >= 6) {
            unsigned char body[6];
            if (!f.read(body, 6)) return -1;
            return be32(body + 2);
        }
        if (!f.skip(padded)) return -1;
    }
    return -1;
}

}  // namespace

std::int64_t own_length(const std::string& path) {
    File f(path);
    if (!f.open()) return -1;
    unsigned char head[12];
    if (!f.read(head, 12)) return -1;
    bool riff = std::memcmp(head, "RIFF", 4) == 0, rf64 = std::memcmp(head, "RF64", 4) == 0;
    if ((riff || rf64) && std::memcmp(head + 8, "WAVE", 4) == 0) return wave_length(f, rf64);
    if (std::memcmp(head, "FORM", 4) == 0 && (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        return aiff_length(f);
    return -1;
}

std::vector<std::size_t> measured_positions(std::size_t present) {
    std::vector<std::size_t> out;
    if (present <= MOST_MEASURED) {
        for (std::size_t i = 0; i < present; ++i) out.push_back(i);
    } else {
        for (std::size_t j = 0; j < MOST_MEASURED; ++j) out.push_back(j * present / MOST_MEASURED);
    }
    return out;
}

void print_media_list(Conversion& s, const std::vector<ptformat::AudioFile>& files) {
    struct Row {
        const ptformat::AudioFile* file;
        std::string path;
        bool present;
        std::int64_t own = -1;
    };
    std::vector<Row> rows;
    std::vector<std::size_t> present;
    std::size_t missing = 0;
    for (const auto& f : files) {
        if (f.name.empty()) continue;
        std::string path = locate_media_file(s, f.name);
        bool here = file_exists(path);
        if (here) present.push_back(rows.size());
        else ++missing;
        rows.push_back({&f, std::move(path), here});
    }
    int matches = 0, mismatches = 0;
    if (missing > 0)
        for (std::size_t at : measured_positions(present.size())) {
            Row& r = rows[present[at]];
            r.own = own_length(r.path);
            if (r.file->length <= 0 || r.own == -1) continue;
            (r.own == r.file->length ? matches : mismatches)++;
        }
    for (const Row& r : rows) {
        long long stored = r.file->length > 0 && (r.present || mismatches == 0) ? r.file->length : -1;
        std::printf("MEDIA\t%s\t%lld\t%lld\t%s\t%s\n", r.present ? "present" : "missing", stored,
                    static_cast<long long>(r.own), r.file->name.c_str(), r.path.c_str());
    }
    std::printf("MEDIA-LENGTHS\t%d\t%d\n", matches, mismatches);
    std::fflush(stdout);
}

}  // namespace zud
