#pragma once

#include <QPoint>
#include <QSize>

// Where the icon is drawn in a minimised window: centred, with the half
// pixel rounded up before truncation toward zero ((36 - 32 + 1) / 2 = 2).
QPoint IconDrawPosition(const QSize& client, const QSize& icon);
