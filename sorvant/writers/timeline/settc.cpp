// The timecode run: its two halves, the rate table, and the rate and start written and read.
#include "sorvant/writers/timeline/settc.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace settc {

using blocks::need;
using blocks::Refuse;
using common::cfmt;

const std::vector<Rate> RATES = {
    {"23976", 9, 9, 1, false, false, 24000, 1001},      {"24", 1, 1, 1, false, false, 24, 1},
    {"25", 2, 2, 1, false, false, 25, 1},               {"2997", 3, 3, 1, false, false, 30000, 1001},
    {"2997drop", 5, 5, 1, true, false, 30000, 1001},    {"30", 7, 7, 1, false, false, 30, 1},
    {"30drop", 8, 8, 1, true, false, 30, 1},            {"47952", 9, 15, 2, false, false, 48000, 1001},
    {"48", 1, 16, 2, false, false, 48, 1},              {"50", 2, 10, 2, false, false, 50, 1},
    {"5994", 3, 11, 2, false, false, 60000, 1001},      {"5994drop", 5, 12, 2, true, false, 60000, 1001},
    {"60", 7, 13, 2, false, false, 60, 1},              {"60drop", 8, 14, 2, true, false, 60, 1},
    {"100", 2, 17, 4, false, false, 100, 1},            {"11988", 3, 18, 4, false, true, 120000, 1001},
    {"11988drop", 5, 19, 4, true, true, 120000, 1001},  {"120", 7, 20, 4, false, true, 120, 1},
    {"120drop", 8, 21, 4, true, true, 120, 1},
};

const std::map<std::uint32_t, std::string> BY_FULL = [] {
    std::map<std::uint32_t, std::string> m;
    for (const Rate& r : RATES) m[r.full] = r.name;
    return m;
}();

const Rate* rate_of(const std::string& name) {
    auto it = std::find_if(RATES.begin(), RATES.end(), [&](const Rate& r) { return r.name == name; });
    return it == RATES.end() ? nullptr : &*it;
}

Run parse(BytesView d) {
    need(d.size() >= 29, cfmt("0x204d: a run of %zu bytes", d.size()));
    Run r;
    r.base = common::le32(d, 0);
    r.bstart = common::le32(d, 9);
    r.t1 = common::le32(d, 21);
    const std::uint32_t n1 = common::le32(d, 25);
    need(n1 <= 64 && 29 + n1 + 16 <= d.size(), "0x204d: no second half (a file of an older Pro Tools)");
    const std::size_t p = 29 + n1;
    r.full = common::le32(d, p);
    r.fstart = common::le32(d, p + 4);
    r.t2 = common::le32(d, p + 8);
    const std::uint32_t n2 = common::le32(d, p + 12);
    const long long after = static_cast<long long>(d.size()) - static_cast<long long>(p) - 16 - n2;
    need(after == 0, cfmt("0x204d: %lld byte(s) after its second string", after));
    r.five = Bytes(d.substr(4, 5));
    r.eight = Bytes(d.substr(13, 8));
    r.s1 = Bytes(d.substr(29, n1));
    r.s2 = Bytes(d.substr(p + 16));
    return r;
}

Bytes build(BytesView d, const std::string& rate, std::int64_t start) {
    const Rate* row = rate_of(rate);
    if (!row) {
        std::string names;
        for (const Rate& r : RATES) names += (names.empty() ? "" : " ") + r.name;
        throw Refuse("not a rate: " + common::repr_text(rate) + " (one of " + names + ")");
    }
    need(start >= 0 && start < 4294967296LL, cfmt("a start of %lld frames", static_cast<long long>(start)));
    const Run in = parse(d);
    const char sep = row->drop ? ';' : ':';
    const Bytes s1 = Bytes("24:00:00") + sep + "00";
    const Bytes s2 = Bytes("24:00:00") + sep + (row->three ? "000" : "00");
    Bytes out;
    common::put_le32(out, row->base);
    out += in.five;
    common::put_le32(out, static_cast<std::uint32_t>(start / row->mult));
    out += in.eight;
    common::put_le32(out, in.t1);
    common::put_le32(out, static_cast<std::uint32_t>(s1.size()));
    out += s1;
    common::put_le32(out, row->full);
    common::put_le32(out, static_cast<std::uint32_t>(start));
    common::put_le32(out, in.t2);
    common::put_le32(out, static_cast<std::uint32_t>(s2.size()));
    out += s2;
    return out;
}

