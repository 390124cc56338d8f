#pragma once
// The fader, pan and envelope planner's arithmetic: what REAPER plays of a track under a pan
// law, the Pro Tools pan and fader factor that play a pair of sides, the pan-law note, and the
// stepping of a value function into a lane of breakpoints.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/playback/panlaw.hpp"
#include "sorvant/playback/volcurve.hpp"

namespace sorvant {

using panlaw::PtPan;
using panlaw::pt_c;
using panlaw::pt_for;
using panlaw::reaper_mono;
using panlaw::Sides;

// The gain of a centred stereo track under the law.
double law_center(double g);
// A stereo track in stereo pan mode at pan p and width w: (the file's left side, its right
// side), each as (to the left output, to the right output).
std::optional<std::pair<Sides, Sides>> reaper_stereo_pan(double g, double p, double w, long long flags);

// "%s: PAN LAW: %s; so the fader is %s by %.2f dB, written %s for the project's %s%s".
std::string law_note(const std::string& where, const std::string& why, double k, double vol, bool automated);

// The words that end a line stating a placed side's whole Pro Tools pan, where the side misses
// by more than 0.005 dB (miss in dB, the larger of the sides a line states); none within that.
std::string whole_pan_words(double miss);

// A lane of whole steps over the grid (sample places, ascending). With the curves f depends on,
// their flat runs are passed over; with monotone as well, which says whether f never turns back
// between two times over which each curve is straight, the places inside such a stretch are
// searched for where f changes rather than visited one by one. The lane is the same either way.
Lane lane_steps(const std::function<int(double)>& f, const volcurve::Grid& grid, double rate,
                const std::optional<std::vector<const volcurve::Curve*>>& curves,
                const std::function<bool(double, double)>& monotone = {});

// Breakpoints added to a volume lane where the session's line from one breakpoint to the next,
// straight along Pro Tools' fader law, strays from REAPER's curve (db_at, in dB at a sample)
// by more than half a tenth; each at the level tenths_at gives there.
void follow_fader_law(Lane& lane, const std::function<double(std::int64_t)>& db_at,
                      const std::function<int(std::int64_t)>& tenths_at);

// The sampling grid of an envelope: every multiple of step from s0 (rounded down, not below
// 0) to s1 (rounded up), and the sample of every time and the one before it; places below 0
// are dropped.
std::vector<std::int64_t> env_grid(const std::vector<double>& times, std::int64_t s0, std::int64_t s1, std::int64_t step,
                                   double rate);
// The same grid, its places worked out when asked for.
volcurve::Grid env_places(const std::vector<double>& times, std::int64_t s0, std::int64_t s1, std::int64_t step,
                          double rate);

// Where a Pro Tools mono track plays REAPER's mono pan p under the law: its whole-number place
// and its combined level over Pro Tools' at Pan Depth -3.0; where the session's Pan Depth plays
// the law exactly, the place of p itself at level 1. The law must have a rule.
std::pair<int, double> mono_place(double g, double p, long long flags, bool exact);

// A level in tenths of a dB: the bottom at or below 1e-07 and below -120.0 dB, held at +12.0.
int tenths_of(double g);

// The pan planner's answer to the volume planner: the gain REAPER's pan law asks for at a time
// over the gain already in the fader, the curves it depends on, and the pan points' times.
struct Plan::PanLevel {
    std::function<double(double)> level;
    std::vector<std::shared_ptr<const volcurve::Curve>> curves;
    std::vector<double> times;
    // Over two times between which each curve is straight: whether the level rises (1), falls
    // (-1) or holds (0); none where it may turn.
    std::function<std::optional<int>(double, double)> direction;
};

// The volume lane of a level only the volume envelope moves, or none with the breakpoints it
// would need.
struct PlainVolume {
    std::optional<std::pair<Lane, std::int64_t>> got;  // the lane and the step it was taken at
    std::size_t needed = 0;
};

// The pan and volume lanes of the tracks' envelopes, worked out ahead of the planning on a few
// threads, in the tracks' order, from the points and levels the project text gives. The planning
// takes a lane where it reaches it with the same inputs, bit for bit, and works out any other in
// turn; a lane not yet begun when the planning reaches it is worked out there, the planning works
// out the next ones not begun while a thread works on the one it waits for, and those not begun
// when the planning ends are dropped.
class LanesAhead {
public:
    LanesAhead(std::int64_t rate, unsigned threads) : rate_(rate), threads_(threads) {}
    ~LanesAhead();
    LanesAhead(const LanesAhead&) = delete;
    LanesAhead& operator=(const LanesAhead&) = delete;
    // Track n's pan envelope under a law the session plays exactly, by the lines of its points.
    // The lines are read here, once: the planning takes the points of block `from` as read.
    void add_pan(int n, std::vector<Line> lines, std::shared_ptr<const TokenStore> store, double knob, double g, long long flags,
                 const Node* from = nullptr);
    // Track n's volume envelope, its level the fader's `base`, by the lines of its points.
    void add_volume(int n, std::vector<Line> lines, std::shared_ptr<const TokenStore> store, double base, bool fader,
                    const Node* from = nullptr);
    // The points of an envelope block a lane was added from, in line order, as reading::points
    // reads them with no shape given; none for any other block or where they could not be read.
    std::optional<Points> points_of(const Node* block) const;
    bool empty() const { return jobs_.empty(); }
    void start();
    // The lane of track n worked out from these inputs (the points in time order), or none.
    std::optional<Lane> pan(int n, const Points& pts, double knob, double g, long long flags);
    std::optional<PlainVolume> volume(int n, const Points& pts, double base, bool fader);

private:
    struct Job {
        bool is_pan = false;
        int n = 0;
        std::optional<Points> read;  // the points in line order, where they could be read
        double level = 0.0;  // the knob of a pan lane, the fader's gain of a volume lane
        double g = 0.0;
        long long flags = 0;
        bool fader = false;
        std::mutex m;
        std::condition_variable done_cv;
        int state = 0;  // 0 not begun, 1 being worked out, 2 done
        bool taken = false;
        std::optional<Points> pts;  // in time order, where they were read and a lane holds them
        Lane pan;
        PlainVolume volume;
    };
    void work(Job& j) const;
    // Job j worked out here where nobody has begun it; whether it was.
    bool claim(Job& j);
    // The next job not begun, worked out here; false where none is left.
    bool work_next();
    // Track n's job of that kind, done: worked out here where no thread has begun it.
    Job* done(int n, bool is_pan);
    std::int64_t rate_;
    unsigned threads_;
    std::vector<std::unique_ptr<Job>> jobs_;
    std::map<std::pair<int, bool>, Job*> by_track_;
    std::map<const Node*, const Job*> by_block_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

}  // namespace sorvant
