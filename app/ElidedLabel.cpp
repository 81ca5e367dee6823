/*
 * Caps the label's size hints at the room left in its parent and, when the caption is wider than
 * the label, paints it shortened in the middle. Painting, tooltip and shownText() all rest on
 * isElided(), so they agree on whether text is hidden.
 */
#include "app/ElidedLabel.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {}

int ElidedLabel::roomInParent() const
{
    const QWidget *parent = parentWidget();
    if (!parent || isWindow())
        return QWIDGETSIZE_MAX;
    const auto *frame = qobject_cast<const QFrame *>(parent);
    const int right = frame ? frame->contentsRect().right() : parent->rect().right();
    // QRect::right() is the last pixel inside, hence the + 1: right 199 and x 150 leave 50 pixels.
    // A label that starts beyond the edge gets 0, not a negative width.
    return qMax(0, right + 1 - x());
}

QSize ElidedLabel::capped(QSize size) const
{
    size.setWidth(qMin(size.width(), roomInParent()));
    return size;
}

QSize ElidedLabel::sizeHint() const
{
    return capped(QLabel::sizeHint());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return capped(QLabel::minimumSizeHint());
}

bool ElidedLabel::isElided() const
{
    const QRect room = contentsRect();
    return fontMetrics().horizontalAdvance(text()) > room.width() - 2 * margin();
}

QString ElidedLabel::shownText() const
{
    if (!isElided())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width() - 2 * margin());
}

bool ElidedLabel::event(QEvent *event)
{
    // The whole caption as tooltip only while part of it is hidden.
    if (event->type() == QEvent::ToolTip)
        setToolTip(isElided() ? text() : QString());
    // The base class shows the tooltip just set, so it must be called last.
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room,
                          int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shownText(), foregroundRole());
}
