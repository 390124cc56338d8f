// The plug-in output writer: path records, the path lists and output tables, the writer on a
// session with an instrument, its read-back, the rules check and the addplugout command line.
#include "sorvant/writers/addplugout.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/files.hpp"
#include "container/addtrack.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/addaux.hpp"
#include "sorvant/writers/addbus.hpp"
#include "sorvant/writers/addinsert.hpp"
#include "sorvant/writers/addmidi.hpp"
#include "sorvant/writers/addsend.hpp"
#include "sorvant/writers/addtrack2.hpp"

namespace {

using addplugout::Outs;
using addtrack::Refuse;
using common::Bytes;

// An instrument track "Keys" with an EQ3 in slot a, the stereo aux "Bus A", and a mono aux "FX".
const Bytes& session() {
    static const Bytes raw = [] {
        Bytes b = addaux::add_aux(addclip_testing::empty48(), "Bus A", 2).first;
        b = addaux::add_aux(b, "FX", 1).first;
        b = addmidi::add_inst(b, "Keys", 2).first;
        return addinsert::add_inserts(b, {{"Keys", "EQ3", {}, {}}}, "/tmp/s").first;
    }();
    return raw;
}

std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const Refuse& r) {
        return r.what();
    }
    return "";
}

TEST(AddplugoutExplore, Log) {
    const auto [out, log] = addplugout::add_outputs(session(), "Keys", {{1, "Bus A"}, {2, "Bus A"}, {5, "Bus A"}});
    for (auto& l : log) std::cerr << l << "\n";
}

}  // namespace
