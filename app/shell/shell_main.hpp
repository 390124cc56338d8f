#pragma once
// The windowed application's start-up: build probe, style, text size, names, developer
// hooks, the single-instance hand-over, the Backend, the shell's object and the interface engine, the image
// providers, the main window and the event loop.
#include <QString>

namespace quorvel {

// The QT_SCALE_FACTOR a stored text size asks for: "1.25" for "125", "1.5" for "150",
// empty for anything else.
QString scale_factor_for(const std::string& text_scale);
// Applies the configured text size to the environment before the application object
// exists: a factor this program set earlier is dropped first; a factor the user set wins.
void apply_text_scale(const std::string& data_dir);

// The screenshot path without a final ".png" (any case).
QString shot_stem(const QString& path);

// The whole program; returns its exit status.
int run_application(int argc, char** argv);

}  // namespace quorvel
