/*
 * Translates parameter ids for avox_state, which picks the inner map by plug-in signature and
 * looks up every id it finds in REAPER's document. The result becomes the id written to the Pro
 * Tools state and also the key by which the elements are sorted, so changing an entry can move an
 * element as well as rename it. An id that is absent makes avox_state refuse the whole document,
 * while an empty result drops the control unless the teacher's document has an element with an
 * empty id. The outer keys also fill avox::SIGS, so adding a plug-in here is enough to have it
 * listed there.
 */
#pragma once
// The ids under which Pro Tools stores the controls of Antares' XML-state plug-ins, by plug-in
// signature: VST3 parameter id to Pro Tools id ("" where the control has none of its own).
#include <map>
#include <string>

namespace avoxmap {

// Ids are matched with their case: AntrMutr holds tmpT and not tmpt, and in AntrHE41 sldB and sldb
// belong to different controls. Both columns draw on the same words, so an id must be translated
// once and never looked up again: in AntrMicX ingn becomes bypa, bypa becomes driv and driv
// becomes prko. An id that maps to itself still needs its entry, because a missing one is refused.
// A key written twice in one list compiles but leaves a single entry. The test holds each
// plug-in's count and the total of 207, so a new entry changes both.
inline const std::map<std::string, std::map<std::string, std::string>> IDMAP = {
    {"AntrArti",
     {{"bypa", "bypa"}, {"byps", "but2"}, {"ebyp", "slde"}, {"eqfr", "sld6"}, {"eqga", "sld8"}, {"long", "sld3"},
      {"ngai", "sld5"}, {"nois", "sldc"}, {"ogai", "sldb"}, {"opan", "sldd"}, {"queu", "sld7"}, {"sens", "but3"},
      {"sgai", "sld4"}, {"synt", "but1"}, {"trck", "sld1"}, {"vgai", "slda"}, {"vocl", "vrpu"}, {"vpan", "but4"},
      {"wide", "sld2"}}},
    {"AntrAspr",
     {{"QQQQ", "sld5"}, {"bypa", "bypa"}, {"freq", "sld4"}, {"gain", "sld6"}, {"incr", "sld3"}, {"inre", "inre"},
      {"redu", "sld2"}, {"strc", "sld1"}, {"vocl", "vrpu"}}},
    {"AntrHE41",
     {{"XXX1", "XXX1"}, {"byc0", "cen2"}, {"byc1", "cen3"}, {"byc2", "cen4"}, {"byc3", "cen5"}, {"bycm", "chmb"},
      {"byor", "cen1"}, {"bypa", "bypa"}, {"chr1", "chvb"}, {"chr2", "chpt"}, {"chr3", "chdl"}, {"chr4", "chsp"},
      {"crdd", "crzd"}, {"crdn", "crzn"}, {"cycl", "but1"}, {"flsA", "butA"}, {"flsB", "butB"}, {"full", "but4"},
      {"gan0", "sldC"}, {"gan1", "sldK"}, {"gan2", "sldR"}, {"gan3", "sldY"}, {"gano", "sld9"}, {"glot", "gltl"},
      {"hmny", "hsrc"}, {"icr0", "icz0"}, {"icr1", "icz1"}, {"icr2", "icz2"}, {"icr3", "icz3"}, {"idi0", "idz0"},
      {"idi1", "idz1"}, {"idi2", "idz2"}, {"idi3", "idz3"}, {"invp", "invz"}, {"keyp", "keyz"}, {"lowl", "lowl"},
      {"mdsd", "sld5"}, {"mut0", "but6"}, {"mut1", "but7"}, {"mut2", "but8"}, {"mut3", "but9"}, {"omut", "but5"},
      {"osol", "buta"}, {"pan0", "sldB"}, {"pan1", "sldJ"}, {"pan2", "sldQ"}, {"pan3", "sldX"}, {"pano", "sld8"},
      {"pr11", "cr11"}, {"pr12", "cr12"}, {"pr13", "cr13"}, {"pr21", "cr21"}, {"pr22", "cr22"}, {"pr23", "cr23"},
      {"pr31", "cr31"}, {"pr32", "cr32"}, {"pr33", "cr33"}, {"pr41", "cr41"}, {"pr42", "cr42"}, {"pr43", "cr43"},
      {"pr51", "cr51"}, {"pr52", "cr52"}, {"pr53", "cr53"}, {"pr61", "cr61"}, {"pr62", "cr62"}, {"pr63", "cr63"},
      {"pr71", "cr71"}, {"pr72", "cr72"}, {"pr73", "cr73"}, {"prm3", "sld1"}, {"prm4", "sld2"}, {"prm5", "sld3"},
      {"prm6", "sld4"}, {"regs", "sld6"}, {"sclp", "sclz"}, {"sol0", "butb"}, {"sol1", "butd"}, {"sol2", "bute"},
      {"sol3", "butf"}, {"sprs", "sld7"}, {"str0", "sldA"}, {"str1", "sldH"}, {"str2", "sldP"}, {"str3", "sldW"},
      {"sttr", "sldz"}, {"vam0", "sldF"}, {"vam1", "sldN"}, {"vam2", "sldU"}, {"vam3", "sldb"}, {"vmx0", "sldE"},
      {"vmx1", "sldM"}, {"vmx2", "sldT"}, {"vmx3", "slda"}, {"vocc", "cvcp"}, {"vocl", "revt"}, {"von0", "sldD"},
      {"von1", "sldL"}, {"von2", "sldS"}, {"von3", "sldZ"}, {"vrx0", "sldG"}, {"vrx1", "sld0"}, {"vrx2", "sldV"},
      {"vrx3", "sldc"}}},
    {"AntrMicX",
     {{"bypa", "driv"}, {"driv", "prko"}, {"ilcp", "ofpp"}, {"ingn", "bypa"}, {"ipnp", "olcp"}, {"mici", "otgn"},
      {"mico", "ifpp"}, {"olcp", "ilcp"}, {"opnp", "ipnp"}, {"otgn", "ingn"}, {"prxi", "opnp"}, {"prxo", "prki"}}},
    {"AntrMutr",
     {{"alie", "vrpu"}, {"area", "dil1"}, {"bufr", "but3"}, {"bypa", "bypa"}, {"byps", "dil4"}, {"detu", "but2"},
      {"gain", "dil3"}, {"prm2", "dil5"}, {"prm3", "dil6"}, {"prm4", "but1"}, {"stre", "dil2"}, {"tmpT", "dil7"},
      {"vrpu", "sld1"}}},
    {"AntrVChr",
     {{"DelV", "sld3"}, {"PitV", "sld2"}, {"Sprd", "sld4bypa"}, {"VibV", "sld1"}, {"bypa", ""}, {"vcnt", "vcnt"}}},
    {"AntrVDbl",
     {{"bypa", "Master Bypass"}, {"dblL", "sld6"}, {"orgL", "sld5"}, {"pitc", "sld3"}, {"pnin", "sld7"},
      {"pnou", "sld8"}, {"strc", "sld1"}, {"time", "sld4"}, {"vibr", "sld2"}, {"vocl", "revt"}}},
    {"AntrVMax",
     {{"bypa", "bypa"}, {"ceil", "sld3"}, {"gain", "sld1"}, {"rele", "sld2"}}},
    {"AntrVMrp",
     {{"area", "sld4"}, {"bfrq", "sld2"}, {"bypa", ""}, {"byps", "but2"}, {"detu", "sld7"}, {"dyna", "dyna"},
      {"gain", "sld6"}, {"glot", "gsrc"}, {"gmdl", "gmdl"}, {"levl", "but1"}, {"mddy", "sld5"}, {"nois", "sld1"},
      {"rset", "but3"}, {"stre", "sld3"}, {"unus", "bypa"}, {"vrpu", "vrpu"}, {"x001", "pnt5"}, {"x002", "pnt6"},
      {"x003", "pnt7"}, {"x004", "pnt8"}, {"y001", "pnt0"}, {"y002", "pnt1"}, {"y003", "pnt2"}, {"y004", "pnt3"},
      {"y005", "pnt4"}}},
    {"AntrWarm",
     {{"bypa", "but3"}, {"driv", "sld1"}, {"ingn", "bypa"}, {"omni", "but1"}, {"outg", "sld2"}, {"vlcr", "sld3"}}},
};

}  // namespace avoxmap
