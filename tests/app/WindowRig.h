#pragma once

// The main window as the window tests drive it: on a program folder of the
// test's own, connected to a Paradox base written in the test's folder and
// bound as the base selection binds it, on the options page.

#include "app/Main.h"
#include "db/BaseSetup.h"
#include "db/Session.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// A fresh folder for one test: its journals and settings stay below it, and
// the previous window's state is forgotten.
inline void RenewWindowTestFolder(std::unique_ptr<QTemporaryDir> &folder)
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    const QByteArray path = QFile::encodeName(folder->path());
    qputenv("XDG_STATE_HOME", path + "/state");
    qputenv("XDG_CONFIG_HOME", path + "/config");
    Main::Reset();
}

inline QByteArray ProgramFolderIn(const QTemporaryDir &folder)
{
    return QFile::encodeName(folder.path()) + "/Program/";
}

// A main window on the program folder of folder, shown.
inline void ShowMainWindow(std::unique_ptr<TFMain> &window, const QTemporaryDir &folder)
{
    const QByteArray programFolder = ProgramFolderIn(folder);
    QVERIFY(QDir().mkpath(QFile::decodeName(programFolder)));
    window = std::make_unique<TFMain>(programFolder);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// window connected through the Paradox set-up to the base written in base
// (ending with the separator) and on its options page. LSource is given
// without its trailing separator, as a run must cope with.
inline void OpenOptionsPage(TFMain &window, const QTemporaryDir &folder, const QByteArray &base)
{
    BaseSetup setup(Session::Default(), ProgramFolderIn(folder));
    QVERIFY(setup.OpenBase(base, window.DbSource));
    window.DbSource.setConnected(true);
    window.Table1.setDatabaseName(setup.BaseDatabaseName());
    window.Query1.setDatabaseName(setup.BaseDatabaseName());
    window.LSource->setText(QFile::decodeName(base.chopped(1)));
    Main::Step = 1;
    window.FormShow();
}

inline void ChooseOptions(TFMain &window, bool letters, bool images, bool docs, bool move,
                          const QString &backup)
{
    window.CBLetters->setChecked(letters);
    window.CBImages->setChecked(images);
    window.CBDocs->setChecked(docs);
    window.CheckBox1->setChecked(move);
    window.Edit1->setText(backup);
}
