/*
 * Draws a bar with its percentage and keeps the progress between the minimum and the maximum.
 * Raise the maximum before the progress, because setProgress() clamps to the maximum in force.
 * Progress asks for a repaint only when the whole percentage changes, so counting many files stays
 * cheap.
 */
#include "app/Gauge.h"

#include "app/GaugeAccessible.h"
#include "common/Exception.h"

#include <QAccessible>
#include <QPainter>
#include <cmath>
#include <limits>

TGauge::TGauge(QWidget *parent) : QWidget(parent), m_foreColor(Qt::black), m_backColor(Qt::white)
{
    InstallGaugeAccessibility();
}

void TGauge::setMaxValue(int value)
{
    if (value == m_maxValue)
        return;
    // Thrown before any field changes, so a refused maximum leaves the gauge as it was.
    if (value < m_minValue) {
        throw Exception(QStringLiteral("La valeur doit être comprise entre %1 et %2")
                            .arg(qint64(m_minValue) + 1)
                            .arg(std::numeric_limits<int>::max()));
    }
    m_maxValue = value;
    // A maximum lowered below the progress pulls the progress down with it.
    if (m_progress > m_maxValue)
        m_progress = m_maxValue;
    requestRepaint();
}

void TGauge::setProgress(int value)
{
    if (value < m_minValue)
        value = m_minValue;
    else if (value > m_maxValue)
        value = m_maxValue;
    if (value == m_progress)
        return;
    // Taken before the change to compare: with limits 0 and 1000, going from 10 to 19 stays at 1 %
    // and paints nothing, while 20 gives 2 %.
    const int percentBefore = PercentDone();
    m_progress = value;
    if (PercentDone() != percentBefore) {
        requestRepaint();
        // A screen reader hears the percentage, not every file.
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, m_progress);
            QAccessible::updateAccessibility(&event);
        }
    }
}

int TGauge::PercentDone() const
{
    // Equal limits would divide by zero below; an empty range counts as 0 %.
    if (m_maxValue == m_minValue)
        return 0;
    // Computed in double because progress times 100 can exceed an int, from about 21.5 million on.
    const double done =
        (double(m_progress) - m_minValue) * 100.0 / (double(m_maxValue) - m_minValue);
    // Cut, not rounded: 999 of 1000 gives 99, so 100 % appears only at the maximum.
    return int(std::trunc(done));
}

void TGauge::setForeColor(const QColor &color)
{
    m_foreColor = color;
    requestRepaint();
}

void TGauge::setBackColor(const QColor &color)
{
    m_backColor = color;
    requestRepaint();
}

void TGauge::requestRepaint()
{
    ++m_repaintRequests;
    update();
}

void TGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, m_backColor);
    const int percent = PercentDone();
    // The width follows the whole percentage, as the repaints do: 200 pixels at 33 % fill 66.
    const int filledWidth = area.width() * percent / 100;
    painter.fillRect(QRect(area.left(), area.top(), filledWidth, area.height()), m_foreColor);

    // The white text is drawn by inverting what lies beneath it, so that it
    // reads over the filled part as over the empty one.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // XOR with white flips every colour bit; another pen colour would not give the inverse.
    painter.setPen(Qt::white);
    QFont textFont = font();
    // Inverting blended edge pixels would smear the glyphs.
    textFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(textFont);
    painter.drawText(area, Qt::AlignCenter, QString::number(percent) + QLatin1Char('%'));
}
