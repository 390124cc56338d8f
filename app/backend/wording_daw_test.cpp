// The interface's DAW wording, as one table of cases over a few set-ups: which conversions
// are on offer, what the queue holds and which finished conversions are marked.
#include <QTest>
#include <functional>
#include <map>
#include <vector>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/backend/queue/queue_model.hpp"
#include "app/testing/testing.hpp"

namespace {

// Checks the wording a Backend returns for nouns, titles, filters, tips and tour texts against a
// fixed table. A case names a set-up in WORLDS, a call on the Backend and the exact text wanted.
// wordingTable runs the cases in order on a single Backend, and before each call set_up replaces
// the pair switch, the queue rows and the finished conversions, so what an earlier case put there
// is gone. Rows and conversions go straight into the models, and no files are created for their
// paths. The table pins down when one DAW's own noun is used, when a neutral word replaces it and
// what an empty or unknown input gives.
struct Row {
    const char* path;
    // A DAW id such as "reaper", copied unchanged into the queue row. Nothing here compares it
    // with the extension in path, so a new row must keep the two in agreement by hand: .zud goes
    // with protools and .rpp with reaper.
    const char* source;
};
struct Done {
    const char* name;
    // A path, unlike the field of the same name in Row. set_up gives a Conversion no DAW id, so
    // the ids that markedConversionDaws returns have to come from the two paths: /m/a.zud counts
    // as protools and /o/a/a.rpp as reaper.
    const char* source;
    const char* output;
};
// One complete starting state. An empty list means that set_up empties that part, not that it
// leaves the part as the last case had it.
struct World {
    bool both;  // REAPER to Pro Tools on offer too
    std::vector<Row> queue;
    // Each entry is both added to the history and marked. A finished conversion that stays
    // unmarked can't be described without another field.
    std::vector<Done> marked;
};

// "pt" and "both" differ only in the pair switch and have nothing queued, so their wording follows
// from the pairs on offer. "mixed" queues one row in each direction, which gives two destinations
// and neutral words such as "project file". "rpp" queues two rows in the same direction, so it
// still gets the exact words, "projects" going in and "sessions" coming out. "marked" holds two
// conversions in opposite directions and "marked1" just one, for the same contrast in the history.
const std::map<std::string, World> WORLDS = {
    {"pt", {false, {}, {}}},
    {"both", {true, {}, {}}},
    {"mixed", {true, {{"/m/a.zud", "protools"}, {"/m/b.rpp", "reaper"}}, {}}},
    {"rpp", {true, {{"/m/c.rpp", "reaper"}, {"/m/d.rpp", "reaper"}}, {}}},
    {"marked", {true, {}, {{"a", "/m/a.zud", "/o/a/a.rpp"}, {"b", "/m/b.rpp", "/o/b/b.zud"}}}},
    {"marked1", {true, {}, {{"a", "/m/a.zud", "/o/a/a.rpp"}}}},
};

void set_up(Backend& b, const World& w) {
    duzeza::set_pair_available("reaper", "protools", w.both);
    // The switch is set through a free function, not through b, so it outlasts the case and has to
    // be written each time, also when it is false: a "pt" case that follows a "both" case would
    // otherwise still be offered both directions. The opposite direction, Pro Tools to REAPER, is
    // never touched here, and the wanted texts count on it being on offer.
    b.queue()->queueForTest().rows.clear();
    for (const Row& r : w.queue) {
        // Only the path and the source are filled in. The destination is left at its default, and
        // the cases expect it to follow from the source: in "mixed", row 1 comes from reaper, so
        // its output noun is "session".
        duzeza::QueueRow row;
        row.path = r.path;
        row.source = r.source;
        b.queue()->queueForTest().rows.push_back(row);
    }
    // The cast has no check at run time, so conversionsModel() must really return a
    // ConversionsModel. The concrete type is needed to reach the conversions list and rebuild_.
    auto* m = static_cast<ConversionsModel*>(b.history()->conversionsModel());
    m->conversions.clear();
    for (const Done& d : w.marked) {
        Conversion c;
        c.name = d.name;
        c.source = d.source;
        c.output = d.output;
        m->conversions.push_back(c);
    }
    // The list was changed directly, behind the model's back, so the model is rebuilt before any
    // row is addressed by its number.
    m->rebuild_(false);
    // Marking comes after the rebuild so that the numbers refer to the new rows. All numbers from
    // 0 to size - 1 are marked, so the order in which the model lists the conversions makes no
    // difference to which are marked.
    for (int i = 0; i < static_cast<int>(w.marked.size()); ++i) m->setMarked(i, true);
}

using Call = std::function<QString(Backend&)>;
// One line of the table. world must be a key of WORLDS, as the lookup uses at(), which throws
// std::out_of_range for a misspelt name. what serves only to identify the case in a failure
// message, so it need not be unique: several cases share a label and differ in their world.
struct Case {
    const char* world;
    const char* what;
    Call call;
    QString want;
};

// Turns a list into one string so that list results fit the same want field as plain texts. Order
// counts in the comparison: "protools|reaper" and "reaper|protools" are different answers, and the
// marked cases expect one for the sources and the other for the outputs.
QString joined(const QStringList& l) { return l.join('|'); }

// The wording for a single direction on offer, where "session" and "Pro Tools" can be named
// outright. fromUtf8 decodes the curly apostrophe, which is more than one byte in the literal.
const QString PT_TOUR_2 = QString::fromUtf8(
    "Copies a session\u2019s audio and video into each project, which then keeps working if the Pro Tools folder is "
    "moved. Each queued session shows how much will be copied.");
// The same tour step once both directions are on offer. An original may then be a session or a
// project, so the text names neither and no DAW.
const QString BOTH_TOUR_2 = QString::fromUtf8(
    "Copies an original\u2019s audio and video into each converted file, which then keeps working if the original "
    "folder is moved. Each queued project file shows how much will be copied.");
// Wanted when the queue holds rows from both DAWs, since no single program could be named for the
// plug-in or for saving again. "pt" and "rpp" get the exact sentence instead.
const QString GENERIC_REFRESH =
    "Checks every queued file again. Use after installing a plug-in, restoring missing audio or saving the original "
    "again.";

// The fallbacks differ from call to call, so a change to one must not be carried over to the
// others. An unknown id comes back as itself from dawName, while suffixExt(0, "nope") in "rpp"
// gives the .zud of the queued rows. rowOutExt(-1) and rowOutExt(5) in the same world give .rpp,
// although row 0 gives .zud. The capital case with the sharp s wants "SSx", two letters from one,
// so replacing the first character by a single capital would fail.
std::vector<Case> cases() {
    return {
        // Nouns, names and phrases.
        {"pt", "dawNoun empty 1", [](Backend& b) { return b.dawNoun("", 1); }, "project"},
        {"pt", "dawNoun reaper 0", [](Backend& b) { return b.dawNoun("reaper", 0); }, "projects"},
        {"pt", "dawNoun studioone 1", [](Backend& b) { return b.dawNoun("studioone", 1); }, "song"},
        {"pt", "dawName unknown", [](Backend& b) { return b.dawName("nope"); }, "nope"},
        {"pt", "dawName", [](Backend& b) { return b.dawName("protools"); }, "Pro Tools"},
        {"pt", "pathNoun unknown", [](Backend& b) { return b.pathNoun("/x/y.unknown", 2); }, "sessions"},
        {"pt", "capital empty", [](Backend& b) { return b.capital(""); }, ""},
        {"pt", "capital", [](Backend& b) { return b.capital("sessions"); }, "Sessions"},
        {"pt", "capital full rule", [](Backend& b) { return b.capital(QString::fromUtf8("\u00dfx")); }, "SSx"},
        {"pt", "libraryWord 2", [](Backend& b) { return b.libraryWord(2); }, "sessions"},
        {"both", "libraryWord 1", [](Backend& b) { return b.libraryWord(1); }, "project file"},
        {"pt", "libraryNoun without sections", [](Backend& b) { return b.libraryNoun(1, 0); }, "project"},
        {"pt", "queueNoun empty", [](Backend& b) { return b.queueNoun(1, 0); }, "session"},
        {"pt", "queueNoun 0", [](Backend& b) { return b.queueNoun(0, 7); }, "sessions"},
        {"mixed", "queueNoun two buckets", [](Backend& b) { return b.queueNoun(1, 0); }, "project file"},
        {"rpp", "queueNoun one bucket", [](Backend& b) { return b.queueNoun(2, 0); }, "projects"},
        {"pt", "outNoun", [](Backend& b) { return b.outNoun(2, 0); }, "projects"},
        {"mixed", "outNoun two destinations", [](Backend& b) { return b.outNoun(1, 0); }, "project file"},
        {"rpp", "outNoun", [](Backend& b) { return b.outNoun(2, 0); }, "sessions"},
        {"pt", "rowNoun outside", [](Backend& b) { return b.rowNoun(-1, 2); }, "sessions"},
        {"mixed", "rowNoun", [](Backend& b) { return b.rowNoun(1, 1); }, "project"},
        {"pt", "rowOutNoun outside", [](Backend& b) { return b.rowOutNoun(-1, 1); }, "project"},
        {"mixed", "rowOutNoun from the bucket", [](Backend& b) { return b.rowOutNoun(1, 1); }, "session"},
        {"mixed", "rowOutNoun 2", [](Backend& b) { return b.rowOutNoun(0, 2); }, "projects"},
        // Marked conversions.
        {"pt", "markedNoun none, sources", [](Backend& b) { return b.markedNoun(true, 2); }, "sessions"},
        {"pt", "markedNoun none, outputs", [](Backend& b) { return b.markedNoun(false, 1); }, "project"},
        {"marked", "markedNoun two sources", [](Backend& b) { return b.markedNoun(true, 2); }, "originals"},
        {"marked", "markedNoun two sources 1", [](Backend& b) { return b.markedNoun(true, 1); }, "original"},
        {"marked", "markedNoun two outputs", [](Backend& b) { return b.markedNoun(false, 2); }, "project files"},
        {"marked", "markedConversionDaws sources", [](Backend& b) { return joined(b.markedConversionDaws(true)); },
         "protools|reaper"},
        {"marked", "markedConversionDaws outputs", [](Backend& b) { return joined(b.markedConversionDaws(false)); },
         "reaper|protools"},
        {"marked", "markedDawName two", [](Backend& b) { return b.markedDawName(true); }, ""},
        {"marked1", "markedDawName one", [](Backend& b) { return b.markedDawName(false); }, "REAPER"},
        {"marked1", "markedNoun one", [](Backend& b) { return b.markedNoun(false, 2); }, "projects"},
        {"marked", "devConvState", [](Backend& b) { return b.devConvState(); }, "2 shown of 2: [x] a | [x] b"},
        {"pt", "devConvState empty", [](Backend& b) { return b.devConvState(); }, "0 shown of 0: "},
        // Titles, filters and pairs.
        {"pt", "dropLine", [](Backend& b) { return b.dropLine(); }, "Drop Pro Tools sessions here"},
        {"both", "dropLine", [](Backend& b) { return b.dropLine(); }, "Drop Pro Tools sessions or REAPER projects here"},
        {"pt", "chooseFilesTitle", [](Backend& b) { return b.chooseFilesTitle(); }, "Choose Pro Tools sessions"},
        {"pt", "chooseFolderTitle", [](Backend& b) { return b.chooseFolderTitle(); },
         "Choose a folder of Pro Tools sessions"},
        {"pt", "libraryEmptyLine", [](Backend& b) { return b.libraryEmptyLine("Music"); },
         "No Pro Tools sessions in Music. Choose another folder or drag sessions here."},
        {"both", "libraryEmptyLine", [](Backend& b) { return b.libraryEmptyLine("X"); },
         "No Pro Tools sessions or REAPER projects in X. Choose another folder or drag project files here."},
        {"pt", "fileFilterFor unknown", [](Backend& b) { return b.fileFilterFor("nope"); }, "All files (*)"},
        {"pt", "fileFilterFor protools", [](Backend& b) { return b.fileFilterFor("protools"); },
         "Pro Tools sessions (*.zud)"},
        {"pt", "fileFilterFor reaper", [](Backend& b) { return b.fileFilterFor("reaper"); },
         "REAPER projects (*.rpp *.rpp-bak)"},
        {"pt", "sourceNameFilters", [](Backend& b) { return joined(b.sourceNameFilters()); },
         "Pro Tools sessions (*.zud)|All files (*)"},
        {"both", "sourceNameFilters", [](Backend& b) { return joined(b.sourceNameFilters()); },
         "Pro Tools sessions (*.zud)|REAPER projects (*.rpp *.rpp-bak)|All files (*)"},
        {"pt", "fileKindLine", [](Backend& b) { return b.fileKindLine("/a/Song.RPP"); }, "REAPER project (.rpp)"},
        {"pt", "fileKindLine ptf", [](Backend& b) { return b.fileKindLine("/a/s.ptf"); }, "Pro Tools session (.ptf)"},
        {"pt", "fileKindLine none", [](Backend& b) { return b.fileKindLine("/a/noext"); }, ""},
        {"pt", "pairLine", [](Backend& b) { return b.pairLine(); }, QString::fromUtf8("Pro Tools \u2192 REAPER")},
        {"both", "pairLine", [](Backend& b) { return b.pairLine(); }, QString::fromUtf8("Pro Tools \u2194 REAPER")},
        {"pt", "compatibleDaws", [](Backend& b) { return joined(b.compatibleDaws()); }, "protools|reaper"},
        {"both", "compatibleDaws", [](Backend& b) { return joined(b.compatibleDaws()); }, "protools|reaper"},
        // The run bar and the settings' lines.
        {"pt", "destHeading", [](Backend& b) { return b.destHeading(0); }, "Save to"},
        {"pt", "destChipLabel 0", [](Backend& b) { return b.destChipLabel(0, 0); }, "Default folder"},
        {"pt", "destChipLabel 1", [](Backend& b) { return b.destChipLabel(1, 0); }, "Beside source"},
        {"pt", "destChipLabel 2", [](Backend& b) { return b.destChipLabel(2, 0); }, QString::fromUtf8("Custom path\u2026")},
        {"pt", "destChipLabel 3", [](Backend& b) { return b.destChipLabel(3, 0); }, ""},
        {"pt", "destChipLabel -1", [](Backend& b) { return b.destChipLabel(-1, 0); }, ""},
        {"pt", "destChipTip 0", [](Backend& b) { return b.destChipTip(0, 0); }, "REAPER's projects folder"},
        {"pt", "destChipTip 1", [](Backend& b) { return b.destChipTip(1, 0); }, ""},
        {"pt", "destChipTip 2", [](Backend& b) { return b.destChipTip(2, 0); }, ""},
        {"mixed", "destChipTip 0", [](Backend& b) { return b.destChipTip(0, 0); }, "REAPER's projects folder"},
        {"rpp", "destChipTip 0", [](Backend& b) { return b.destChipTip(0, 0); }, ""},
        {"pt", "copyLabel", [](Backend& b) { return b.copyLabel(0); }, "Copy media into project"},
        {"mixed", "copyLabel", [](Backend& b) { return b.copyLabel(0); }, "Copy media"},
        {"rpp", "copyLabel", [](Backend& b) { return b.copyLabel(0); }, "Copy media into session"},
        {"pt", "noTrackColorLine", [](Backend& b) { return b.noTrackColorLine(0); }, "Tracks use REAPER's default color."},
        {"mixed", "noTrackColorLine", [](Backend& b) { return b.noTrackColorLine(0); },
         "Tracks use the default color of the DAW written for."},
        {"rpp", "noTrackColorLine", [](Backend& b) { return b.noTrackColorLine(0); },
         "Tracks use Pro Tools' default color."},
        {"pt", "transferTo", [](Backend& b) { return b.transferTo(); }, " to REAPER"},
        {"mixed", "transferTo", [](Backend& b) { return b.transferTo(); }, ""},
        {"rpp", "transferTo", [](Backend& b) { return b.transferTo(); }, " to Pro Tools"},
        {"pt", "suffixExt", [](Backend& b) { return b.suffixExt(0); }, ".rpp"},
        {"rpp", "suffixExt", [](Backend& b) { return b.suffixExt(0); }, ".zud"},
        {"rpp", "suffixExt cubase", [](Backend& b) { return b.suffixExt(0, "cubase"); }, ".cpr"},
        {"rpp", "suffixExt unknown", [](Backend& b) { return b.suffixExt(0, "nope"); }, ".zud"},
        {"rpp", "suffixExt empty", [](Backend& b) { return b.suffixExt(0, ""); }, ".zud"},
        {"pt", "suffixNote", [](Backend& b) { return b.suffixNote(0); },
         "Added to the end of each project's name and its folder."},
        {"pt", "suffixNote for a DAW", [](Backend& b) { return b.suffixNote(0, "reaper"); },
         "Added to the end of each project's name and its folder."},
        {"rpp", "rowOutExt", [](Backend& b) { return b.rowOutExt(0); }, ".zud"},
        {"mixed", "rowOutExt", [](Backend& b) { return b.rowOutExt(0); }, ".rpp"},
        {"rpp", "rowOutExt -1", [](Backend& b) { return b.rowOutExt(-1); }, ".rpp"},
        {"rpp", "rowOutExt past the end", [](Backend& b) { return b.rowOutExt(5); }, ".rpp"},
        {"pt", "ownOutputMark", [](Backend& b) { return b.ownOutputMark(); }, "written by quorvel"},
        // The queue's check-again tip.
        {"pt", "refreshTip", [](Backend& b) { return b.refreshTip(0); },
         "Checks every queued session again. Use after installing a plug-in for REAPER, restoring missing audio or "
         "saving the session again in Pro Tools."},
        {"mixed", "refreshTip", [](Backend& b) { return b.refreshTip(0); }, GENERIC_REFRESH},
        {"rpp", "refreshTip", [](Backend& b) { return b.refreshTip(0); },
         "Checks every queued project again. Use after installing a plug-in for Pro Tools, restoring missing audio "
         "or saving the project again in REAPER."},
        // The first-run tour.
        {"pt", "tour 0", [](Backend& b) { return b.tourBody(0, "Ctrl + Enter"); },
         "Choose a folder that holds Pro Tools sessions, then click 'Scan folder'. Click a session or drag sessions "
         "into the queue to add them."},
        {"pt", "tour 1", [](Backend& b) { return b.tourBody(1, "Ctrl + Enter"); },
         "Sessions wait here to be converted. Tick the box beside a session to include it in the run, drag the grip "
         "to reorder, and right-click for more options."},
        {"pt", "tour 2", [](Backend& b) { return b.tourBody(2, ""); }, PT_TOUR_2},
        {"both", "tour 2", [](Backend& b) { return b.tourBody(2, ""); }, BOTH_TOUR_2},
        {"pt", "tour 3", [](Backend& b) { return b.tourBody(3, ""); },
         "Settings control what a converted project includes, such as tracks to leave out, MIDI, comments and "
         "plug-ins. A dot marks a changed setting."},
        {"both", "tour 3", [](Backend& b) { return b.tourBody(3, ""); },
         "Settings control what a converted file includes, such as tracks to leave out, MIDI, comments and plug-ins. "
         "A dot marks a changed setting."},
        {"pt", "tour 4", [](Backend& b) { return b.tourBody(4, "Ctrl + Enter"); },
         "Press CONVERT, or Ctrl + Enter, to start converting the selected sessions. Finished sessions move to the "
         "Conversions tab."},
        {"pt", "tour 5", [](Backend& b) { return b.tourBody(5, ""); },
         "Click a conversion to read its report. Select conversions to report a problem or to delete the projects. "
         "The number on the tab counts unread conversions."},
        {"both", "tour 5", [](Backend& b) { return b.tourBody(5, ""); },
         "Click a conversion to read its report. Select conversions to report a problem or to delete the converted "
         "files. The number on the tab counts unread conversions."},
        {"pt", "tour 6", [](Backend& b) { return b.tourBody(6, ""); }, ""},
    };
}

}  // namespace

