/*
 * Checks the text made from a count of hundredths and from a double when the default locale
 * changes. Each test sets the process-wide default QLocale, calls the function and compares the
 * exact string. Because that locale is shared state, cleanup puts the C locale back after each
 * test function and each data row.
 */
#include "db/VersionText.h"

#include <QLocale>
#include <QtTest>

class TestVersionText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void hundredthsInTheUsersFormat_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("hundredths");
        QTest::addColumn<QString>("expected");

        const QLocale french(QLocale::French, QLocale::France);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // 450 means 4.50: the trailing zero is dropped, and for 400 the decimal separator goes
        // with it.
        QTest::newRow("fr 450") << french << 450 << QStringLiteral("4,5");
        QTest::newRow("en 450") << english << 450 << QStringLiteral("4.5");
        QTest::newRow("fr 400") << french << 400 << QStringLiteral("4");
        QTest::newRow("fr 452") << french << 452 << QStringLiteral("4,52");
        QTest::newRow("fr 5") << french << 5 << QStringLiteral("0,05");
        QTest::newRow("fr 0") << french << 0 << QStringLiteral("0");
        QTest::newRow("fr -50") << french << -50 << QStringLiteral("-0,5");
        QTest::newRow("fr 1") << french << 1 << QStringLiteral("0,01");
        // No group separator and no exponent, even at the ends of the range.
        QTest::newRow("fr 1234567") << french << 1234567 << QStringLiteral("12345,67");
        QTest::newRow("fr max") << french << 2147483647 << QStringLiteral("21474836,47");
        // Written as an expression because 2147483648 does not fit an int; its negation would have
        // a wider type than the column holds.
        QTest::newRow("fr min") << french << (-2147483647 - 1) << QStringLiteral("-21474836,48");
        QTest::newRow("en max") << english << 2147483647 << QStringLiteral("21474836.47");
        // A locale whose own minus sign is not "-" still gets "-".
        QTest::newRow("sv -50") << QLocale(QLocale::Swedish, QLocale::Sweden) << -50
                                << QStringLiteral("-0,5");
    }

    void hundredthsInTheUsersFormat()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, hundredths);
        QFETCH(QString, expected);
        QLocale::setDefault(locale);
        QCOMPARE(VersionText(hundredths), expected);
    }

    void generalFormatKeepsFifteenDigits()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // The sum is a double slightly above 0.3, about 0.30000000000000004; rounded to fifteen
        // significant digits it is 0.3.
        QCOMPARE(FloatToStr(0.1 + 0.2), QStringLiteral("0,3"));
        QCOMPARE(FloatToStr(123456789.125), QStringLiteral("123456789,125"));
        QCOMPARE(FloatToStr(2.0), QStringLiteral("2"));
    }
};

QTEST_GUILESS_MAIN(TestVersionText)
#include "tst_versiontext.moc"
