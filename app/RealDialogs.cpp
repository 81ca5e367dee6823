/*
 * Shows the program's dialogs as Qt widgets and hands back the user's answers. The message methods
 * choose a caption, an icon and buttons, then leave the rest to ShowMessageBox. The file dialogs
 * set their modes first, then the French labels, then the starting place, and block in exec. Their
 * in-out arguments are written only after the user has accepted and a path came back, so a
 * cancelled dialog leaves the caller's values as they were.
 */
#include "app/RealDialogs.h"

#include "app/ApplicationTitle.h"
#include "app/LoginDialog.h"
#include "app/MessageBox.h"
#include "app/OpenDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

QMessageBox::Icon IconOf(MsgDlgType type)
{
    switch (type) {
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    }
    // The switch has no default, which lets a compiler warn about a type left out; a value outside
    // the three cases gets no icon.
    return QMessageBox::NoIcon;
}

// "Description|pattern;pattern|..." into Qt's "Description (pattern pattern);;...".
QStringList QtNameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Takes the parts two by two: "Textes|*.txt;*.doc" becomes "Textes (*.txt *.doc)". A last
    // description without a pattern is dropped, and an empty filter, which splits into one empty
    // part, gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result.append(parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return result;
}

// The dialogs are Qt's own widgets so that their texts are the program's French ones.
void UseFrenchLabels(QFileDialog &dialog, const QString &acceptText)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier\u00A0:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Fichiers de type\u00A0:"));
    dialog.setLabelText(QFileDialog::Accept, acceptText);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
}

} // namespace

ModalResult RealDialogs::messageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                                    MsgDlgBtn defaultButton)
{
    return ShowMessageBox(MessageBoxCaption(type), IconOf(type), text, buttons, defaultButton);
}

ModalResult RealDialogs::messageDlgWithAction(const QString &text, MsgDlgType type,
                                              const QString &actionText)
{
    // mbYes only fills the place of the default button: in a box with OK and no Yes,
    // ShowMessageBox makes OK the default.
    return ShowMessageBox(MessageBoxCaption(type), IconOf(type), text, mbOK, mbYes, actionText);
}

void RealDialogs::showMessage(const QString &text)
{
    ShowMessageBox(ApplicationTitle(), QMessageBox::NoIcon, text, mbOK);
}

void RealDialogs::showException(const QString &message)
{
    ShowMessageBox(ApplicationTitle(), QMessageBox::Critical, message, mbOK);
}

bool RealDialogs::executeOpenDialog(TOpenDialog &settings)
{
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(settings.AllowMultiSelect ? QFileDialog::ExistingFiles
                                                 : QFileDialog::ExistingFile);
    // After the modes, which would put Qt's own button texts back.
    UseFrenchLabels(dialog, QStringLiteral("&Ouvrir"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Regarder dans\u00A0:"));
    dialog.setWindowTitle(settings.Title.isEmpty() ? QStringLiteral("Ouvrir") : settings.Title);
    dialog.setNameFilters(QtNameFilters(settings.Filter));
    // An empty or vanished folder fails this test, and the dialog then starts where Qt chooses.
    if (QFileInfo(settings.InitialDir).isDir())
        dialog.setDirectory(settings.InitialDir);
    // Has to follow setDirectory: a full path here moves the dialog to the file's own folder,
    // which thus wins over InitialDir.
    if (!settings.FileName.isEmpty())
        dialog.selectFile(settings.FileName);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    settings.Files = chosen;
    settings.FileName = chosen.first();
    return true;
}

bool RealDialogs::selectDirectory(const QString &caption, const QString &root, QString &directory)
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    UseFrenchLabels(dialog, QStringLiteral("OK"));
    // The caption takes the place of the label beside the folder list, as the window title is
    // fixed.
    dialog.setLabelText(QFileDialog::LookIn, caption);
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dossier\u00A0:"));
    dialog.setWindowTitle(QStringLiteral("Rechercher un dossier"));
    // With neither a root nor a starting folder the browser starts at the top
    // of the user's own tree, with nothing selected.
    QString start = directory;
    // An existing directory comes first, then an existing root, then the home folder. root only
    // sets the start: the user can browse out of it.
    if (!QFileInfo(start).isDir())
        start = QFileInfo(root).isDir() ? root : QDir::homePath();
    dialog.setDirectory(start);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    // Gives a folder one spelling: "/a//b/" comes back as "/a/b".
    directory = QDir::cleanPath(chosen.first());
    return true;
}

bool RealDialogs::saveFileName(const QString &caption, QString &fileName)
{
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    UseFrenchLabels(dialog, QStringLiteral("&Enregistrer"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Enregistrer dans\u00A0:"));
    dialog.setWindowTitle(caption);
    dialog.setNameFilters(
        {QStringLiteral("Fichiers CSV (*.csv)"), QStringLiteral("Tous les fichiers (*)")});
    // Added only to a name typed without a suffix: "liste" becomes "liste.csv" and "liste.txt"
    // stays.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The proposal is split into folder and name, so that the name is still offered when its
    // folder is gone and the home folder replaces it.
    const QFileInfo proposed(fileName);
    dialog.setDirectory(proposed.absoluteDir().exists() ? proposed.absolutePath()
                                                        : QDir::homePath());
    dialog.selectFile(proposed.fileName());
    // Qt's dialog itself asks before it accepts the name of an existing file.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    fileName = chosen.first();
    return true;
}

bool RealDialogs::login(const QString &databaseName, QString &userName, QString &password)
{
    return ShowLoginDialog(databaseName, userName, password);
}

void RealDialogs::messageBeep()
{
    QApplication::beep();
}
