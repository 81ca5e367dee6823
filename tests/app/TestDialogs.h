/*
 * Replaces the program's dialogs with scripted ones for the length of a test. Construction
 * installs the object as the current Dialogs instance and destruction puts the former one back.
 * Each call is recorded in shown before its answer is sought, so a call without an answer still
 * leaves its trace. Where an answer is needed, the first in that dialog's queue is taken; an empty
 * queue fails the test and acts as a cancel. Queues must therefore be filled before the program
 * opens the dialog.
 */
#pragma once

#include "app/ApplicationTitle.h"
#include "app/Dialogs.h"
#include "app/OpenDialog.h"

#include <QList>
#include <QStringList>
#include <QTest>
#include <optional>
#include <utility>

// Stands in for the real dialogs while it lives: answers from queues filled by
// the test and records every dialog that the program asked for.
class TestDialogs : public Dialogs {
public:
    // The methods below fill this by position, so a field added or moved here changes the meaning
    // of every append.
    struct Shown {
        QString kind; // "MessageDlg", "ShowMessage", "Error", "Open", "Folder", "Save", "Login",
                      // "Beep"
        QString caption;
        // Also holds the open dialog's filter and the login's database name.
        QString text;
        QStringList buttons;
        // The folder browser's root and starting folder; the open dialog's initial folder.
        QString root;
        // Also holds the file name proposed to a save dialog and the user name proposed to a
        // login.
        QString directory;
        // The button that Enter presses, in a box with Yes and No.
        QString defaultButton;
    };

    // Objects that overlap must be destroyed in reverse order, as locals are; otherwise the wrong
    // instance is put back.
    TestDialogs() : m_previous(Dialogs::setInstance(this)) {}
    ~TestDialogs() override { Dialogs::setInstance(m_previous); }
    // A copy would put the former instance back a second time, from its own destructor.
    TestDialogs(const TestDialogs &) = delete;
    TestDialogs &operator=(const TestDialogs &) = delete;

    // Used by both messageDlg and messageDlgWithAction, in the order of the calls.
    QList<ModalResult> messageAnswers;
    // A folder to confirm, or nothing for a cancelled browser.
    QList<std::optional<QString>> folderAnswers;
    // The files to choose, or nothing for a cancelled open dialog.
    QList<std::optional<QStringList>> openAnswers;
    // The file to save to, or nothing for a cancelled save dialog.
    QList<std::optional<QString>> saveAnswers;
    // User name and password, or nothing for a cancelled login.
    QList<std::optional<std::pair<QString, QString>>> loginAnswers;

    // Nothing here empties this list; it grows in call order until the test clears it.
    QList<Shown> shown;

    // The kinds shown, in order, for short comparisons.
    QStringList kinds() const
    {
        QStringList result;
        for (const Shown &item : shown)
            result.append(item.kind);
        return result;
    }

