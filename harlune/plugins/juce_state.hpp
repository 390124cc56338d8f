#pragma once
// States of plug-ins built with JUCE: their binary XML chunk as REAPER's VST3 build takes it
// (the JUCE VST3 form, or a VstW program bank for a VST3 build that wraps a VST2 plug-in),
// the parameter renames and maps some of them need, and the identity tests the choice rests on.
#include <cstdint>
#include <string>
#include <string_view>

#include "harlune/plugins/pluginrows.hpp"

namespace zud {

// The JUCE rule for a binary XML state on a VST3 build; empty when it cannot be carried.
Bytes convert_juce_state(const InsertRecord& insert, const PluginRow& row, BytesView session);
// A VST2 program bank in a VstW frame holding the text (terminating zero included).
Bytes wrap_vstw_bank(std::string_view id, std::uint32_t version, std::string_view magic, std::string_view text);
// The chunk, JUCE's private data block and an empty controller, framed.
Bytes wrap_juce_vst3(std::string_view chunk);
// The 4-byte plug-in id a VstW bank carries.
std::string vst2_chunk_id(const InsertRecord& insert, const PluginRow& row);
// The ChunkVersion="a.b.c" of the text as a × 65536 + b × 256 + c; 0 when absent.
std::uint32_t juce_chunk_version(std::string_view text);
// The first PARAM element of each renamed AAX id takes its VST name.
std::string rename_param_ids(std::string_view text);
// The parameter list rebuilt in the VST build's names and order, for the mapped codes.
std::string map_param_list(const InsertRecord& insert, std::string_view text);
// The ident's class id is JUCE's form for the insert's codes.
bool is_juce_vst3_id(std::string_view ident, const InsertRecord& insert);

}  // namespace zud
