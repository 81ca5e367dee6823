/*
 * Asks Qt for the accessible interface of real widgets and compares the names, roles and values it
 * reports. Controls picks the widgets of a window that must be named, checkNames goes through
 * them, and Describe labels one that fails. Before each test, init points the state and
 * configuration folders at a new temporary folder; this has to come before a window is built.
 */
#include "TestDialogs.h"
#include "app/FProgress.h"
#include "app/Gauge.h"
#include "app/Main.h"
#include "app/PreviewDialog.h"
#include "app/RestoreDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The controls of a window that a user reaches: Qt's own inner parts aside.
QList<QWidget *> Controls(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // The skipped children are parts that Qt builds itself, such as the viewport of an item
        // view, the clear button of a line edit or the inner edit of a spin box. They carry no
        // name of their own, so including them would fail checkNames.
        if (widget->objectName().startsWith(u"qt_"_s) || qobject_cast<QHeaderView *>(widget) ||
            qobject_cast<QLineEdit *>(widget->parentWidget()) ||
            qobject_cast<QAbstractItemView *>(widget->parentWidget()))
            continue;
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) ||
            qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QAbstractItemView *>(widget) ||
            qobject_cast<QPlainTextEdit *>(widget) || dynamic_cast<TGauge *>(widget))
            controls.append(widget);
    }
    return controls;
}

QString Describe(QWidget *widget)
{
    // A class without a text property gives an invalid variant, which shows here as empty quotes.
    return QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName() +
           u" \""_s + widget->property("text").toString() + u'"';
}

} // namespace

// What assistive technology reads of the windows, through Qt's accessibility
// interfaces: every control has a name; the gauges are progress bars with a value.
class TestAccessibility : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestDialogs> m_dialogs;

    // A failed check returns from this helper alone: the calling test is marked as failed but
    // carries on with its next window. The atLeast bound stops the loop from passing on an empty
    // list.
    void checkNames(QWidget *window, int atLeast)
    {
        const QList<QWidget *> controls = Controls(window);
        QVERIFY2(controls.size() >= atLeast, qPrintable(QString::number(controls.size())));
        for (QWidget *control : controls) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(accessible, qPrintable(Describe(control)));
            // Trimming makes a name of blanks count as no name.
            QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(),
                     qPrintable(Describe(control)));
        }
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->path()) + "/state");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()) + "/config");
        Main::Reset();
        m_dialogs = std::make_unique<TestDialogs>();
    }

    void cleanup()
    {
        // The reverse of the order in init: the dialogs go before the folder.
        m_dialogs.reset();
        m_dir.reset();
    }

    void everyControlHasAName()
    {
        const QByteArray programFolder = QFile::encodeName(m_dir->path()) + "/Program/";
        QVERIFY(QDir().mkpath(QFile::decodeName(programFolder)));
        TFMain window(programFolder);
        TProgressDlg progress(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        checkNames(&window, 12);
        QCOMPARE(QAccessible::queryAccessibleInterface(window.SbRechercherSource)
                     ->text(QAccessible::Name),
                 u"Sélectionner la base"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(window.Edit1)->text(QAccessible::Name),
                 u"Dossier de sauvegarde"_s);
        checkNames(&progress, 2);

        // Neither this dialog nor the next one is shown: an accessible interface can be queried on
        // a hidden widget.
        PreviewDialog preview(PurgeOptions{}, &window);
        checkNames(&preview, 6);
        RestoreDialog restore(QByteArray(), &window);
        checkNames(&restore, 6);
    }

    // The gauge reads as a progress bar: its name, its value and bounds, and
    // the percentage it shows.
    void gaugeIsAProgressBar()
    {
        TProgressDlg progress;
        TGauge *gauge = progress.Gauge1;
        // The percentage is progress over maximum: 50 of 200 reads 25 %, and 150 of 200 reads 75
        // %. The expected text has a no-break space before the sign.
        gauge->setMaxValue(200);
        gauge->setProgress(50);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(gauge);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::ProgressBar);
        QCOMPARE(accessible->text(QAccessible::Name), u"Avancement de la purge"_s);
        QCOMPARE(accessible->text(QAccessible::Value), u"25\u00A0%"_s);
        QAccessibleValueInterface *value = accessible->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 50);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 200);
        // The interfaces obtained earlier are asked again, so they must read the gauge live and
        // not keep the value from the time of the query.
        gauge->setProgress(150);
        QCOMPARE(value->currentValue().toInt(), 150);
        QCOMPARE(accessible->text(QAccessible::Value), u"75\u00A0%"_s);

        // A gauge without a name of its own still has one.
        TGauge bare;
        QCOMPARE(QAccessible::queryAccessibleInterface(&bare)->text(QAccessible::Name),
                 u"Avancement"_s);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_Accessibility.moc"
