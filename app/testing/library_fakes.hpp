#pragma once
// Stand-ins for what the library asks of the settings, the queue, the history and the Backend.
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/history/conversion_outputs.hpp"
#include "app/backend/library/library_host.hpp"
#include "app/backend/library/library_queue.hpp"
#include "app/testing/history_fakes.hpp"

namespace peer_fakes {

// What the library asks: the configuration, undo steps written down, how often the queue holds
// a file (`queued`), which files it takes (those ending in `takes`), and the history's outputs.
struct LibraryPeers : ConfigFake, LibraryQueue, ConversionOutputs, LibraryHost {
    std::vector<std::pair<std::string, int>> queued;
    QString takes = QStringLiteral(".zud");
    QStringList outputs;

    void pushUndo() override { calls << "undo"; }
    int timesQueued(const std::string& path) const override {
        for (const auto& [p, n] : queued)
            if (p == path) return n;
        return 0;
    }
    bool libraryQueueable(const QString& path) override { return path.endsWith(takes); }
    QStringList conversionOutputs() const override { return outputs; }
    void installPopupPressFilter() override {}
    QString perfMarksText() override { return {}; }
    void clearPerfMarks() override {}
};

}  // namespace peer_fakes
