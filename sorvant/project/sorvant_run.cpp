#include "sorvant/project/sorvant_run.hpp"

#include "common/text.hpp"
#include "sorvant/files/filecopy.hpp"
#include "sorvant/files/srconv.hpp"
#include "sorvant/files/workdirs.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/project/sorvant_output.hpp"
#include "sorvant/writers/clips/addara.hpp"

namespace sorvant {

Decodes::~Decodes() {
    for (const auto& f : folders) workdirs::remove(f);
}

Run::Run() {
    entry.progress = [this](int stage, std::string_view word, std::optional<long long> i, std::optional<long long> n,
                            std::optional<StageWork> work) { progress(*this, stage, word, i, n, work); };
    rate_converter = [](const std::string& src, const std::string& dst, std::int64_t rate) {
        const srconv::Converted c = srconv::convert(src, dst, rate);
        return RateConverted{c.frames, c.src_rate};
    };
    ahead_copy = [](filecopy::Ahead& a) { a.copy(); };
    insert_tool = [](common::BytesView raw, const std::vector<addinsert::Want>& wants, const std::string& session_dir) {
        return addinsert::add_inserts(raw, wants, session_dir);
    };
    ara_uuids = addara::system_random;
}

RunPtr new_run() { return std::make_shared<Run>(); }

std::string progress_text(int stage, std::string_view word, std::optional<long long> i, std::optional<long long> n,
                          std::optional<StageWork> work) {
    std::string s = common::cfmt("progress %d/3 ", stage) + std::string(word);
    if (i) {
        s += common::cfmt(" %lld/%lld", *i, n.value_or(0));
        if (work && work->total > 0) s += common::cfmt(" work=%lld/%lld", work->done, work->total);
    }
    return s;
}

void progress(const Run& run, int stage, std::string_view word, std::optional<long long> i, std::optional<long long> n,
              std::optional<StageWork> work) {
    workdirs::check_stop();
    if (!run.options.progress) return;
    print_line(run, progress_text(stage, word, i, n, work));
}

std::string Run::placed_text(const std::string& text) const {
    if (session_built.empty() || session_home.empty()) return text;
    return common::replace_all(text, session_built, session_home);
}

}  // namespace sorvant
