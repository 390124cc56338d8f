#pragma once
// The corpus folder of saved plug-in states that harlune --dump-corpus writes: for each plug-in
// instance a "<sig>.<hash>.block" (Pro Tools' session block of its state, from its 9-byte head
// on) beside a "<sig>.<hash>.chunk" (the bytes REAPER gets).
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace corpus {

using common::Bytes;

// The paths in the corpus folder dir whose names are sig (or its file-name form, other bytes
// than letters, digits, "-" and "_" as "_"), a full stop, anything and ".chunk",
// ascending; none where dir does not exist.
std::vector<std::string> chunks(const std::string& dir, const std::string& sig);
// The state a corpus block file holds: the file without its 9-byte session block head.
Bytes state_of(const std::string& chunk_path);

}  // namespace corpus
