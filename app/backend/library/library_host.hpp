#pragma once
// What the library asks of the object that holds the controllers: the window's popups told of
// presses outside them once the list is laid out, and the interface's timing marks.
#include <QString>

class LibraryHost {
public:
    virtual void installPopupPressFilter() = 0;
    // The timing marks as one line of " label=count/totalms", and their reset.
    virtual QString perfMarksText() = 0;
    virtual void clearPerfMarks() = 0;

protected:
    ~LibraryHost() = default;
};
