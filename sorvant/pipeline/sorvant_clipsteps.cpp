// The pipeline's steps on the clips once they stand on their playlists: the fades and
// crossfades of each track, written by the fade tool.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "common/heap.hpp"
#include "common/text.hpp"
#include "sorvant/files/workdirs.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/writers/clips/addfades.hpp"

namespace sorvant {

using common::cfmt;

std::vector<std::string> fade_args(const std::vector<FadeRec>& fades) {
    std::vector<std::string> out;
    out.reserve(fades.size());
    // WORD@PLACE then one or two signed lengths, then ':' and the shape; as printf's %lld.
    auto arg = [](const char* word, std::int64_t place, char s1, std::int64_t a, char s2, std::int64_t b,
                  const std::string& shape) {
        char buf[96];
        char* p = buf;
        for (; *word; ++word) *p++ = *word;
        *p++ = '@';
        p = std::to_chars(p, buf + sizeof buf, place).ptr;
        *p++ = s1;
        p = std::to_chars(p, buf + sizeof buf, a).ptr;
        if (s2) {
            *p++ = s2;
            p = std::to_chars(p, buf + sizeof buf, b).ptr;
        }
        *p++ = ':';
        // Made at its length at once, and filled.
        const auto head = static_cast<std::size_t>(p - buf);
        std::string s(head + shape.size(), '\0');
        std::memcpy(s.data(), buf, head);
        std::memcpy(s.data() + head, shape.data(), shape.size());
        return s;
    };
    for (const FadeRec& f : fades) {
        if (f.what == "in") out.push_back(arg("in", f.place, '+', f.total, 0, 0, f.shape));
        else if (f.what == "out") out.push_back(arg("out", f.place, '-', f.total, 0, 0, f.shape));
        else out.push_back(arg("x", f.place, '-', f.pre, '+', f.total - f.pre, f.shape));
    }
    return out;
}

void Pipeline::fades(const WrittenClips& clips) {
    // The built-in writer on the held session puts every playlist's fades on it at once, the
    // session written once for all of them.
    using Entry = int (*)(const std::vector<std::string>&);
    const Entry* entry = tool_entries(*plan->run).at("addfades").target<Entry>();
    const bool at_once = !literal && entry && *entry == &addfades::main;
    // The runs for the built-in writer, each playlist's name and its planned fades read as their
    // words read: the plan's copy of them goes as each is read.
    // A fault of the built-in writer, in reading the fades or in writing them, refuses the run.
    auto refusing_faults = [](auto&& work) {
        try {
            work();
        } catch (const Refuse&) {
            throw;
        } catch (const std::exception& x) {
            throw Refuse(std::string("addfades stopped on a fault: ") + x.what());
        }
    };
    std::vector<addfades::Asked> asked;
    std::unordered_map<std::string, addfades::ShapeSpec> shapes;
    auto read_planned = [&](const std::string& lane, const std::vector<FadeRec>& planned, const std::vector<std::string>& words) {
        addfades::Asked& a = asked.emplace_back(addfades::Asked{lane, {}});
        a.fades.reserve(planned.size());
        for (std::size_t i = 0; i < planned.size(); ++i) {
            const FadeRec& f = planned[i];
            auto known = shapes.find(f.shape);
            if (known == shapes.end()) known = shapes.emplace(f.shape, addfades::parse_shape(f.shape)).first;
            const std::string_view word = f.what == "in" ? "in" : f.what == "out" ? "out" : "x";
            a.fades.push_back(word == "x" ? addfades::fade_from(words[i], word, f.place, f.pre, f.total - f.pre, known->second)
                                          : addfades::fade_from(words[i], word, f.place, f.total, 0, known->second));
        }
    };
    // One run per playlist with fades: the track's own, then its alternate playlists in order.
    auto run_fades = [&](const std::string& lane, const std::string& where, std::vector<FadeRec> planned) {
        std::vector<std::string> fargs = fade_args(planned);
        if (fargs.empty()) return;
        workdirs::check_stop();
        ++step;
        const std::string next = work_file(step, ".zud");
        std::vector<std::string> args;
        if (!at_once) {
            args = {"--manifest", work_file(step, ".manifest.txt"), "--", cur, next, lane};
            args.insert(args.end(), fargs.begin(), fargs.end());
        }
        if (literal) {
            run_tool(*plan->run, "addfades", args, work_file(step, ".out.txt"));
            std::error_code ec;
            if (!std::filesystem::is_regular_file(next, ec)) throw Refuse("addfades wrote no file for " + where);
        } else if (!at_once) {
            run_held("addfades", args, next, where);
        }
        const std::string said = cfmt("%zu fade(s)", fargs.size());
        if (at_once) refusing_faults([&] { read_planned(lane, planned, fargs); });
        runs.push_back(ToolRun{"addfades", lane, said, std::move(fargs)});
        cur = next;
    };
    for (const auto& tr : plan->tracks) {
        run_fades(tr.name, tr.where, written_fades(*plan, clips, tr));
        if (tr.alts)
            for (const AltRec& a : *tr.alts)
                run_fades(a.name, "the alternate playlist " + common::repr_text(a.name) + " of " + tr.where,
                          written_fades(*plan, clips, tr, a));
    }
    if (asked.empty()) return;
    // The clip steps' freed copies go back before the old tree and the new are held at once.
    common::return_free_pages();
    // The session leaves memory's tree after the fades: the tree is not copied afresh for them.
    held.last_round = true;
    // No step after the fades seeds from the session's digest: none is begun for their write.
    held.digest_ahead = false;
    refusing_faults([&] { addfades::run_held(std::move(asked), held); });
}

}  // namespace sorvant