ptxtree::Raw* the_run(const ptxtree::Tree& tree) {
    std::vector<ptxtree::Block*> found;
    for (ptxtree::Block* b : tree.top_blocks())
        if (b->ctype == 0x204d) found.push_back(b);
    need(found.size() == 1 && found[0]->parts.size() == 1 && found[0]->parts[0].is_raw(), "no single 0x204d of one run");
    return found[0]->parts[0].raw();
}

namespace {

Timecode read_tree(const ptxtree::Tree& tree) {
    const Run r = parse(the_run(tree)->data);
    auto it = BY_FULL.find(r.full);
    need(it != BY_FULL.end(), cfmt("0x204d: a full rate of %u", r.full));
    const Rate& row = *rate_of(it->second);
    need(row.base == r.base && r.fstart / row.mult == r.bstart,
         cfmt("0x204d: its two halves disagree (%u %u, %u %u)", r.base, r.bstart, r.full, r.fstart));
    return {row.name, r.fstart};
}

}  // namespace

Timecode read_tc(BytesView raw) { return read_tree(ptxtree::Tree(ptxtree::unscramble(raw))); }

std::pair<Bytes, std::vector<std::string>> set_tc(BytesView raw_in, const std::string& rate, std::int64_t start) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    ptxtree::Raw* run = the_run(*o.tree);
    const Timecode was = read_tree(*o.tree);
    Bytes fresh = build(run->data, rate, start);
    const long long grew = static_cast<long long>(fresh.size()) - static_cast<long long>(run->data.size());
    run->edit() = std::move(fresh);
    Bytes out = ptxtree::scramble(o.tree->serialize());
    const long long moved = static_cast<long long>(out.size()) - static_cast<long long>(raw_in.size());
    need(moved == grew, cfmt("the file's length moved by %lld, not %lld", moved, grew));
    const ptxtree::Tree back(ptxtree::unscramble(out));
    back.coverage();
    need(back.index && back.tail_ptr,
         "OUT's pointer or index does not parse (" + back.index_error.value_or("None") + ")");
    const Timecode now = read_tree(back);
    need(now == Timecode{rate, start},
         "OUT, read back, holds (" + common::repr_text(now.first) + cfmt(", %lld)", static_cast<long long>(now.second)));
    const Rate& row = *rate_of(rate);
    std::vector<std::string> log{cfmt("0x204d: rate %s, start %lld frame(s) -> rate %s, start %lld frame(s) (%lld at the "
                                      "base rate); %lld byte(s) longer",
                                      was.first.c_str(), static_cast<long long>(was.second), rate.c_str(),
                                      static_cast<long long>(start), static_cast<long long>(start / row.mult), grew)};
    return {std::move(out), std::move(log)};
}

