#include "sorvant/files/filestat.hpp"

#include <sys/stat.h>

#include <memory>
#include <unordered_map>

namespace filestat {

bool Status::regular() const { return S_ISREG(mode); }

namespace {
using Answers = std::unordered_map<std::string, std::optional<Status>>;
thread_local std::unique_ptr<Answers> answers;

std::optional<Status> ask(const std::string& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return Status{st.st_dev, st.st_ino, st.st_mode, static_cast<std::uint64_t>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}
}  // namespace

std::optional<Status> of(const std::string& p) {
    if (!answers) return ask(p);
    auto it = answers->find(p);
    if (it == answers->end()) it = answers->emplace(p, ask(p)).first;
    return it->second;
}

bool is_file(const std::string& p) {
    if (p.empty()) return false;
    const auto st = of(p);
    return st && st->regular();
}

void forget(const std::string& p) {
    if (answers) answers->erase(p);
}

Memo::Memo() : outer_(!answers) {
    if (outer_) answers = std::make_unique<Answers>();
}

Memo::~Memo() {
    if (outer_) answers.reset();
}

}  // namespace filestat
