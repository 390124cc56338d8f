// The pipeline's alternate playlist steps: each track's playlists made by the playlist tool,
// then the clips of each put on it by the clip tools, as the track's own clips are.
#include <stop_token>
#include <exception>
#include <filesystem>
#include <future>
#include <semaphore>
#include <system_error>
#include <thread>

#include "common/text.hpp"
#include "sorvant/files/workdirs.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"

namespace sorvant {

namespace {

// The clips and parts of the alternate playlists, worked out from the plan alone on a thread of
// their own ahead of the runs that take them in order. The steps write nothing of the plan it
// reads: its tracks, their items and its files. It keeps a few playlists ahead, so that the
// memory it works in is its own again and again, and is woken a few playlists at a time.
class PartsAhead {
public:
    PartsAhead(const Plan& plan, std::vector<std::pair<const TrackRec*, const AltRec*>> lists)
        : lists_(std::move(lists)), made_(lists_.size()) {
        got_.reserve(made_.size());
        for (auto& m : made_) got_.push_back(m.get_future());
        if (lists_.empty()) return;
        try {
            thread_ = std::jthread([this, &plan](const std::stop_token& stop) { work(plan, stop); });
        } catch (const std::system_error&) {
            plan_ = &plan;  // no thread to be had: each playlist's are worked out when taken
        }
    }
    PartsAhead(const PartsAhead&) = delete;
    PartsAhead& operator=(const PartsAhead&) = delete;
    ~PartsAhead() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        room_.release();
    }
    // The k-th playlist's, once worked out; what working it out threw is thrown here.
    PlaylistParts take(std::size_t k) {
        if (plan_) return playlist_parts(*plan_, lists_.at(k).first->where, lists_[k].second->items);
        PlaylistParts pp = got_.at(k).get();
        if ((k + 1) % WAKE == 0) room_.release(WAKE);
        return pp;
    }

private:
    static constexpr std::ptrdiff_t AHEAD = 8, WAKE = 4;
    void work(const Plan& plan, const std::stop_token& stop) {
        for (std::size_t k = 0; k < lists_.size(); ++k) {
            room_.acquire();
            if (stop.stop_requested()) return;
            try {
                made_[k].set_value(playlist_parts(plan, lists_[k].first->where, lists_[k].second->items));
            } catch (...) {
                made_[k].set_exception(std::current_exception());
            }
        }
    }
    const std::vector<std::pair<const TrackRec*, const AltRec*>> lists_;
    std::vector<std::promise<PlaylistParts>> made_;
    std::vector<std::future<PlaylistParts>> got_;
    std::counting_semaphore<> room_{AHEAD};
    const Plan* plan_ = nullptr;  // where there is no thread: the plan to work them out from
    std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace

void Pipeline::alt_playlists() {
    std::vector<std::pair<const TrackRec*, const AltRec*>> lists;
    for (const auto& tr : plan->tracks)
        if (tr.alts)
            for (const AltRec& a : *tr.alts) lists.emplace_back(&tr, &a);
    PartsAhead ahead(*plan, std::move(lists));
    std::size_t taken = 0;
    clip_stage(
        [&] {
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
                for (const AltRec& a : *tr.alts) clip_runs(tr, ahead.take(taken++), &a);
            }
        },
        true);
}

}  // namespace sorvant
