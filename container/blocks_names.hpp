#pragma once
// The block toolkit's names a session writer uses unqualified, in one place: a writer's file
// says `using namespace blocks::names;` in its own namespace in place of a list of its own.
#include "common/bytes.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"

namespace blocks::names {

using blocks::descend;
using blocks::descend_all;
using blocks::Entry;
using blocks::five;
using blocks::kids;
using blocks::mkstr;
using blocks::need;
using blocks::one_top;
using blocks::p16;
using blocks::p32;
using blocks::part_index;
using blocks::PATH_TAIL;
using blocks::path_is;
using blocks::pstr;
using blocks::raw_after;
using blocks::raw_at;
using blocks::Record;
using blocks::Refuse;
using blocks::SLOTS;
using blocks::Step;
using blocks::u16;
using blocks::u32;
using blocks::ZERO6;
using common::cfmt;
using common::count_of;
using common::Fault;
using common::hex;
using common::replace_all;
using common::repr;

}  // namespace blocks::names
