#pragma once

#include "fixtures/TdsStandIn.h"
#include "fixtures/TestFolders.h"

#include <QByteArray>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

// The base of a test program that runs the real program against the server:
// the stand-in's ODBC drivers registered and FreeTDS pointed at them once, and
// a fresh folder for each test function.
class ServerProgramTest : public QObject {
    Q_OBJECT

protected:
    QByteArray testFolder() const { return m_temp.nativePath(); }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterStandInDrivers(m_drivers);
        const QString error = TdsStandIn::configureFreeTds(m_drivers.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void init() { m_temp.renew(); }
    void cleanup() { m_temp.drop(); }

private:
    QTemporaryDir m_drivers;
    PerTestFolder m_temp;
};
