#pragma once
// SIGTERM, SIGINT and SIGHUP end the application the way a closed window ends it: a run in
// progress is cancelled first, the queue is saved and the event loop is left with 0, so the
// clean-up at quit (run marker, socket, scratch folders) runs as usual. The handler itself
// only writes the signal's number to a pipe; the event loop reads it. A second signal ends
// the process at once.
#include <QObject>
#include <functional>

class Backend;

namespace quorvel {

// Catches the three signals from now on (once per process; later calls do nothing); one that
// was ignored when the process started stays ignored. A signal caught before `on_quit_signal`
// is acted upon once the event loop runs. False when the pipe or a handler could not be set
// up; the signals then keep their default action.
bool catch_quit_signals();

// Runs `act` with the signal's number on the event-loop thread when the first caught signal
// arrives; the watch lives as long as `context`.
void on_quit_signal(QObject* context, std::function<void(int)> act);

// The road of a closed window: cancels a run in progress (the converter stopped, the output
// it was writing removed), waits while an abandoned media copy winds up, saves the queue,
// closes the main window and leaves the event loop with 0.
void wind_down(Backend& backend);

// Both of the above for the application: a caught signal winds `backend` down.
void end_on_quit_signals(Backend& backend);

}  // namespace quorvel
