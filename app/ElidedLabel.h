#pragma once

#include <QLabel>

// A label sized to its caption, but never wider than the room its parent has
// to the right of it: a caption that does not fit shows its middle as "…" and
// reads in full in the tooltip. text() stays the whole caption.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // True when the caption does not fit and shows elided.
    bool isElided() const;
    // The caption as painted.
    QString shownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The widest the label may be within its parent.
    int roomInParent() const;
    QSize capped(QSize size) const;
};
