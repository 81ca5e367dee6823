/*
 * Presents a TGauge to assistive technology as a progress bar, with its name, its percentage as
 * text and its numeric range. InstallGaugeAccessibility registers GaugeFactory with Qt, which
 * calls it when an object's interface is wanted. The interface stores no value of its own: each
 * query reads the gauge again.
 */
#include "app/GaugeAccessible.h"

#include "app/Gauge.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace {

class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(TGauge *gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the second base explicitly, because its address differs from that of the
        // object's first base and a void pointer carries no type to correct it.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        // Progress 50 in a range of 0 to 200 reads as 25, a no-break space and the percent sign.
        if (kind == QAccessible::Value)
            return QStringLiteral("%1\u00A0%").arg(gauge()->PercentDone());
        if (kind == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(kind);
            return name.isEmpty() ? QStringLiteral("Avancement") : name;
        }
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return gauge()->Progress(); }
    // The run sets the gauge; a screen reader only reads it.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return gauge()->MaxValue(); }
    QVariant minimumValue() const override { return gauge()->MinValue(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The cast holds because the constructor accepts nothing but a TGauge.
    TGauge *gauge() const { return static_cast<TGauge *>(widget()); }
};

QAccessibleInterface *GaugeFactory(const QString &, QObject *object)
{
    // TGauge has no meta-object of its own: its class name reads QWidget.
    if (auto *gauge = dynamic_cast<TGauge *>(object))
        return new GaugeAccessible(gauge);
    // Null tells Qt that this factory does not handle the object, so it goes on to the others.
    return nullptr;
}

} // namespace

void InstallGaugeAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(GaugeFactory);
        return true;
    }();
    (void)installed;
}