// Q_OBJECT in a .cpp file needs the moc output included after the class, which is why the include
// stands at the very end. QTest runs each private slot as a test function.
class WordingDawTest : public QObject {
    Q_OBJECT
private slots:
    void wordingTable() {
        // Declared before the Backend, so it is constructed first and destroyed last and covers
        // the Backend's whole life.
        testing_support::TempHome home;
        Backend b;
        // Has to be read before the first set_up, which overwrites the switch.
        const bool before = duzeza::can_convert("reaper", "protools", false);
        for (const Case& c : cases()) {
            set_up(b, WORLDS.at(c.world));
            const QString got = c.call(b);
            // QVERIFY2 returns from the slot at the first mismatch, so a failure names one case
            // and the later ones have not run. The four values go into one arg() call, which fills
            // all places in a single pass: a "%1" inside a returned text is shown as it is.
            QVERIFY2(got == c.want, qPrintable(QString("%1 / %2: got \"%3\", want \"%4\"")
                                                   .arg(c.world, c.what, got, c.want)));
        }
        // Both worlds have an empty queue and history, so the choice between them only decides the
        // pair switch: true at the start selects "both", false selects "pt".
        set_up(b, WORLDS.at(before ? "both" : "pt"));
    }
};

QUORVEL_TEST(WordingDawTest);
#include "wording_daw_test.moc"
