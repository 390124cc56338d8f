/*
 * Finds the running program's folder by reading Linux's /proc/self/exe link; failure gives an
 * empty string.
 */
#include "common/exe_folder.hpp"

#include <filesystem>
#include <system_error>

namespace common {

std::string exe_folder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

}  // namespace common
