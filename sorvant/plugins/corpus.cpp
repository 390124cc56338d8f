// The chunk files of one plug-in in a corpus folder, and the state of a chunk file's block.
#include "sorvant/plugins/corpus.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/files.hpp"

namespace corpus {

std::vector<std::string> chunks(const std::string& dir, const std::string& sig) {
    std::vector<std::string> paths;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return paths;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // harlune's corpus writes a signature's other bytes than letters, digits, "-" and "_"
        // as "_" in its file names; either form is the plug-in's.
        std::string file_sig = sig;
        for (char& c : file_sig)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
        const bool named = name.starts_with(sig + ".") || name.starts_with(file_sig + ".");
        if (named && name.size() >= sig.size() + 7 && name.ends_with(".chunk")) paths.push_back(e.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

Bytes state_of(const std::string& chunk_path) {
    const Bytes block = common::read_file(chunk_path.substr(0, chunk_path.size() - 6) + ".block");
    return block.size() < 9 ? Bytes() : block.substr(9);
}

}  // namespace corpus
