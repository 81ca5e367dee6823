/*
 * Exercises the gauge control's arithmetic, its repaint economy and its painting. The value rules
 * are table-driven: a list of steps runs on a fresh gauge, and the state after the last step is
 * compared with the row. The painting tests grab the widget into an image and probe single pixels,
 * so their coordinates depend on the 200 by 25 size they set first.
 */
#include "Palettes.h"
#include "app/Gauge.h"
#include "common/Exception.h"

#include <QImage>
#include <QtTest>
#include <limits>

// One step on a gauge: set MaxValue or Progress to a value.
struct GaugeStep {
    enum Target { Max, Progress } target;
    int value;
};
// The data column and QFETCH carry the list through Qt's meta-type system, which needs this. It
// stands outside the unnamed namespace because the macro specialises a template of Qt's.
Q_DECLARE_METATYPE(QList<GaugeStep>)

namespace {

GaugeStep Max(int value)
{
    return {GaugeStep::Max, value};
}

GaugeStep Prog(int value)
{
    return {GaugeStep::Progress, value};
}

} // namespace

class TestGauge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAtItsDesignValues()
    {
        TGauge gauge;
        QCOMPARE(gauge.MinValue(), 0);
        QCOMPARE(gauge.MaxValue(), 100);
        QCOMPARE(gauge.Progress(), 0);
        QCOMPARE(gauge.RepaintRequests(), 0);
    }

    void followsItsRules_data()
    {
        QTest::addColumn<QList<GaugeStep>>("steps");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("percent");
        // Repaint requests made by the last step alone.
        QTest::addColumn<int>("lastStepRepaints");

        // With maximum and minimum both 0 there is no range: progress 5 is held to 0, and the
        // percentage is 0 instead of a division by zero.
        QTest::newRow("nothing counted") << QList{Max(0), Prog(5)} << 0 << 0 << 0 << 0;
        QTest::newRow("one of three") << QList{Prog(0), Max(3), Prog(1)} << 3 << 1 << 33 << 1;
        // 2 * 100 / 3 is 66.67 and 66 is expected: the percentage is cut, not rounded.
        QTest::newRow("two of three")
            << QList{Prog(0), Max(3), Prog(1), Prog(2)} << 3 << 2 << 66 << 1;
        QTest::newRow("three of three")
            << QList{Prog(0), Max(3), Prog(1), Prog(2), Prog(3)} << 3 << 3 << 100 << 1;
        QTest::newRow("beyond the maximum")
            << QList{Max(3), Prog(3), Prog(4)} << 3 << 3 << 100 << 0;
        QTest::newRow("below the minimum")
            << QList{Max(10), Prog(5), Prog(-4)} << 10 << 0 << 0 << 1;
        // 1 of 500 and 2 of 500 both come to 0 percent, so the new progress is stored without a
        // repaint.
        QTest::newRow("same percent, no repaint")
            << QList{Max(500), Prog(1), Prog(2)} << 500 << 2 << 0 << 0;
        QTest::newRow("percent changes at the hundredth")
            << QList{Max(500), Prog(4), Prog(5)} << 500 << 5 << 1 << 1;
        QTest::newRow("same progress again")
            << QList{Max(3), Prog(2), Prog(2)} << 3 << 2 << 66 << 0;
        QTest::newRow("same maximum again") << QList{Max(3), Max(3)} << 3 << 0 << 0 << 0;
        // Progress 8 is pulled down to the new maximum 4, which takes the percentage from 80 to
        // 100.
        QTest::newRow("maximum lowered under progress")
            << QList{Max(10), Prog(8), Max(4)} << 4 << 4 << 100 << 1;
        QTest::newRow("maximum raised repaints")
            << QList{Max(10), Prog(5), Max(20)} << 20 << 5 << 25 << 1;
        QTest::newRow("maximum down to the minimum")
            << QList{Max(10), Prog(5), Max(0)} << 0 << 0 << 0 << 1;
        // Progress times 100 does not fit in an int here, so the result 99 depends on wider
        // arithmetic.
        QTest::newRow("largest values")
            << QList{Max(std::numeric_limits<int>::max()),
                     Prog(std::numeric_limits<int>::max() - 1)}
            << std::numeric_limits<int>::max() << std::numeric_limits<int>::max() - 1 << 99 << 1;
        // The percentage is 0 before and after Max(7), yet one repaint is expected: a changed
        // maximum repaints by itself.
        QTest::newRow("a second run starts at zero")
            << QList{Max(3), Prog(3), Prog(0), Max(0), Max(7)} << 7 << 0 << 0 << 1;
    }

    void followsItsRules()
    {
        QFETCH(QList<GaugeStep>, steps);
        QFETCH(int, max);
        QFETCH(int, progress);
        QFETCH(int, percent);
        QFETCH(int, lastStepRepaints);
        TGauge gauge;
        int before = 0;
        for (const GaugeStep &step : steps) {
            // Overwritten on each pass, so after the loop it holds the count from just before the
            // last step.
            before = gauge.RepaintRequests();
            if (step.target == GaugeStep::Max)
                gauge.setMaxValue(step.value);
            else
                gauge.setProgress(step.value);
        }
        QCOMPARE(gauge.MaxValue(), max);
        QCOMPARE(gauge.Progress(), progress);
        QCOMPARE(gauge.PercentDone(), percent);
        QCOMPARE(gauge.RepaintRequests() - before, lastStepRepaints);
    }

    void refusesAMaximumBelowTheMinimum()
    {
        TGauge gauge;
        gauge.setMaxValue(10);
        gauge.setProgress(4);
        const int repaints = gauge.RepaintRequests();
        try {
            gauge.setMaxValue(-1);
            QFAIL("a maximum below the minimum was taken");
        } catch (const Exception &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("La valeur doit être comprise entre 1 et 2147483647"));
        }
        // The refused value must leave no trace: maximum, progress and repaint count are as they
        // were before the exception.
        QCOMPARE(gauge.MaxValue(), 10);
        QCOMPARE(gauge.Progress(), 4);
        QCOMPARE(gauge.RepaintRequests(), repaints);
    }

    void paintsTheFilledPartAndAReadableText()
    {
        TGauge gauge;
        gauge.resize(200, 25);
        const QColor fore(166, 202, 240);
        const QColor back(239, 239, 239);
        gauge.setForeColor(fore);
        gauge.setBackColor(back);
        gauge.setMaxValue(4);
        gauge.setProgress(1);
        const QImage image = gauge.grab().toImage();
        // A quarter of the width is filled, the rest is the back colour.
        QCOMPARE(image.pixelColor(2, 2), fore);
        // One of four on 200 pixels fills columns 0 to 49, so 48 and 51 lie just on either side of
        // the edge.
        QCOMPARE(image.pixelColor(48, 2), fore);
        QCOMPARE(image.pixelColor(51, 2), back);
        QCOMPARE(image.pixelColor(197, 22), back);

        // The text, centred, is neither colour: it stands out from both.
        bool textSeen = false;
        // The break leaves just the inner loop; textSeen in this condition ends the outer one.
        for (int x = 80; x < 120 && !textSeen; ++x) {
            for (int y = 5; y < 20; ++y) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel != fore && pixel != back) {
                    textSeen = true;
                    break;
                }
            }
        }
        QVERIFY(textSeen);
    }

    // The white text, drawn by inversion, reads on the sky-blue fill and on
    // the back colour, a light button face or a dark one.
    void textReadsOnLightAndDarkButtonFaces_data()
    {
        QTest::addColumn<QColor>("back");
        QTest::addColumn<int>("progress");
        for (const QColor &back : {QColor(239, 239, 239), QColor(41, 44, 48)}) {
            QTest::addRow("%s, empty", qPrintable(back.name())) << back << 0;
            QTest::addRow("%s, full", qPrintable(back.name())) << back << 4;
        }
    }

    void textReadsOnLightAndDarkButtonFaces()
    {
        QFETCH(QColor, back);
        QFETCH(int, progress);
        TGauge gauge;
        gauge.resize(200, 25);
        const QColor fore(166, 202, 240);
        gauge.setForeColor(fore);
        gauge.setBackColor(back);
        gauge.setMaxValue(4);
        gauge.setProgress(progress);
        const QImage image = gauge.grab().toImage();
        // Progress is 0 or 4 of 4, so the whole gauge shows a single ground colour behind the
        // text.
        const QColor ground = progress ? fore : back;
        QCOMPARE(image.pixelColor(2, 2), ground);
        double strongest = 1;
        for (int x = 70; x < 130; ++x) {
            // The strongest pixel is taken because smoothed glyph edges blend into the ground and
            // would drag down an average.
            for (int y = 3; y < 22; ++y)
                strongest = qMax(strongest, ContrastRatio(image.pixelColor(x, y), ground));
        }
        QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));
    }
};

QTEST_MAIN(TestGauge)
#include "tst_Gauge.moc"
