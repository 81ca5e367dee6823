#pragma once

#include <QColor>
#include <QWidget>

// A horizontal bar showing how far Progress has come from MinValue to
// MaxValue, with the percentage written across it.
class TGauge : public QWidget {
public:
    explicit TGauge(QWidget *parent = nullptr);

    int MinValue() const { return m_minValue; }
    int MaxValue() const { return m_maxValue; }
    // A value below MinValue is refused with an Exception; otherwise Progress
    // is lowered to the new maximum when above it.
    void setMaxValue(int value);
    int Progress() const { return m_progress; }
    // The value is brought into MinValue..MaxValue first.
    void setProgress(int value);

    // Percent done, cut towards zero; 0 while MaxValue equals MinValue.
    int PercentDone() const;

    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor &color);
    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor &color);

    // How many times the gauge asked to be repainted since its creation.
    int RepaintRequests() const { return m_repaintRequests; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void requestRepaint();

    int m_minValue = 0;
    int m_maxValue = 100;
    int m_progress = 0;
    QColor m_foreColor;
    QColor m_backColor;
    int m_repaintRequests = 0;
};
