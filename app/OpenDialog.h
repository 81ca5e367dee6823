#pragma once

#include <QString>
#include <QStringList>

// The settings of a file-open dialog, kept between its showings, and the
// choice made last. Showing goes through the Dialogs object.
class TOpenDialog {
public:
    // "Description|pattern" pairs separated by "|"; the first pair is in force.
    QString Filter;
    // The folder in which the dialog starts, unless FileName names another.
    QString InitialDir;
    // The full path of the file chosen last (the first one when several were);
    // offered again at the next showing.
    QString FileName;
    // Every file chosen last.
    QStringList Files;
    // Empty for the standard title.
    QString Title;
    bool AllowMultiSelect = false;

    // True when the user confirmed a choice.
    bool Execute();
};
