// The pipeline's alternate playlist steps: each track's playlists made by the playlist tool,
// then the clips of each put on it by the clip tools, as the track's own clips are.
#include <filesystem>
#include <system_error>

#include "common/text.hpp"
#include "sorvant/files/workdirs.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"

namespace sorvant {

void Pipeline::alt_playlists() {
    clip_stage([&] {
        for (const auto& tr : plan->tracks) {
            if (!tr.alts || tr.alts->empty()) continue;
            workdirs::check_stop();
            ++step;
            const std::string next = work_file(step, ".zud");
            std::vector<std::string> args{cur, next, tr.name};
            for (const AltRec& a : *tr.alts) args.push_back(a.name);
            if (literal) {
                run_tool(*plan->run, "addalts", args, work_file(step, ".out.txt"));
                std::error_code ec;
                if (!std::filesystem::is_regular_file(next, ec)) throw Refuse("addalts wrote no file for " + tr.where);
            } else {
                run_held("addalts", args, next, "the alternate playlists of " + tr.where);
            }
            runs.push_back(ToolRun{"addalts", tr.name, "", std::vector<std::string>(args.begin() + 3, args.end())});
            cur = next;
            for (const AltRec& a : *tr.alts) clip_runs(tr, a.items, a.name);
        }
    });
}

}  // namespace sorvant
