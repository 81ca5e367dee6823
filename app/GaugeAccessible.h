#pragma once

// Makes the gauges readable by assistive technology: a progress bar with a
// name and a value (QAccessibleValueInterface), installed once for the
// program. Each TGauge installs it when created.
void InstallGaugeAccessibility();
