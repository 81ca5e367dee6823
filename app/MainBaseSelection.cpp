/*
 * Carries out the base search of the wizard's first page. The chosen file gives a folder,
 * ConnectBase sets up and opens the base there while reporting its status, and the step it reached
 * decides between an error, a reset and the options page. LSource's caption doubles as the
 * selected folder, which other methods read back.
 */
#include "app/Dialogs.h"
#include "app/Main.h"
#include "common/FileSystem.h"
#include "db/BaseConnect.h"
#include "db/VersionText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

void ProcessMessages()
{
    // Lets the labels repaint while a handler is still running; pending user input is handled here
    // too, so other handlers can run before this returns.
    QCoreApplication::processEvents();
}

} // namespace

QString DefaultBaseSearchFolder()
{
    return QDir::homePath() + QStringLiteral("/Ostrivanel");
}

bool TFMain::OpenBase(const QByteArray &baseFolder, Database &database)
{
    return m_baseSetup.OpenBase(baseFolder, database);
}

void TFMain::SbRechercherSourceClick()
{
    if (!OpenDialog1.Execute())
        return;
    if (DbSource.Connected())
        DbSource.setConnected(false);

    // Only the folder is taken: the set-up finds the marker file again under its own name.
    SetLabelCaption(LSource,
                    QFile::decodeName(ExtractFilePath(QFile::encodeName(OpenDialog1.FileName))));
    // The folder is read back from the caption, so the caption has to be set before this call.
    const BaseConnectResult result =
        ConnectBase(m_baseSetup, DbSource, Table1, Query1, QFile::encodeName(LSource->text()),
                    [this](const QString &status) {
                        Label3->setText(status);
                        ProcessMessages();
                    });
    switch (result.step) {
    // A failed set-up shows no message; the file dialog also goes back to its default folder.
    case BaseConnectStep::SetUp:
        SetLabelCaption(LSource, NoBaseSelected);
        OpenDialog1.InitialDir = DefaultBaseSearchFolder();
        Label3->clear();
        ProcessMessages();
        return;
    case BaseConnectStep::Connect:
        MessageBeep();
        ShowMessage(QStringLiteral("Erreur : ") + result.error);
        resetBaseSelection();
        return;
    case BaseConnectStep::VersionQuery:
        // The connection stays open; the next selection closes it first.
        ShowMessage(QStringLiteral("Erreur : ") + result.error);
        resetBaseSelection();
        return;
    case BaseConnectStep::Done:
        break;
    }

    Main::BaseVersion = VersionText(result.versionHundredths);
    Label3->clear();
    if (LSource->text() != NoBaseSelected)
        Button1->setEnabled(true);
    ProcessMessages();
    // Moves from step 0 to step 1 and shows the page, which reads BaseVersion, so that has to be
    // set first.
    Button1Click();
}

void TFMain::resetBaseSelection()
{
    // FormShow keeps Button1 disabled while the caption has this value. Main::Step is left alone:
    // a caller on another page has to change it.
    SetLabelCaption(LSource, NoBaseSelected);
    Label3->clear();
    ProcessMessages();
}
