#include "app/Dialogs.h"
#include "app/Main.h"
#include "app/VersionText.h"
#include "common/Exception.h"
#include "common/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <exception>

namespace {

const QString VersionQuery =
    QStringLiteral(R"(SELECT VERSION FROM VERSION WHERE MODULE = "DATABASE")");

QString ErrorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

void ProcessMessages()
{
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
    Label3->setText(QStringLiteral("Initialisation de la base de données..."));
    ProcessMessages();

    if (!OpenBase(QFile::encodeName(LSource->text()), DbSource)) {
        SetLabelCaption(LSource, NoBaseSelected);
        OpenDialog1.InitialDir = DefaultBaseSearchFolder();
        Label3->clear();
        ProcessMessages();
        return;
    }

    Label3->setText(QStringLiteral("Connexion à la base de données..."));
    ProcessMessages();
    try {
        DbSource.setConnected(true);
    } catch (const std::exception &error) {
        MessageBeep();
        ShowMessage(QStringLiteral("Erreur : ") + ErrorText(error));
        resetBaseSelection();
        return;
    }

    Table1.setDatabaseName(Main::BaseDatabaseName);
    Query1.setDatabaseName(Main::BaseDatabaseName);
    Query1.Close();
    Query1.SQL().clear();
    Query1.SQL().append(VersionQuery);
    try {
        Query1.Open();
    } catch (const std::exception &error) {
        // The connection stays open; the next selection closes it first.
        ShowMessage(QStringLiteral("Erreur : ") + ErrorText(error));
        resetBaseSelection();
        return;
    }

    // A value that is no whole number is not caught here: the default error box shows it.
    Main::BaseVersion = VersionText(Query1.FieldByName(QStringLiteral("VERSION")).AsInteger());
    Query1.Close();
    Query1.SQL().clear();

    Label3->clear();
    if (LSource->text() != NoBaseSelected)
        Button1->setEnabled(true);
    ProcessMessages();
    Button1Click();
}

void TFMain::resetBaseSelection()
{
    SetLabelCaption(LSource, NoBaseSelected);
    Label3->clear();
    ProcessMessages();
}