    // The default argument comes from the type a call is made through, so a call through Dialogs
    // does not use the mbYes given here.
    ModalResult messageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                           MsgDlgBtn defaultButton = mbYes) override
    {
        // The default button is recorded only when Yes and No are both offered. Yes and No with
        // mbNo as default records the text of No; a box with OK alone records an empty string.
        const bool yesNo = (buttons & mbYes) && (buttons & mbNo);
        shown.append({QStringLiteral("MessageDlg"),
                      MessageBoxCaption(type),
                      text,
                      MessageBoxButtonTexts(buttons),
                      {},
                      {},
                      yesNo ? MessageBoxButtonTexts(defaultButton).value(0) : QString()});
        if (messageAnswers.isEmpty()) {
            // qFail marks the test as failed but does not itself return from this method, so the
            // program still needs a result to carry on with.
            QTest::qFail("a message box came without a queued answer", __FILE__, __LINE__);
            return mrCancel;
        }
        return messageAnswers.takeFirst();
    }

    ModalResult messageDlgWithAction(const QString &text, MsgDlgType type,
                                     const QString &actionText) override
    {
        // Recorded under the same kind as a plain message box, so kinds() does not tell them
        // apart; buttons does, with the action's text first and OK after it.
        shown.append({QStringLiteral("MessageDlg"),
                      MessageBoxCaption(type),
                      text,
                      QStringList{actionText} + MessageBoxButtonTexts(mbOK),
                      {},
                      {},
                      {}});
        if (messageAnswers.isEmpty()) {
            QTest::qFail("a message box came without a queued answer", __FILE__, __LINE__);
            return mrCancel;
        }
        return messageAnswers.takeFirst();
    }

    void showMessage(const QString &text) override
    {
        shown.append({QStringLiteral("ShowMessage"),
                      ApplicationTitle(),
                      text,
                      {QStringLiteral("OK")},
                      {},
                      {},
                      {}});
    }

    void showException(const QString &message) override
    {
        shown.append({QStringLiteral("Error"),
                      ApplicationTitle(),
                      message,
                      {QStringLiteral("OK")},
                      {},
                      {},
                      {}});
    }

    bool executeOpenDialog(TOpenDialog &dialog) override
    {
        // InitialDir is kept as the program set it, so a test can check where the dialog would
        // have opened.
        shown.append(
            {QStringLiteral("Open"), dialog.Title, dialog.Filter, {}, {}, dialog.InitialDir, {}});
        if (openAnswers.isEmpty()) {
            QTest::qFail("an open dialog came without a queued answer", __FILE__, __LINE__);
            return false;
        }
        const std::optional<QStringList> answer = openAnswers.takeFirst();
        // An empty list of files counts as a cancel too, which also makes first() below valid. The
        // dialog's fields are left as they were.
        if (!answer || answer->isEmpty())
            return false;
        dialog.Files = *answer;
        // With several files chosen, FileName is the first: "a" and "b" queued give "a".
        dialog.FileName = answer->first();
        return true;
    }

    bool selectDirectory(const QString &caption, const QString &root, QString &directory) override
    {
        // directory is both input and output, so the starting folder has to be recorded before the
        // answer overwrites it.
        shown.append({QStringLiteral("Folder"), caption, {}, {}, root, directory, {}});
        if (folderAnswers.isEmpty()) {
            QTest::qFail("a folder browser came without a queued answer", __FILE__, __LINE__);
            return false;
        }
        const std::optional<QString> answer = folderAnswers.takeFirst();
        if (!answer)
            return false;
        directory = *answer;
        return true;
    }

    bool saveFileName(const QString &caption, QString &fileName) override
    {
        // The proposed name is recorded here, before fileName takes the answer; a cancel leaves it
        // unchanged.
        shown.append({QStringLiteral("Save"), caption, {}, {}, {}, fileName, {}});
        if (saveAnswers.isEmpty()) {
            QTest::qFail("a save dialog came without a queued answer", __FILE__, __LINE__);
            return false;
        }
        const std::optional<QString> answer = saveAnswers.takeFirst();
        if (!answer)
            return false;
        fileName = *answer;
        return true;
    }

    bool login(const QString &databaseName, QString &userName, QString &password) override
    {
        // Only the incoming user name is recorded, not the password.
        shown.append({QStringLiteral("Login"), {}, databaseName, {}, {}, userName, {}});
        if (loginAnswers.isEmpty()) {
            QTest::qFail("a login dialog came without a queued answer", __FILE__, __LINE__);
            return false;
        }
        const auto answer = loginAnswers.takeFirst();
        if (!answer)
            return false;
        // Both values are set together, and neither is touched on a cancel.
        userName = answer->first;
        password = answer->second;
        return true;
    }

    // A beep needs no answer, but its entry lets kinds() show where it fell among the dialogs.
    void messageBeep() override { shown.append({QStringLiteral("Beep"), {}, {}, {}, {}, {}, {}}); }

private:
    // Not owned; it must still exist when the destructor puts it back.
    Dialogs *m_previous;
};
