#pragma once
// Plain file work: an interface of file operations with one real implementation, a folder
// walker, small callback interfaces and free functions. Nothing here throws for a
// file-system error; results say false, -1 or 0 and callers word their own messages.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace duzeza {

class ByteSink {
public:
    virtual void write(const void* data, std::size_t n) = 0;
    virtual ~ByteSink() = default;
};

class CopySink {
public:
    virtual void progress(long long done, long long total) = 0;
    virtual bool cancelled() = 0;
    virtual ~CopySink() = default;
};

class StopCheck {
public:
    virtual ~StopCheck() = default;
    virtual bool stopped() = 0;
};

class FileOps {
public:
    virtual bool mkdir_p(const std::string& path) = 0;
    virtual bool copy_file(const std::string& from, const std::string& to) = 0;
    virtual bool copy_file_progress(const std::string& from, const std::string& to, CopySink* sink,
                                    long long done_before, long long total) = 0;
    virtual bool move_file(const std::string& from, const std::string& to) = 0;
    virtual bool remove_file(const std::string& path) = 0;
    virtual long long free_space(const std::string& path) = 0;
    virtual bool write_file(const std::string& path, const std::string& bytes) = 0;
    virtual bool append_file(const std::string& path, const std::string& bytes) = 0;
    virtual bool read_file(const std::string& path, ByteSink& sink) = 0;
    virtual bool stat_file(const std::string& path, long long& size, long long& mtime) = 0;
    virtual ~FileOps() = default;
};

// The real file system (C library and POSIX). Holds no state; usable from any thread.
class RealFileOps : public FileOps {
public:
    bool mkdir_p(const std::string& path) override;
    bool copy_file(const std::string& from, const std::string& to) override;
    bool copy_file_progress(const std::string& from, const std::string& to, CopySink* sink, long long done_before,
                            long long total) override;
    bool move_file(const std::string& from, const std::string& to) override;
    bool remove_file(const std::string& path) override;
    long long free_space(const std::string& path) override;
    bool write_file(const std::string& path, const std::string& bytes) override;
    bool append_file(const std::string& path, const std::string& bytes) override;
    bool read_file(const std::string& path, ByteSink& sink) override;
    bool stat_file(const std::string& path, long long& size, long long& mtime) override;
};

class DirLister {
public:
    virtual bool list_files(const std::string& root, std::vector<std::string>& out) = 0;
    virtual ~DirLister() = default;
};

// Every regular file under a folder, depth first in directory order, links not followed.
class RealDirLister : public DirLister {
public:
    std::uint64_t max_files = 200000;
    std::int32_t max_depth = 1;
    StopCheck* stop_check = nullptr;

    bool list_files(const std::string& root, std::vector<std::string>& out) override;
    bool walk(const std::string& folder, std::vector<std::string>& out, int depth);
};

bool file_stat(const std::string& path, long long& size, long long& mtime);
bool file_exists(const std::string& path);
std::FILE* open_file(const std::string& path, const char* mode);
// Clears out and appends the whole file; false (out empty) only when it cannot be opened.
bool read_text_file(const std::string& path, std::string& out);
// Creates or truncates and writes in place.
bool write_text_file(const std::string& path, const std::string& bytes);
// Writes beside the file and renames over it, so the file is never seen half written;
// false (and the old file kept) on any failure.
bool replace_text_file(const std::string& path, const std::string& bytes);
std::size_t read_head(const std::string& path, unsigned char* buf, std::size_t n);
std::string env_appdata();
std::string env_home();

}  // namespace duzeza