namespace {

std::string usage() {
    std::string names;
    for (const Rate& r : RATES) names += (names.empty() ? "" : " ") + r.name;
    return "settc: the timecode rate and session start of a session, written into a copy of it\n"
           "\n"
           "  settc IN.zud OUT.zud RATE [START]\n"
           "  settc --read FILE.zud\n"
           "  settc --check FOLDER [FOLDER ...]\n"
           "\n"
           "RATE is one of: " + names + "\n"
           "START counts frames at RATE from 00:00:00:00, drop frames already taken out (one hour at\n"
           "29.97 drop is 107892); 0 when left out. Both live in the one run of the top-level 0x204d.\n"
           "--check rebuilds the run of every session in the folders (not their sub-folders) from the\n"
           "first one's and compares every byte but the two T fields.\n"
           "Not written: the 0x204b record, feet and frames, pull up and pull down.\n";
}

std::string pad(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

bool same_but_t(const Run& a, const Run& b) {
    return a.base == b.base && a.five == b.five && a.bstart == b.bstart && a.eight == b.eight && a.s1 == b.s1 &&
           a.full == b.full && a.fstart == b.fstart && a.s2 == b.s2;
}

int check(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const std::string& f : folders) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(f)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            std::string low = n;
            std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
            if (low.size() >= 4 && low.compare(low.size() - 4, 4, ".zud") == 0) files.push_back((fs::path(f) / n).string());
        }
    }
    if (files.empty()) {
        std::string list;
        for (const std::string& f : folders) list += (list.empty() ? "'" : ", '") + f + "'";
        throw Refuse("no session in [" + list + "]");
    }
    auto run_of = [](const std::string& path) -> Bytes {
        return the_run(ptxtree::Tree(ptxtree::unscramble(common::read_file(path))))->data;
    };
    const Bytes model = run_of(files[0]);
    const std::string model_name = fs::path(files[0]).filename().string();
    int fails = 0;
    for (const std::string& f : files) {
        const std::string name = fs::path(f).filename().string();
        try {
            const Bytes own = run_of(f);
            const auto [rate, start] = read_tc(common::read_file(f));
            const Bytes rebuilt = build(model, rate, start);
            const bool same = same_but_t(parse(rebuilt), parse(own));
            fails += !same;
            std::cout << (same ? "ok  " : "FAIL") << " " << pad(name, 36) << " rate " << pad(rate, 10)
                      << cfmt(" start %7lld: rebuilt from ", static_cast<long long>(start)) << model_name << ", "
                      << (same ? "every byte but the two T is Pro Tools' own"
                               : "DIFFERS: " + common::hex(rebuilt) + " | " + common::hex(own))
                      << "\n";
        } catch (const Refuse& r) {
            std::cout << "FAIL " << pad(name, 36) << " " << r.what() << "\n";
            ++fails;
        }
    }
    std::cout << files.size() << " file(s), FAILS: " << fails << "\n";
    return fails > 0 ? 1 : 0;
}

}  // namespace

int main(const std::vector<std::string>& argv) {
    try {
        if (argv.size() == 3 && argv[1] == "--read") {
            const auto [rate, start] = read_tc(common::read_file(argv[2]));
            std::cout << "rate " << rate << cfmt(", start %lld frame(s)", static_cast<long long>(start)) << "\n";
            return 0;
        }
        if (argv.size() >= 3 && argv[1] == "--check") return check(std::vector<std::string>(argv.begin() + 2, argv.end()));
        if ((argv.size() != 4 && argv.size() != 5) ||
            (argv.size() == 5 && (argv[4].empty() || argv[4].find_first_not_of("0123456789") != std::string::npos))) {
            std::cout << usage();
            return 2;
        }
        const std::string in = argv[1], out = argv[2], rate = argv[3];
        if (sessiontool::over_input(in, out, std::nullopt)) {
            std::cout << "refusing to write over the source\n";
            return 2;
        }
        const Bytes raw = common::read_file(in);
        std::int64_t start = 0;
        if (argv.size() == 5) {
            const std::string digits = argv[4].substr(std::min(argv[4].find_first_not_of('0'), argv[4].size() - 1));
            need(digits.size() <= 18, "a start of " + digits + " frames");
            start = std::stoll(digits);
        }
        auto [bytes, log] = set_tc(raw, rate, start);
        sessiontool::write_checked(out, bytes, [&](const Bytes& back) {
            need(read_tc(back) == Timecode{rate, start}, "OUT read back differs from what was written");
        });
        for (const auto& line : log) std::cout << line << "\n";
        return 0;
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\n";
        return 1;
    }
}

}  // namespace settc
